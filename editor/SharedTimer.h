#pragma once

#include <juce_events/juce_events.h>

// A timer with juce::Timer's interface whose callbacks, for every SharedTimer of the same
// interval, come from one framework timer.
//
// The framework wakes the message thread with one posted message for every group of timers
// that fall due together, and timers started a few milliseconds apart fall due apart: an
// editor with dozens of displays and parameter links polling at the same rate would take
// a message (a poll, a read and a wake-up) per group and a queue shuffle per timer on every
// tick. These share one framework timer per interval, so each tick is one message and one
// pass over the list, in the order the timers were started.
//
// Message thread only, like juce::Timer. A callback may start, stop or delete any
// SharedTimer, itself included; one started during a tick first runs on the next tick.
class SharedTimer
{
public:
    SharedTimer() = default;
    virtual ~SharedTimer();

    virtual void timerCallback() = 0;

    // Starts (or restarts with a new interval) this timer; an interval below 1 ms is 1 ms.
    void startTimer (int intervalMs);
    void stopTimer();

    bool isTimerRunning() const noexcept { return clock != nullptr; }
    int getTimerInterval() const noexcept { return clock != nullptr ? interval : 0; }

    // The framework timers now serving SharedTimers (one per interval in use).
    static int getNumClocks();

private:
    class Clock;

    Clock* clock = nullptr;
    int interval = 0;

    JUCE_DECLARE_NON_COPYABLE (SharedTimer)
};
