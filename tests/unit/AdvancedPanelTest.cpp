// The advanced panel: its layout, the threshold marker and its drag, the depth knob's
// tooltip, the sidechain button and the bindings of every control. Hover-dependent
// behaviour is tested under a real X server in tests/display/.

#include "WidgetTestSupport.h"
#include "PanelTestSupport.h"
#include "TestHelpers.h"

#include "AdvancedPanel.h"
#include "Parameters.h"
#include "PluginProcessor.h"

using testing_helpers::plainValue;
using testing_helpers::setPlain;

namespace
{
class AdvancedPanelTest : public WidgetTest::GuiFixture
{
protected:
    VantrelleEchoAudioProcessor processor;
    AdvancedPanel panel { processor, processor.apvts };

    void SetUp() override { panel.setBounds (0, 0, 680, 95); }

    // Paints the panel once, which places the marker's hit area.
    juce::Image paintPanel() { return WidgetTest::render (panel); }
};

std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> designBounds (AdvancedPanel& p)
{
    return {
        { &p.glideSlider, { 9, 37, 50, 50 } },          { &p.lfoWaveformSlider, { 70, 37, 50, 50 } },
        { &p.lfoStereoSlider, { 124, 37, 50, 50 } },    { &p.lfoRateSlider, { 178, 37, 50, 50 } },
        { &p.lfoDepthSlider, { 232, 37, 50, 50 } },     { p.lfoLedL.get(), { 92, 2, 12, 12 } },
        { p.lfoLedR.get(), { 249, 2, 12, 12 } },        { &p.duckThresholdSlider, { 294, 37, 50, 50 } },
        { &p.sidechainMeter, { 359, 30, 8, 55 } },      { &p.duckDepthSlider, { 376, 37, 50, 50 } },
        { &p.gainReductionLabel, { 428, 48, 41, 28 } }, { &p.compressionMeter, { 481, 30, 8, 55 } },
        { &p.duckAttackSlider, { 498, 37, 50, 50 } },   { &p.duckReleaseSlider, { 557, 37, 50, 50 } },
        { &p.sidechainButton, { 619, 43, 48, 25 } },
    };
}

juce::String nameOf (juce::Component* c)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
        return c->getName() + " " + client->getTooltip().substring (0, 30);
    return c->getName();
}
} // namespace

TEST_F (AdvancedPanelTest, LayoutAtTheDesignSize)
{
    EXPECT_EQ (panel.delayArea, juce::Rectangle<int> (0, 0, 68, 95));
    EXPECT_EQ (panel.modulationArea, juce::Rectangle<int> (68, 0, 217, 95));
    EXPECT_EQ (panel.duckingArea, juce::Rectangle<int> (285, 0, 395, 95));

    for (const auto& [component, bounds] : designBounds (panel))
    {
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->getBounds(), bounds) << nameOf (component);
        EXPECT_TRUE (component->isVisible()) << nameOf (component);
    }
}

TEST_F (AdvancedPanelTest, NarrowSizesLeaveWhatCannotBePlacedWhereItWas)
{
    const auto atDesignSize = designBounds (panel);
    const auto boundsOf = [] (const auto& list, juce::Component* c) {
        for (const auto& [component, bounds] : list)
            if (component == c)
                return bounds;
        return juce::Rectangle<int>();
    };

    // 111 wide: a ducking area of 65, one pixel short of room for its controls.
    panel.setSize (111, 95);
    EXPECT_EQ (panel.duckingArea.getWidth(), 65);
    for (auto* c : std::initializer_list<juce::Component*> {
             &panel.duckThresholdSlider, &panel.sidechainMeter, &panel.duckDepthSlider, &panel.gainReductionLabel,
             &panel.compressionMeter, &panel.duckAttackSlider, &panel.duckReleaseSlider, &panel.sidechainButton })
        EXPECT_EQ (c->getBounds(), boundsOf (atDesignSize, c)) << nameOf (c);
    EXPECT_NE (panel.lfoDepthSlider.getBounds(), boundsOf (atDesignSize, &panel.lfoDepthSlider)) << "the LFO row moved";

    // 113 wide: 66, and the ducking row is placed again.
    panel.setSize (113, 95);
    EXPECT_EQ (panel.duckingArea.getWidth(), 66);
    EXPECT_NE (panel.sidechainButton.getBounds(), boundsOf (atDesignSize, &panel.sidechainButton));

    // A modulation area of 3 pixels or less keeps the LFO knobs where they were. Nothing
    // ever gets a negative size, and painting a collapsed panel is harmless.
    const auto lfoRate = panel.lfoRateSlider.getBounds();
    for (const auto& [w, h] : { std::pair { 10, 95 }, { 0, 0 }, { 5, 2 }, { 680, 12 } })
    {
        panel.setSize (w, h);
        if (w <= 10)
        {
            EXPECT_EQ (panel.lfoRateSlider.getBounds(), lfoRate) << w << " x " << h;
        }
        for (auto* child : panel.getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
                << nameOf (child) << " at " << w << " x " << h;
        paintPanel();
    }
}

TEST_F (AdvancedPanelTest, ThresholdMarkerFollowsTheThresholdOnTheMetersScale)
{
    // The tip's height for thresholds from the top to the bottom of the meter at (359, 30, 8, 55).
    const struct
    {
        float db;
        float tipY;
    } cases[] {
        { -24.0f, 52.2f },
        { 0.0f, 31.0f },
        { -60.0f, 84.0f },
        { -30.0f, 57.5f },
    };

    for (const auto& c : cases)
    {
        setPlain (processor, Parameters::nameDuckThreshold, c.db);
        paintPanel();
        EXPECT_NEAR (panel.thresholdMarkerArea.getY(), c.tipY - 8.0f, 1e-3f) << c.db;
        EXPECT_FLOAT_EQ (panel.thresholdMarkerArea.getX(), 348.0f);
        EXPECT_FLOAT_EQ (panel.thresholdMarkerArea.getWidth(), 16.0f);
        EXPECT_FLOAT_EQ (panel.thresholdMarkerArea.getHeight(), 16.0f);
    }

    // At -24 dB the triangle points at the meter's left edge at y 52.2.
    setPlain (processor, Parameters::nameDuckThreshold, -24.0f);
    const auto image = paintPanel();
    const auto whiteness = [&] (int x, int y) {
        const auto c = image.getPixelAt (x, y);
        return c.getBrightness() * c.getFloatAlpha();
    };
    EXPECT_GT (whiteness (357, 52), 0.75f) << "inside the triangle";
    EXPECT_LT (whiteness (357, 48), 0.25f) << "above the triangle";
    EXPECT_LT (whiteness (352, 52), 0.25f) << "left of the triangle's base";
}

TEST_F (AdvancedPanelTest, DraggingTheMarkerMapsTheMeterHeightOntoMinus60To0dB)
{
    paintPanel();
    PanelTest::PeerMouse mouse (panel);
    const juce::Point<float> marker { 352.0f, 52.0f }; // inside the marker's area, left of the meter

    const struct
    {
        float y;
        float expectedDb;
        const char* where;
    } cases[] {
        { 10.0f, 0.0f, "above the meter" }, { 31.0f, 0.0f, "at its top" },      { 57.5f, -30.0f, "half way" },
        { 73.4f, -48.0f, "a fifth up" },    { 84.0f, -60.0f, "at its bottom" }, { 200.0f, -60.0f, "below the panel" },
    };

    for (const auto& c : cases)
    {
        setPlain (processor, Parameters::nameDuckThreshold, -24.0f);
        paintPanel();
        mouse.press (marker);
        EXPECT_TRUE (panel.isDraggingThreshold);
        mouse.dragTo ({ 352.0f, c.y });
        EXPECT_NEAR (plainValue (processor, Parameters::nameDuckThreshold), c.expectedDb, 0.051f) << c.where;
        EXPECT_NEAR (panel.duckThresholdSlider.getValue(), c.expectedDb, 0.051f) << c.where;
        mouse.release ({ 352.0f, c.y });
        EXPECT_FALSE (panel.isDraggingThreshold);
    }

    // After the release a drag that started elsewhere moves nothing; nor does a press just
    // outside the marker's area (its right and bottom edges are outside).
    setPlain (processor, Parameters::nameDuckThreshold, -24.0f);
    paintPanel();
    const auto area = panel.thresholdMarkerArea;
    for (const auto start : { juce::Point<float> { 20.0f, 10.0f }, juce::Point<float> { area.getX() - 0.5f, 52.0f },
                              juce::Point<float> { 352.0f, area.getBottom() } })
    {
        mouse.drag (start, { start.x, 10.0f });
        EXPECT_FALSE (panel.isDraggingThreshold);
        EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckThreshold), -24.0f) << start.toString();
    }
}

TEST_F (AdvancedPanelTest, AMarkerDragIsOneUndoableStepOfItsOwn)
{
    paintPanel();
    PanelTest::PeerMouse mouse (panel);
    PanelTest::flushToUndoHistory (processor.apvts);
    processor.undoManager.clearUndoHistory();

    // An earlier gesture on another knob, then a marker drag.
    PanelTest::typeInto (panel.duckDepthSlider, "50");
    PanelTest::flushToUndoHistory (processor.apvts);
    mouse.drag ({ 352.0f, 52.0f }, { 352.0f, 31.0f });
    PanelTest::flushToUndoHistory (processor.apvts);
    ASSERT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckThreshold), 0.0f);

    // The first undo takes back the whole drag and nothing else.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckThreshold), -24.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckDepth), 50.0f);

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckDepth), Parameters::defaultDuckDepth);
}

TEST_F (AdvancedPanelTest, AMeterWithNoTravelLeavesTheThresholdAlone)
{
    // A sidechain meter two pixels high has its top and bottom marks on the same row:
    // a drag then has nothing to map onto and must not jump to either end.
    panel.sidechainMeter.setBounds (359, 40, 8, 2);
    paintPanel();
    PanelTest::PeerMouse mouse (panel);
    const auto start = panel.thresholdMarkerArea.getCentre().translated (-4.0f, 0.0f);

    for (const auto y : { 0.0f, 40.0f, 41.0f, 90.0f })
    {
        mouse.press (start);
        ASSERT_TRUE (panel.isDraggingThreshold);
        mouse.dragTo ({ start.x, y });
        mouse.release ({ start.x, y });
        EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckThreshold), -24.0f) << y;
    }
}

TEST_F (AdvancedPanelTest, DepthTooltipGivesTheVibratoRangeAtTheDelayTime)
{
    const juce::String base = "Delay time Modulation Amount.";
    const struct
    {
        double depth, delay;
        juce::String expected;
    } cases[] {
        { 0.0, 500.0, base },
        { 0.001, 500.0, base },
        { 5.0, 500.0, base + " Depth: (5.00 ms), Vibrato: [+0.17 st / -0.17 st]." },
        { 20.0, 10.0, base + " Depth: (20.00 ms), Vibrato: [+79.73 st / -19.02 st]." },
        { 1.0, 0.0, base + " Depth: (1.00 ms), Vibrato: [+0.00 st / -41.51 st]." }, // delay raised to 0.1 ms
        { 60.0, 1000.0, base + " Depth: (60.00 ms), Vibrato: [+1.07 st / -1.01 st]." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AdvancedPanel::depthTooltip (c.depth, c.delay), c.expected) << c.depth << " ms at " << c.delay;
}

TEST_F (AdvancedPanelTest, DepthTooltipFollowsOnlyWhileTheKnobIsPressed)
{
    PanelTest::PeerMouse mouse (panel);
    setPlain (processor, Parameters::nameDelayModDepth, 5.0f);
    processor.currentDelayTime.store (500.0f);

    // Neither hovered nor pressed: the timer leaves the first text.
    panel.timerCallback();
    EXPECT_EQ (panel.lfoDepthSlider.getTooltip(), "Delay time Modulation Amount.");

    // Held down on the knob: the text follows the depth and the delay time.
    const auto knob = panel.lfoDepthSlider.getBounds().getCentre().toFloat().translated (0.0f, -8.0f);
    mouse.press (knob);
    panel.timerCallback();
    EXPECT_EQ (panel.lfoDepthSlider.getTooltip(),
               "Delay time Modulation Amount. Depth: (5.00 ms), Vibrato: [+0.17 st / -0.17 st].");
    mouse.release (knob);

    // Held on its number box, which the description bar then asks for its tooltip: the
    // box gives the same live text as the knob.
    juce::Label* numberBox = nullptr;
    for (auto* child : panel.lfoDepthSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            numberBox = label;
    ASSERT_NE (numberBox, nullptr);

    setPlain (processor, Parameters::nameDelayModDepth, 20.0f);
    processor.currentDelayTime.store (10.0f);
    const auto box = panel.getLocalPoint (numberBox, numberBox->getLocalBounds().getCentre()).toFloat();
    mouse.press (box);
    panel.timerCallback();
    const auto expected = "Delay time Modulation Amount. Depth: (20.00 ms), Vibrato: [+79.73 st / -19.02 st].";
    EXPECT_EQ (panel.lfoDepthSlider.getTooltip(), expected);
    EXPECT_EQ (numberBox->getTooltip(), expected);
    mouse.release (box);
}

TEST_F (AdvancedPanelTest, SidechainButtonShowsAndTogglesEXTSC)
{
    PanelTest::PeerMouse mouse (panel);
    auto& button = panel.sidechainButton;
    ASSERT_TRUE (button.useStateTexts);
    EXPECT_EQ (button.offStateText, "INT");
    EXPECT_EQ (button.onStateText, "EXT");
    EXPECT_EQ (button.getButtonText(), "");

    // The parameter drives the button.
    EXPECT_FALSE (button.getToggleState());
    setPlain (processor, Parameters::nameExternalSidechain, 1.0f);
    EXPECT_TRUE (button.getToggleState());
    setPlain (processor, Parameters::nameExternalSidechain, 0.0f);
    EXPECT_FALSE (button.getToggleState());

    // A click drives the parameter, as one undoable step.
    PanelTest::flushToUndoHistory (processor.apvts);
    processor.undoManager.clearUndoHistory();
    const auto centre = button.getBounds().getCentre().toFloat();
    mouse.click (centre);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameExternalSidechain), 1.0f);
    mouse.click (centre);
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameExternalSidechain), 0.0f);
    mouse.click (centre);
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameExternalSidechain), 1.0f);

    PanelTest::flushToUndoHistory (processor.apvts);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameExternalSidechain), 0.0f);
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (AdvancedPanelTest, EveryKnobIsBoundToItsParameterBothWays)
{
    const struct
    {
        juce::Slider& knob;
        const juce::String& id;
        float fromParameter, typed;
        const char* text;
    } cases[] {
        { panel.glideSlider, Parameters::nameGlideTime, 750.0f, 40.0f, "40" },
        { panel.lfoWaveformSlider, Parameters::nameDelayModWaveform, 2.0f, 0.0f, "0" },
        { panel.lfoStereoSlider, Parameters::nameDelayModStereoOffset, 90.0f, 270.0f, "270" },
        { panel.lfoRateSlider, Parameters::nameDelayModRate, 12.0f, 1500.0f, "1,5k" },
        { panel.lfoDepthSlider, Parameters::nameDelayModDepth, 3.5f, 0.5f, "05" },
        { panel.duckThresholdSlider, Parameters::nameDuckThreshold, -12.0f, -60.0f, "-inf" },
        { panel.duckDepthSlider, Parameters::nameDuckDepth, 40.0f, 75.0f, "75" },
        { panel.duckAttackSlider, Parameters::nameDuckAttack, 100.0f, 20.0f, "20" },
        { panel.duckReleaseSlider, Parameters::nameDuckRelease, 900.0f, 50.0f, "50" },
    };

    for (const auto& c : cases)
    {
        setPlain (processor, c.id, c.fromParameter);
        EXPECT_NEAR (c.knob.getValue(), c.fromParameter, 1e-3) << c.id;

        PanelTest::typeInto (c.knob, c.text);
        EXPECT_NEAR (plainValue (processor, c.id), c.typed, 1e-3f) << c.id << " typed " << c.text;
    }

    // The waveform knob sweeps the upper half circle only.
    const auto rotary = panel.lfoWaveformSlider.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.5f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.5f * juce::MathConstants<float>::pi);
}

TEST_F (AdvancedPanelTest, ControlsShowThePublishedLevels)
{
    processor.sidechainLevel.set (0.5f);
    processor.ducker.gainReduction.set (0.5f);
    processor.delay.echoLevelPreFader.set (0.25f);
    processor.delay.lfoValueL.set (0.75f);

    panel.sidechainMeter.timerCallback();
    panel.compressionMeter.timerCallback();
    panel.gainReductionLabel.timerCallback();
    panel.lfoLedL->timerCallback();

    EXPECT_FLOAT_EQ (panel.sidechainMeter.level, 0.5f);
    EXPECT_FLOAT_EQ (panel.compressionMeter.gainReductionLevel, 0.5f);
    EXPECT_FLOAT_EQ (panel.compressionMeter.wetLevel, 0.25f);
    EXPECT_FLOAT_EQ (panel.gainReductionLabel.displayedReduction, 0.5f);
    EXPECT_GT (panel.lfoLedL->smoothedLfo, 0.0f);
    EXPECT_EQ (panel.lfoLedL->delayTimeSource, &processor.currentDelayTime);
    EXPECT_EQ (panel.lfoLedR->lfoSource, &processor.delay.lfoValueR);
}

TEST_F (AdvancedPanelTest, AStateWithoutSomeParametersLeavesThoseControlsUnbound)
{
    PanelTest::PartialStateProcessor partial { "DUCKT", "GLIDE" };
    AdvancedPanel partialPanel (processor, partial.state);
    partialPanel.setBounds (0, 0, 680, 95);

    EXPECT_NE (partialPanel.duckThresholdAttachment, nullptr);
    EXPECT_NE (partialPanel.glideAttachment, nullptr);
    for (const auto* attachment :
         { &partialPanel.lfoWaveformAttachment, &partialPanel.lfoStereoAttachment, &partialPanel.lfoRateAttachment,
           &partialPanel.lfoDepthAttachment, &partialPanel.duckDepthAttachment, &partialPanel.duckAttackAttachment,
           &partialPanel.duckReleaseAttachment })
        EXPECT_EQ (*attachment, nullptr);
    EXPECT_EQ (partialPanel.sidechainAttachment, nullptr);

    // The bound knobs work; the unbound ones and the button move nothing anywhere.
    PanelTest::typeInto (partialPanel.glideSlider, "300");
    EXPECT_FLOAT_EQ (partial.state.getRawParameterValue ("GLIDE")->load(), 300.0f);
    partialPanel.duckDepthSlider.setValue (50.0, juce::sendNotificationSync);
    partialPanel.sidechainButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameDuckDepth), Parameters::defaultDuckDepth);
    EXPECT_FLOAT_EQ (plainValue (processor, Parameters::nameExternalSidechain), 0.0f);

    // The LEDs read no depth from a state without DMD, and the panel still paints.
    EXPECT_EQ (partialPanel.lfoLedL->depthValue, nullptr);
    WidgetTest::render (partialPanel);
}
