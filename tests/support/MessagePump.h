#pragma once

#include <juce_events/juce_events.h>

// Waiting for the message thread's timers and asynchronous calls in tests.
//
// A test never waits a fixed time for a timer: on a loaded machine under a sanitizer a
// 33 ms timer can take far longer than a few periods to run. It runs the message loop
// until the condition it waits for holds, with a deadline measured in seconds that only
// a real fault (a timer that never runs, a flag that is never served) can reach.
namespace message_pump
{
inline constexpr int defaultDeadlineMs = 20000;

// How long the loop runs between two looks at the condition. It decides nothing: a
// condition that needs more time is simply looked at again, until the deadline.
inline constexpr int sliceMs = 2;

// Runs the message loop until `condition()` holds or `deadlineMs` has passed. Returns the
// condition's last value, so callers write ASSERT_TRUE (pumpUntil (...)).
template <typename Condition>
bool pumpUntil (Condition&& condition, int deadlineMs = defaultDeadlineMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + deadlineMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
    }

    return true;
}
} // namespace message_pump
