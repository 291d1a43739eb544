// A host that holds an instance and runs no audio: the plug-in's threads sleep. Its message
// thread waits for a message or a descriptor (it looks once a second on its own), its
// processor's service timer rests after a tick without audio, and the framework's timer
// thread sleeps while no timer runs. A loaded instance wakes the machine at most twice a
// second; before, some ninety times (a 33 ms timer, the state tree's timer, the timer
// thread's 100 ms looks).
#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "ProcThreads.h"

#include <chrono>
#include <map>

namespace
{
using Threads = std::map<int, procthreads::ThreadInfo>;

// Wake-ups so far of the threads the plug-in started (those not in `before`).
int64_t pluginSwitches (const Threads& before)
{
    static const Threads none;
    return procthreads::switchesSince (none, procthreads::threads(), [&] (int tid, const procthreads::ThreadInfo&) {
        return before.count (tid) == 0;
    });
}

int pluginThreads (const Threads& before)
{
    int n = 0;
    for (const auto& entry : procthreads::threads())
        n += before.count (entry.first) == 0 ? 1 : 0;
    return n;
}

// At most two wake-ups a second, over whole stretches of five seconds: the plug-in's
// message thread looks once a second by itself, so a stretch holds about five.
constexpr auto stretch = std::chrono::seconds (5);
constexpr int64_t budget = 2 * 5;

TEST (Lv2Idle, ALoadedInstanceThatRunsNoAudioSleeps)
{
    const auto before = procthreads::threads();
    lv2host::Plugin plugin (VANTRELLE_LV2_BUNDLE, VANTRELLE_LV2_URI);
    plugin.run ({}, 8 * 512);

    ASSERT_GE (pluginThreads (before), 1) << "the plug-in started no thread";

    int64_t woken = -1;
    EXPECT_TRUE (procthreads::waitForQuietStretch ([&] { return pluginSwitches (before); }, stretch, budget,
                                                   std::chrono::seconds (40), woken))
        << "the plug-in's threads woke " << woken << " times in the last stretch looked at (at most " << budget
        << " in " << stretch.count() << " s)";

    // Audio again: the instance runs blocks and sleeps again after them.
    plugin.run ({}, 8 * 512);
    EXPECT_TRUE (procthreads::waitForQuietStretch ([&] { return pluginSwitches (before); }, stretch, budget,
                                                   std::chrono::seconds (40), woken))
        << "after more audio, " << woken << " wake-ups in the last stretch";
}
} // namespace
