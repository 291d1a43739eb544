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
        wakeUp();
    }

    // Runs again if resting; the quiet time starts again.
    void wakeUp()
    {
        quietMs = 0;
        resting = false;

        if (! isTimerRunning())
            startTimer (interval);
    }

    bool isResting() const noexcept { return resting; }

    static std::map<int, std::unique_ptr<Clock>>& clocks()
    {
        static std::map<int, std::unique_ptr<Clock>> all;
        return all;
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
        if (restsNow())
            return;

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

    // Counts the quiet time of this tick; stops the timer once it reaches restAfterMs.
    bool restsNow();

    const int interval;
    std::vector<SharedTimer*> members;
    bool ticking = false;
    bool resting = false;
    int quietMs = 0;
    uint64_t lastCount = 0;
};

//==============================================================================
namespace
{
std::vector<SharedTimer::ActivitySource*>& activitySources()
{
    static std::vector<SharedTimer::ActivitySource*> all;
    return all;
}

uint64_t activityCount()
{
    uint64_t sum = 0;

    for (auto* source : activitySources())
        sum += source->activityCount();

    return sum;
}

// Looks at the sources for resting clocks while a source can move unseen.
class Watch : private juce::Timer
{
public:
    static Watch& get()
    {
        static Watch watch;
        return watch;
    }

    // Runs while some clock rests and some source can move unseen; starts from the count now.
    void update (bool anyClockResting)
    {
        const auto& sources = activitySources();
        const bool needed = anyClockResting
                         && std::any_of (sources.begin(), sources.end(), [] (auto* s) { return s->canMoveUnseen(); });

        if (! needed)
        {
            stopTimer();
        }
        else if (! isTimerRunning())
        {
            seen = activityCount();
            startTimer (SharedTimer::watchIntervalMs);
        }
    }

    bool isWatching() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        if (SharedTimer::getNumRestingClocks() == 0)
        {
            stopTimer();
            return;
        }

        if (activityCount() == seen)
            return;

        for (auto* source : activitySources())
            source->activityResumed();

        SharedTimer::wake();
    }

    uint64_t seen = 0;
};
} // namespace

bool SharedTimer::Clock::restsNow()
{
    if (activitySources().empty())
        return false;

    const auto count = activityCount();

    if (count != lastCount)
    {
        lastCount = count;
        quietMs = 0;
        return false;
    }

    quietMs += interval;

    if (quietMs < restAfterMs)
        return false;

    stopTimer();
    resting = true;
    Watch::get().update (true);
    return true;
}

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

void SharedTimer::addActivitySource (ActivitySource& source)
{
    auto& sources = activitySources();

    if (std::find (sources.begin(), sources.end(), &source) == sources.end())
        sources.push_back (&source);
}

void SharedTimer::removeActivitySource (ActivitySource& source)
{
    auto& sources = activitySources();
    sources.erase (std::remove (sources.begin(), sources.end(), &source), sources.end());

    // The clocks go back to ticking without a source to tell them when to.
    if (sources.empty())
        wake();
    else
        Watch::get().update (getNumRestingClocks() > 0);
}

void SharedTimer::wake()
{
    for (auto& [interval, clock] : Clock::clocks())
        clock->wakeUp();

    Watch::get().update (false);
}

int SharedTimer::getNumRestingClocks()
{
    const auto& all = Clock::clocks();
    return (int) std::count_if (all.begin(), all.end(), [] (const auto& entry) { return entry.second->isResting(); });
}

bool SharedTimer::isWatching() { return Watch::get().isWatching(); }
