#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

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

    // Resting. A display that follows only the processor, the parameters and the mouse has
    // nothing to do while none of them moves, and an editor that ticks anyway wakes the
    // machine some hundred times a second for nothing. While at least one activity source
    // is registered (each open editor registers its processor), a clock whose ticks have
    // found the sources' count unchanged for restAfterMs stops its framework timer. It
    // runs again after wake() (a parameter change or a preparation on the message thread,
    // a mouse event over an editor) or, while a source can move unseen (a prepared
    // processor, whose audio thread may not wake anyone), when a watch that looks every
    // watchIntervalMs finds the count moved. A clock with no source never rests.
    class ActivitySource
    {
    public:
        virtual ~ActivitySource() = default;

        // Moves with every change a display may follow (any value: only changes count).
        // Read on the message thread.
        virtual uint64_t activityCount() const noexcept = 0;

        // Whether the count can move without wake() being called.
        virtual bool canMoveUnseen() const noexcept = 0;

        // The watch found the count moved (message thread, before the clocks run again).
        virtual void activityResumed() {}
    };

    static constexpr int restAfterMs = 1000, watchIntervalMs = 50;

    // Message thread. A source is registered at most once.
    static void addActivitySource (ActivitySource&);
    static void removeActivitySource (ActivitySource&);

    // Every resting clock runs again (message thread; nothing when none rests).
    static void wake();

    // Clocks resting now, and whether the watch runs (for tests).
    static int getNumRestingClocks();
    static bool isWatching();

private:
    class Clock;

    Clock* clock = nullptr;
    int interval = 0;

    JUCE_DECLARE_NON_COPYABLE (SharedTimer)
};
