// A host that holds an instance and does nothing with it: the plug-in's message thread
// sleeps until it has something to do (here the processor's 33 ms timer, about 30 times a
// second) instead of looking at its queue every millisecond (about 750 times a second).
#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "ProcThreads.h"

#include <chrono>
#include <map>
#include <thread>

namespace
{
using Threads = std::map<int, procthreads::ThreadInfo>;

// Wake-ups since `start` of the threads the plug-in started (those not in `before`), but
// the framework's timer thread (named): the plug-in's message thread's name is too long
// for the system, so it keeps the process's.
int64_t pluginWakeUps (const Threads& before, const Threads& start, const Threads& now, int& threadsSeen)
{
    threadsSeen = 0;
    int64_t wakeUps = 0;

    for (const auto& [tid, info] : now)
    {
        const auto atStart = start.find (tid);

        if (before.count (tid) != 0 || atStart == start.end() || info.name == "JUCE Timer")
            continue;

        ++threadsSeen;
        wakeUps += info.voluntarySwitches - atStart->second.voluntarySwitches;
    }

    return wakeUps;
}

TEST (Lv2Idle, ALoadedInstanceDoingNothingLeavesItsMessageThreadAsleep)
{
    const auto before = procthreads::threads();
    lv2host::Plugin plugin (VANTRELLE_LV2_BUNDLE, VANTRELLE_LV2_URI);
    plugin.run ({}, 8 * 512);

    // Waits until the plug-in's threads have woken 60 times (or 10 s have passed), then
    // takes their rate. Asleep between the processor's 33 ms timer ticks they take about
    // two seconds for that; looking at the queue every millisecond takes under a tenth of
    // one. A loaded machine only makes the wake-ups slower, never more.
    const auto start = procthreads::threads();
    const auto startTime = std::chrono::steady_clock::now();
    const auto deadline = startTime + std::chrono::seconds (10);
    int threadsSeen = 0;
    int64_t wakeUps = 0;

    for (;;)
    {
        wakeUps = pluginWakeUps (before, start, procthreads::threads(), threadsSeen);

        if (wakeUps >= 60 || std::chrono::steady_clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (5)); // between looks at /proc
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

    ASSERT_GE (threadsSeen, 1) << "no thread of the plug-in's";
    // Three times what the timer asks for, a ninth of what polling gives.
    EXPECT_LT ((double) wakeUps, 10.0 + 100.0 * seconds) << wakeUps << " wake-ups in " << seconds << " s";
}
} // namespace
