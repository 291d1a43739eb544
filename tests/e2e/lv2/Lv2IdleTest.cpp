// A host that holds an instance and does nothing with it: the plug-in's message thread
// sleeps until it has something to do (here the processor's 33 ms timer, about 30 times a
// second) instead of looking at its queue every millisecond (about 750 times a second).
// The test counts those wake-ups against the framework's timer thread's, not against time.
#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "ProcThreads.h"

#include <chrono>
#include <map>

namespace
{
using Threads = std::map<int, procthreads::ThreadInfo>;

// Wake-ups since `start` of the threads the plug-in started (those not in `before`): the
// framework's timer thread (named "JUCE Timer") apart from the rest. The plug-in's
// message thread's name is too long for the system, so it keeps the process's.
struct WakeUps
{
    int64_t timerThread = 0, others = 0;
    int otherThreads = 0;
};

WakeUps pluginWakeUps (const Threads& before, const Threads& start)
{
    WakeUps result;

    for (const auto& [tid, info] : procthreads::threads())
    {
        const auto atStart = start.find (tid);

        if (before.count (tid) != 0 || atStart == start.end())
            continue;

        const auto woken = info.voluntarySwitches - atStart->second.voluntarySwitches;

        if (info.name == "JUCE Timer")
        {
            result.timerThread += woken;
        }
        else
        {
            result.others += woken;
            ++result.otherThreads;
        }
    }

    return result;
}

// Counted against the plug-in's own clock, not against time: the framework's timer thread
// wakes for every tick of the processor's 33 ms timer, and a message thread that sleeps
// until it has something to do wakes about once for each. One that looks at its queue
// every millisecond wakes some thirty times for each. A loaded machine slows both alike.
TEST (Lv2Idle, ALoadedInstanceDoingNothingLeavesItsMessageThreadAsleep)
{
    const auto before = procthreads::threads();
    lv2host::Plugin plugin (VANTRELLE_LV2_BUNDLE, VANTRELLE_LV2_URI);
    plugin.run ({}, 8 * 512);

    const auto start = procthreads::threads();
    WakeUps woken;
    ASSERT_TRUE (procthreads::waitUntil (
        [&] {
        woken = pluginWakeUps (before, start);
        return woken.timerThread >= 60;
        },
        std::chrono::seconds (20)))
        << "the framework's timer thread woke " << woken.timerThread << " times";

    ASSERT_GE (woken.otherThreads, 1) << "no thread of the plug-in's but the timer thread";
    EXPECT_LT (woken.others, 3 * woken.timerThread + 10)
        << woken.others << " wake-ups of the plug-in's other threads against " << woken.timerThread
        << " of its timer thread";
}
} // namespace
