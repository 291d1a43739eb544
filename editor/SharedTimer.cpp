#include "SharedTimer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// One framework timer and the SharedTimers it serves. A timer stopped during a tick leaves
// a null in the list, removed once the tick is over; the clock deletes itself when its last
// timer stops (at the end of the tick, if that happens inside one).
class SharedTimer::Clock : private juce::Timer
{
public:
    explicit Clock (int intervalMs) : interval (intervalMs) {}
    ~Clock() override { stopTimer(); }

    static Clock& forInterval (int intervalMs)
    {
        auto& slot = clocks()[intervalMs];

        if (slot == nullptr)
            slot = std::make_unique<Clock> (intervalMs);

        return *slot;
    }

    static int count() { return (int) clocks().size(); }

    void add (SharedTimer& t)
    {
        members.push_back (&t);

        if (! isTimerRunning())
            startTimer (interval);
    }

    void remove (SharedTimer& t)
    {
        const auto it = std::find (members.begin(), members.end(), &t);

        if (it == members.end())
            return;

        if (ticking)
            *it = nullptr;
        else
            members.erase (it);

        deleteIfUnused();
    }

private:
    void timerCallback() override
    {
        ticking = true;

        // Timers started during this tick are appended; they first run on the next one.
        const auto due = members.size();

        for (size_t i = 0; i < due; ++i)
            if (auto* t = members[i])
                t->timerCallback();

        ticking = false;
        members.erase (std::remove (members.begin(), members.end(), nullptr), members.end());
        deleteIfUnused(); // may delete this: nothing below
    }

    void deleteIfUnused()
    {
        if (ticking || ! members.empty())
            return;

        stopTimer();
        clocks().erase (interval); // deletes this
    }

    static std::map<int, std::unique_ptr<Clock>>& clocks()
    {
        static std::map<int, std::unique_ptr<Clock>> all;
        return all;
    }

    const int interval;
    std::vector<SharedTimer*> members;
    bool ticking = false;
};

SharedTimer::~SharedTimer() { stopTimer(); }

void SharedTimer::startTimer (int intervalMs)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    intervalMs = std::max (1, intervalMs);

    if (clock != nullptr && interval == intervalMs)
        return; // already running at this rate (a restart would not move its phase)

    stopTimer();
    interval = intervalMs;
    clock = &Clock::forInterval (intervalMs);
    clock->add (*this);
}

void SharedTimer::stopTimer()
{
    if (auto* c = std::exchange (clock, nullptr))
        c->remove (*this);
}

int SharedTimer::getNumClocks() { return Clock::count(); }
