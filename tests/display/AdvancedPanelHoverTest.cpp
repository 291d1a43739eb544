// What the advanced panel does under a real pointer: the depth knob's live tooltip while
// it is hovered, and the resize cursor over the threshold marker.

#include <gtest/gtest.h>

#include <functional>

#include "AdvancedPanel.h"
#include "MessagePump.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "XPointer.h"

namespace
{
class AdvancedPanelHover : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    VantrelleEchoAudioProcessor processor;
    AdvancedPanel panel { processor, processor.apvts };

    void SetUp() override
    {
        panel.setBounds (100, 100, 680, 95);
        panel.setVisible (true);
        panel.addToDesktop (0);
        ASSERT_TRUE (waitFor ([this] { return panel.isShowing() && panel.getPeer() != nullptr; }));
        // Lays the marker's hit area out as the first paint would.
        panel.createComponentSnapshot (panel.getLocalBounds());
    }

    void TearDown() override { panel.removeFromDesktop(); }

    // Runs the message loop until the condition holds, at most 10 s; `step` runs before
    // every slice of the loop. The condition is looked at only after a slice: asking the
    // framework whether the pointer is over a component asks the X server where the
    // pointer is, and that round trip takes the motion events waiting on the connection
    // into Xlib's queue, where the message loop does not see them until more arrive.
    static bool waitFor (const std::function<bool()>& condition, const std::function<void()>& step = {})
    {
        bool sliced = false;
        return message_pump::pumpUntil (
            [&] {
            if (sliced && condition())
                return true;
            if (step)
                step();
            sliced = true;
            return false;
            },
            10000);
    }

    // Puts the pointer at a point of a component (its own coordinates) and waits until
    // the condition holds there. Every look moves the pointer one pixel left and back, so
    // the framework's connection always has fresh motion to read: an event that Xlib took
    // into its queue during one of the framework's round trips would otherwise wait there
    // until something new arrives. The pixel to the left gives the same answer as the
    // point itself in every case here.
    bool pointAt (juce::Component& component, juce::Point<int> local, const std::function<bool()>& condition)
    {
        const auto screen = component.localPointToGlobal (local);
        return waitFor (condition, [screen] {
            warpPointerAndSync (screen.x - 1, screen.y);
            warpPointerAndSync (screen.x, screen.y);
        });
    }

    void setDepthAndDelay (float depthMs, float delayMs)
    {
        testing_helpers::setPlain (processor, Parameters::nameDelayModDepth, depthMs);
        processor.currentDelayTime.store (delayMs);
    }
};
} // namespace

TEST_F (AdvancedPanelHover, DepthTooltipFollowsWhileHoveredAndKeepsItsLastTextAfterwards)
{
    auto& knob = panel.lfoDepthSlider;
    const auto hovered = [&knob] { return knob.isMouseOver (true); };
    const juce::String base = "Delay time Modulation Amount.";

    // Not hovered: the tooltip keeps its first text whatever the depth.
    setDepthAndDelay (5.0f, 500.0f);
    ASSERT_TRUE (pointAt (panel, { 20, 10 }, [&] { return ! hovered(); }));
    panel.timerCallback();
    EXPECT_EQ (knob.getTooltip(), base);

    // Over the knob: each tick writes the vibrato range of the moment.
    ASSERT_TRUE (pointAt (knob, { 25, 18 }, hovered)) << "the pointer never reached the depth knob";
    panel.timerCallback();
    EXPECT_EQ (knob.getTooltip(), base + " Depth: (5.00 ms), Vibrato: [+0.17 st / -0.17 st].");

    setDepthAndDelay (20.0f, 10.0f);
    panel.timerCallback();
    EXPECT_EQ (knob.getTooltip(), base + " Depth: (20.00 ms), Vibrato: [+79.73 st / -19.02 st].");

    // Over the knob's value box, a child of the knob: still hovered.
    setDepthAndDelay (0.0f, 10.0f);
    ASSERT_TRUE (pointAt (knob, { 25, knob.getHeight() - 4 }, [&] { return hovered() && ! knob.isMouseOver (false); }))
        << "the pointer never reached the value box";
    panel.timerCallback();
    EXPECT_EQ (knob.getTooltip(), base);

    // Away again: the last text stays although the depth changes.
    setDepthAndDelay (5.0f, 500.0f);
    ASSERT_TRUE (pointAt (knob, { 25, 18 }, hovered));
    panel.timerCallback();
    const auto last = knob.getTooltip();
    ASSERT_NE (last, base);

    ASSERT_TRUE (pointAt (panel, { 20, 10 }, [&] { return ! hovered(); }));
    setDepthAndDelay (30.0f, 200.0f);
    panel.timerCallback();
    EXPECT_EQ (knob.getTooltip(), last);
}

TEST_F (AdvancedPanelHover, CursorBecomesTheResizeCursorOverTheThresholdMarker)
{
    const auto marker = panel.thresholdMarkerArea;
    ASSERT_FALSE (marker.isEmpty());
    const auto isResize = [this] { return panel.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor; };

    // Inside the marker's area (its top-left corner included), away from it, just below it.
    const struct
    {
        juce::Point<int> at;
        bool resize;
    } cases[] {
        { { 352, 52 }, true },
        { { 20, 10 }, false },
        { { (int) std::ceil (marker.getX()), (int) std::ceil (marker.getY()) }, true },
        { { 352, (int) std::ceil (marker.getBottom()) }, false },
        { { 350, 50 }, true },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (pointAt (panel, c.at, [&] { return isResize() == c.resize; })) << c.at.toString();
}
