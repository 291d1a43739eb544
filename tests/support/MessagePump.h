#pragma once

#include "WaitUntil.h"

#include <juce_events/juce_events.h>

#include <utility>

// Waiting for the message thread's timers and asynchronous calls in tests: the message
// loop runs between the looks at the condition (WaitUntil.h).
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
    return waiting::waitUntil (std::forward<Condition> (condition), std::chrono::milliseconds (deadlineMs),
                               [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs); });
}
} // namespace message_pump
