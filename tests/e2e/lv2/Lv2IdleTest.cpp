// A host that holds an instance and does nothing with it: the plug-in's message thread
// sleeps until it has something to do (here the processor's 33 ms timer, about 30 times a
// second) instead of looking at its queue every millisecond (about 750 times a second).
#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "ProcThreads.h"

#include <chrono>
#include <thread>

namespace
{
TEST (Lv2Idle, ALoadedInstanceDoingNothingLeavesItsMessageThreadAsleep)
{
    const auto before = procthreads::threads();
    lv2host::Plugin plugin (VANTRELLE_LV2_BUNDLE, VANTRELLE_LV2_URI);
    plugin.run ({}, 8 * 512);

    // Counted over a window of a second: the test waits for nothing to happen, it counts
    // what does. The bound is three times what the timer asks for, a fifth of what
    // polling gives even on a loaded machine.
    const auto start = procthreads::threads();
    const auto startTime = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    const auto end = procthreads::threads();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

    // The threads the plug-in started, but the framework's timer thread (named): its
    // message thread's name is too long for the system, so it keeps the process's.
    int threadsSeen = 0;
    int64_t wakeUps = 0;

    for (const auto& [tid, info] : end)
    {
        const auto atStart = start.find (tid);

        if (before.count (tid) != 0 || atStart == start.end() || info.name == "JUCE Timer")
            continue;

        ++threadsSeen;
        wakeUps += info.voluntarySwitches - atStart->second.voluntarySwitches;
    }

    ASSERT_GE (threadsSeen, 1) << "no thread of the plug-in's";
    EXPECT_LT ((double) wakeUps, 10.0 + 100.0 * seconds) << wakeUps << " wake-ups in " << seconds << " s";
}
} // namespace
