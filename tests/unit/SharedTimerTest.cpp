// Timers of one interval share one framework timer: each runs at its interval, a callback
// may stop or delete any of them (itself included) without the others missing a tick or a
// deleted one being called, and the framework timer goes when its last timer stops.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"
#include "SharedTimer.h"

namespace
{
struct CountingTimer : SharedTimer
{
    int ticks = 0;
    std::function<void()> onTick;

    void timerCallback() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }
};

class SharedTimerTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

using message_pump::pumpUntil;
} // namespace

TEST_F (SharedTimerTest, TimersOfOneIntervalShareOneClockThatGoesWithTheLast)
{
    const auto clocksBefore = SharedTimer::getNumClocks();

    {
        CountingTimer a, b, c;
        a.startTimer (5);
        b.startTimer (5);
        c.startTimer (7);

        EXPECT_EQ (SharedTimer::getNumClocks(), clocksBefore + 2);
        EXPECT_TRUE (a.isTimerRunning());
        EXPECT_EQ (c.getTimerInterval(), 7);

        ASSERT_TRUE (pumpUntil ([&] { return a.ticks >= 3 && b.ticks >= 3 && c.ticks >= 3; }));

        // A timer moved to another interval leaves the first clock to the other one.
        b.startTimer (7);
        EXPECT_EQ (SharedTimer::getNumClocks(), clocksBefore + 2);
        a.stopTimer();
        EXPECT_FALSE (a.isTimerRunning());
        EXPECT_EQ (a.getTimerInterval(), 0);
        EXPECT_EQ (SharedTimer::getNumClocks(), clocksBefore + 1);

        const auto aTicks = a.ticks, bTicks = b.ticks;
        ASSERT_TRUE (pumpUntil ([&] { return b.ticks >= bTicks + 3; }));
        EXPECT_EQ (a.ticks, aTicks);
    }

    EXPECT_EQ (SharedTimer::getNumClocks(), clocksBefore);
}

TEST_F (SharedTimerTest, CallbacksMayStopOrDeleteAnyTimerOfTheirClock)
{
    const auto clocksBefore = SharedTimer::getNumClocks();

    CountingTimer first, stopsItself, last;
    auto deletedInTick = std::make_unique<CountingTimer>();
    int deletedTicks = 0;
    deletedInTick->onTick = [&deletedTicks] { ++deletedTicks; };

    first.startTimer (3);
    stopsItself.startTimer (3);
    deletedInTick->startTimer (3);
    last.startTimer (3);

    // On its second tick the second timer stops itself and deletes the one after it, which
    // must not be called in that tick; the last one still is.
    stopsItself.onTick = [&] {
        if (stopsItself.ticks == 2)
        {
            stopsItself.stopTimer();
            deletedInTick.reset();
        }
    };

    ASSERT_TRUE (pumpUntil ([&] { return deletedInTick == nullptr && last.ticks >= 4; }));
    EXPECT_EQ (stopsItself.ticks, 2);
    EXPECT_EQ (deletedTicks, 1);
    EXPECT_GE (first.ticks, last.ticks);

    // A timer started from a callback joins the running clock.
    CountingTimer late;
    first.onTick = [&] { late.startTimer (3); };
    ASSERT_TRUE (pumpUntil ([&] { return late.ticks >= 2; }));

    // The last timer of a clock stopping inside its tick removes the clock after the tick.
    first.onTick = nullptr;
    late.onTick = [&] {
        first.stopTimer();
        last.stopTimer();
        late.stopTimer();
    };
    ASSERT_TRUE (pumpUntil ([&] { return SharedTimer::getNumClocks() == clocksBefore; }));
    EXPECT_FALSE (late.isTimerRunning());
}

namespace
{
struct FakeActivity : SharedTimer::ActivitySource
{
    uint64_t count = 0;
    bool unseen = true;
    int resumed = 0;

    uint64_t activityCount() const noexcept override { return count; }
    bool canMoveUnseen() const noexcept override { return unseen; }
    void activityResumed() override { ++resumed; }
};
} // namespace

TEST_F (SharedTimerTest, ClocksRestWhileTheActivityStandsAndRunAgainWhenItMoves)
{
    CountingTimer timer;
    timer.startTimer (10);
    ASSERT_TRUE (pumpUntil ([&] { return timer.ticks > 0; }));
    EXPECT_EQ (SharedTimer::getNumRestingClocks(), 0) << "no source, no rest";

    FakeActivity activity;
    SharedTimer::addActivitySource (activity);

    // Still for restAfterMs: the clock rests, and the watch looks for unseen moves.
    ASSERT_TRUE (pumpUntil ([&] { return SharedTimer::getNumRestingClocks() == 1; }));
    EXPECT_TRUE (SharedTimer::isWatching());

    // A move the watch finds wakes the clock (and tells the source).
    auto ticks = timer.ticks;
    ++activity.count;
    ASSERT_TRUE (pumpUntil ([&] { return timer.ticks > ticks; })) << "the watch never woke the clock";
    EXPECT_EQ (activity.resumed, 1);
    EXPECT_EQ (SharedTimer::getNumRestingClocks(), 0);
    EXPECT_FALSE (SharedTimer::isWatching());

    // A source that cannot move unseen needs no watch; wake() runs the clock again.
    activity.unseen = false;
    ASSERT_TRUE (pumpUntil ([&] { return SharedTimer::getNumRestingClocks() == 1; }));
    EXPECT_FALSE (SharedTimer::isWatching());
    ticks = timer.ticks;
    SharedTimer::wake();
    ASSERT_TRUE (pumpUntil ([&] { return timer.ticks > ticks; }));

    // A timer started on a resting clock wakes it.
    ASSERT_TRUE (pumpUntil ([&] { return SharedTimer::getNumRestingClocks() == 1; }));
    CountingTimer another;
    another.startTimer (10);
    ASSERT_TRUE (pumpUntil ([&] { return another.ticks > 0 && timer.ticks > ticks + 1; }));

    // Without a source the clocks tick on.
    SharedTimer::removeActivitySource (activity);
    EXPECT_EQ (SharedTimer::getNumRestingClocks(), 0);
    ticks = timer.ticks;
    ASSERT_TRUE (pumpUntil ([&] { return timer.ticks > ticks + 3; }));
}
