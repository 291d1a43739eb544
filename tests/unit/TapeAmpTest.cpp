// The delay tone box: where its knobs sit, what typed text does to the parameters, undo of
// a knob gesture, and a state that lacks some of its parameters.

#include "WidgetTestSupport.h"
#include "PanelTestSupport.h"
#include "TestHelpers.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TapeAmp.h"

#include <tuple>

namespace
{
// Holds a real processor with the tone box bound to its parameter tree. The box is set to 220 x 90
// before each test, the design size that the knob bounds below assume.
class TapeAmp : public WidgetTest::GuiFixture
{
protected:
    VantrelleEchoAudioProcessor processor;
    // The box is declared after the processor, so it is built after it and destroyed before the
    // processor it refers to.
    TapeAmpComponent box { processor, processor.apvts };

    void SetUp() override { box.setBounds (0, 0, 220, 90); }
};
} // namespace

TEST_F (TapeAmp, KnobsSitInThreeColumnsAtTheDesignSize)
{
    // The cases hold references to the box's own sliders. Their tooltips name a failing knob in
    // the message.
    const struct
    {
        juce::Slider& knob;
        juce::Rectangle<int> bounds;
    } cases[] {
        { box.hipassSlider, { 11, 36, 50, 47 } },
        { box.lowpassSlider, { 85, 36, 50, 47 } },
        { box.driveSlider, { 158, 36, 50, 47 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.knob.getBounds(), c.bounds) << c.knob.getTooltip();

    // Twice as wide: the columns follow the width.
    box.setSize (440, 90);
    // The knob centres follow the width while the knobs stay 50 px wide. At 440 px the centres
    // move from 36, 110 and 183 to 73, 220 and 366.
    EXPECT_EQ (box.hipassSlider.getX(), 48);
    EXPECT_EQ (box.lowpassSlider.getX(), 195);
    EXPECT_EQ (box.driveSlider.getX(), 341);
}

TEST_F (TapeAmp, TitleAndColumnLabelsAreDrawnInTheirBandsInsideTheRoundedFrame)
{
    // The box is rendered at scale 2, so whiteInRows doubles its logical bounds to reach image
    // pixels.
    const auto image = WidgetTest::render (box, 2.0f);
    const auto isWhite = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
    const auto whiteInRows = [&] (int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int y = y0 * 2; y < y1 * 2; ++y)
            for (int x = x0 * 2; x < x1 * 2; ++x)
                count += isWhite (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ (WidgetTest::pixelAt (image, 1.0f, 45.0f, 2.0f), juce::Colours::black) << "outline";
    EXPECT_EQ (whiteInRows (0, 220, 0, 5), 0) << "nothing above the title";
    // The title band is logical rows 6 to 19. Checking for white pixels in the middle and none in
    // the left 55 px confirms that the title is centred.
    EXPECT_GT (whiteInRows (60, 160, 6, 19), 40) << "title DELAY TONE";
    EXPECT_EQ (whiteInRows (0, 55, 6, 19), 0) << "the title is centred";

    // The column labels sit in rows 20 to 30, each within its own third of the 220 px width.
    for (const auto& [x0, x1, name] : { std::tuple { 0, 73, "HighPass" }, { 73, 146, "LowPass" }, { 146, 220, "Drive" } })
        EXPECT_GT (whiteInRows (x0, x1, 20, 30), 10) << name;
}

TEST_F (TapeAmp, TypedTextSetsTheParameterByTheKnobsTextRules)
{
    const struct
    {
        juce::Slider& knob;
        const char* text;
        const char* id;
        float expected;
    } cases[] {
        { box.hipassSlider, "1,2k", "HIPASS", 1200.0f }, { box.lowpassSlider, "2k", "LOWPASS", 2000.0f },
        { box.driveSlider, "6", "DRIVE", 6.0f },         { box.driveSlider, "05", "DRIVE", 0.5f },
        { box.driveSlider, "30", "DRIVE", 12.0f }, // clamped to the range
    };

    // A comma counts as a decimal point and "k" multiplies by 1000, so "1,2k" gives 1200. Drive
    // reads "05" as 0.5. Values out of range are clamped, so "30" gives the 12 dB maximum.
    for (const auto& c : cases)
    {
        // The value box must exist, since typeInto types through it.
        ASSERT_NE (PanelTest::valueBoxOf (c.knob), nullptr);
        PanelTest::typeInto (c.knob, c.text);
        EXPECT_NEAR (testing_helpers::plainValue (processor, c.id), c.expected, 1e-3f) << c.text;
    }

    EXPECT_EQ (box.hipassSlider.getTextFromValue (box.hipassSlider.getValue()), "1.2 kHz");
}

TEST_F (TapeAmp, EachKnobGestureIsOneUndoableStep)
{
    PanelTest::PeerMouse mouse (box);
    auto& undo = processor.undoManager;
    // Flushing and clearing first gives an empty undo history, so exactly two undos lead back to
    // the default drive.
    PanelTest::flushToUndoHistory (processor.apvts);
    undo.clearUndoHistory();

    const auto driveCentre = box.driveSlider.getBounds().getCentre().toFloat().translated (0.0f, -6.0f);
    mouse.drag (driveCentre, driveCentre.translated (0.0f, -60.0f));
    PanelTest::flushToUndoHistory (processor.apvts);
    const auto afterFirst = testing_helpers::plainValue (processor, "DRIVE");
    ASSERT_GT (afterFirst, 0.5f) << "dragging up turns drive up";

    mouse.drag (driveCentre, driveCentre.translated (0.0f, -40.0f));
    PanelTest::flushToUndoHistory (processor.apvts);
    ASSERT_GT (testing_helpers::plainValue (processor, "DRIVE"), afterFirst);

    // Undoing once returns to the value after the first drag. This shows that the second drag was
    // recorded as a single step.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (testing_helpers::plainValue (processor, "DRIVE"), afterFirst);
    EXPECT_DOUBLE_EQ (box.driveSlider.getValue(), (double) afterFirst) << "the knob follows the undo";

    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (testing_helpers::plainValue (processor, "DRIVE"), Parameters::defaultTapeDrive);
}

TEST_F (TapeAmp, KnobsFollowTheParameters)
{
    testing_helpers::setPlain (processor, "HIPASS", 400.0f);
    testing_helpers::setPlain (processor, "LOWPASS", 9000.0f);
    testing_helpers::setPlain (processor, "DRIVE", 3.0f);

    EXPECT_NEAR (box.hipassSlider.getValue(), 400.0, 1e-3);
    EXPECT_NEAR (box.lowpassSlider.getValue(), 9000.0, 1e-2);
    EXPECT_NEAR (box.driveSlider.getValue(), 3.0, 1e-4);
}

TEST_F (TapeAmp, AStateWithoutSomeParametersLeavesThoseKnobsUnbound)
{
    // This state holds only LOWPASS, so the box creates an attachment only for that knob and
    // leaves the other two null.
    PanelTest::PartialStateProcessor partial { "LOWPASS" };
    TapeAmpComponent partialBox (processor, partial.state);
    partialBox.setBounds (0, 0, 220, 90);

    EXPECT_EQ (partialBox.hipassAttachment, nullptr);
    EXPECT_EQ (partialBox.driveAttachment, nullptr);
    ASSERT_NE (partialBox.lowpassAttachment, nullptr);

    PanelTest::typeInto (partialBox.lowpassSlider, "500");
    EXPECT_FLOAT_EQ (partial.state.getRawParameterValue ("LOWPASS")->load(), 500.0f);

    // The unbound knobs move nothing anywhere.
    partialBox.driveSlider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (testing_helpers::plainValue (processor, "DRIVE"), Parameters::defaultTapeDrive);
}
