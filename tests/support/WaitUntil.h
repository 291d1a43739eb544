#pragma once

// Waiting in tests for something another thread, a timer or another process does.
//
// A test never waits a fixed time: on a loaded machine under a sanitizer a 33 ms timer can
// take far longer than a few periods. It looks at the condition it waits for until that
// holds, with a deadline measured in seconds that only a real fault can reach. Between two
// looks the caller does what lets the condition come about (runs the message loop, or
// sleeps a slice so as not to slow the threads it watches); how long that takes decides
// nothing, since a condition that needs more time is simply looked at again.

#include <chrono>

namespace waiting
{
// Looks at `condition()` until it holds or `deadline` has passed, calling `between()`
// after each look that fails. Returns the condition's last value, so callers write
// ASSERT_TRUE (waitUntil (...)).
template <typename Condition, typename Between>
bool waitUntil (Condition&& condition, std::chrono::milliseconds deadline, Between&& between)
{
    const auto end = std::chrono::steady_clock::now() + deadline;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();

        between();
    }

    return true;
}
} // namespace waiting
