// What the feedback knob, the spacing carousel and the play-mode button do on their own.

#include "WidgetTestSupport.h"

#include <thread>

#include "Buttons.h"
#include "MessagePump.h"
#include "FeedbackKnob.h"
#include "PluginProcessor.h"
#include "SpacingCarousel.h"

class WidgetBehaviour : public WidgetTest::GuiFixture
{};

namespace
{
void setUpFeedbackKnob (DynamicSlider& knob, double value)
{
    knob.setRange (0.0, 120.0, 0.01);
    knob.setDoubleClickReturnValue (true, 100.0);
    knob.setValue (value, juce::dontSendNotification);
}

// Counts a slider's drag notifications (the gestures its attachment reports to the host)
// and the value changes that arrive outside one.
struct DragCounter : juce::Slider::Listener
{
    explicit DragCounter (juce::Slider& s) : slider (s) { slider.addListener (this); }
    ~DragCounter() override { slider.removeListener (this); }

    void sliderValueChanged (juce::Slider*) override { changesOutside += open == 0 ? 1 : 0; }
    void sliderDragStarted (juce::Slider*) override { ++open, ++starts; }
    void sliderDragEnded (juce::Slider*) override { --open; }

    juce::Slider& slider;
    int open = 0, starts = 0, changesOutside = 0;
};

using message_pump::pumpUntil;
} // namespace

TEST_F (WidgetBehaviour, FeedbackKnobTravelEndsAtTheSafeLimitWhileSafeIsOn)
{
    DynamicSlider knob;
    setUpFeedbackKnob (knob, 100.0);
    knob.updateSafeLimit (true, 0.8f);

    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (1.0), 80.0);
    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (0.5), 40.0);
    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (1.7), 80.0);
    EXPECT_DOUBLE_EQ (knob.valueToProportionOfLength (40.0), 0.5);
    EXPECT_DOUBLE_EQ (knob.valueToProportionOfLength (100.0), 1.0) << "above the limit: drawn at the end";

    // The double-click to the limit is a gesture, as the framework's own double-click is.
    DragCounter drags (knob);
    knob.mouseDoubleClick (WidgetTest::mouseEventFor (knob));
    EXPECT_DOUBLE_EQ (knob.getValue(), 80.0);
    EXPECT_EQ (drags.starts, 1);
    EXPECT_EQ (drags.open, 0);
    EXPECT_EQ (drags.changesOutside, 0);
}

TEST_F (WidgetBehaviour, FeedbackKnobUsesTheFullRangeWhileSafeIsOff)
{
    DynamicSlider knob;
    setUpFeedbackKnob (knob, 30.0);
    knob.updateSafeLimit (false, 0.8f);

    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (1.0), 120.0);
    EXPECT_DOUBLE_EQ (knob.valueToProportionOfLength (60.0), 0.5);
    EXPECT_FLOAT_EQ (knob.safeProportion, 0.8f / 1.1999999f);

    // The double-click still goes to the limit, even though the travel is not limited.
    knob.mouseDoubleClick (WidgetTest::mouseEventFor (knob));
    EXPECT_DOUBLE_EQ (knob.getValue(), 80.0);
}

TEST_F (WidgetBehaviour, FeedbackKnobDoubleClickReturnsToDefaultWithoutALimit)
{
    for (const auto safeOn : { true, false })
    {
        DynamicSlider knob;
        setUpFeedbackKnob (knob, 30.0);
        knob.updateSafeLimit (safeOn, 1.2f);
        EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (1.0), 120.0);
        EXPECT_FLOAT_EQ (knob.safeProportion, 1.0f);

        knob.mouseDoubleClick (WidgetTest::mouseEventFor (knob));
        EXPECT_DOUBLE_EQ (knob.getValue(), 100.0) << "SAFE " << safeOn;
    }
}

TEST_F (WidgetBehaviour, FeedbackKnobShowsUnsafeZoneAndRedPointerOnlyWhileSafeIsOff)
{
    DynamicSlider knob;
    setUpFeedbackKnob (knob, 72.0); // 0.6 of the travel
    knob.setSize (100, 100);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    const auto r = 100.0f * 0.5f * 0.85f - 0.75f;
    // Inside the pie, on the unsafe side (about four o'clock), and on the pointer.
    const juce::Point<float> unsafeSpot { 50.0f + 0.25f * r, 50.0f + 0.15f * r };
    const auto pointerAngle = juce::MathConstants<float>::pi * (1.2f + 0.6f * 1.6f);
    const juce::Point<float> pointerSpot { 50.0f + 0.8f * r * std::sin (pointerAngle),
                                           50.0f - 0.8f * r * std::cos (pointerAngle) };

    knob.updateSafeLimit (false, 0.6f); // proportion 0.5
    auto image = WidgetTest::render (knob);
    const auto unsafe = WidgetTest::pixelAt (image, unsafeSpot.x, unsafeSpot.y);
    EXPECT_GT (unsafe.getRed(), unsafe.getGreen() + 10) << "red pie";
    EXPECT_TRUE (WidgetTest::looksRed (WidgetTest::pixelAt (image, pointerSpot.x, pointerSpot.y))) << "red pointer";

    knob.updateSafeLimit (false, 1.2f); // proportion 1: all safe
    image = WidgetTest::render (knob);
    const auto safe = WidgetTest::pixelAt (image, unsafeSpot.x, unsafeSpot.y);
    EXPECT_GT (safe.getGreen(), safe.getRed() + 5) << "green pie";
    EXPECT_GT (WidgetTest::pixelAt (image, pointerSpot.x, pointerSpot.y).getGreen(), 150) << "white pointer";

    knob.updateSafeLimit (true, 0.6f);
    knob.setValue (60.0, juce::dontSendNotification); // the end of the limited travel
    image = WidgetTest::render (knob);
    const auto noPie = WidgetTest::pixelAt (image, unsafeSpot.x, unsafeSpot.y);
    EXPECT_LT (std::abs (noPie.getRed() - noPie.getBlue()), 12) << "no pie while SAFE is on";
}

TEST_F (WidgetBehaviour, CarouselSnapsToWholePatternsOnlyWhileDragging)
{
    SpacingCarouselSlider carousel;
    const std::tuple<double, juce::Slider::DragMode, double> cases[] {
        { 2.93, juce::Slider::absoluteDrag, 3.0 }, { 2.85, juce::Slider::absoluteDrag, 2.85 },
        { 3.09, juce::Slider::velocityDrag, 3.0 }, { 3.11, juce::Slider::velocityDrag, 3.11 },
        { 2.93, juce::Slider::notDragging, 2.93 },
    };

    for (const auto& [attempted, mode, expected] : cases)
        EXPECT_DOUBLE_EQ (carousel.snapValue (attempted, mode), expected) << attempted << " mode " << mode;
}

TEST_F (WidgetBehaviour, CarouselWheelStepsOnePatternPerNotch)
{
    const std::tuple<double, float, double> notches[] { { 3.0, 0.5f, 4.0 },  { 2.5, 0.5f, 3.0 }, { 3.0, -0.5f, 2.0 },
                                                        { 2.5, -0.5f, 2.0 }, { 9.0, 0.5f, 9.0 }, { 1.0, -0.5f, 1.0 } };

    for (const auto& [start, delta, expected] : notches)
    {
        SpacingCarouselSlider carousel;
        carousel.setRange (1.0, 9.0, 0.001);
        carousel.setValue (start, juce::dontSendNotification);
        carousel.mouseWheelMove (WidgetTest::mouseEventFor (carousel), WidgetTest::wheel (delta, false));
        EXPECT_DOUBLE_EQ (carousel.getValue(), expected) << start << " by " << delta;
    }
}

TEST_F (WidgetBehaviour, CarouselWheelMovesSmoothlyOnTrackpadsAndRightAfterThem)
{
    SpacingCarouselSlider carousel;
    carousel.setRange (1.0, 9.0, 0.001);
    carousel.setValue (3.0, juce::dontSendNotification);

    carousel.mouseWheelMove (WidgetTest::mouseEventFor (carousel), WidgetTest::wheel (0.1f, true));
    EXPECT_NEAR (carousel.getValue(), 3.25, 1.0e-6);

    // A notch within half a second of trackpad scrolling moves smoothly too.
    carousel.mouseWheelMove (WidgetTest::mouseEventFor (carousel), WidgetTest::wheel (0.2f, false));
    EXPECT_NEAR (carousel.getValue(), 3.75, 1.0e-6);

    // A tiny notched delta counts as smooth.
    carousel.mouseWheelMove (WidgetTest::mouseEventFor (carousel), WidgetTest::wheel (0.04f, false));
    EXPECT_NEAR (carousel.getValue(), 3.85, 1.0e-6);

    carousel.mouseWheelMove (WidgetTest::mouseEventFor (carousel), WidgetTest::wheel (0.0f, false));
    EXPECT_NEAR (carousel.getValue(), 3.85, 1.0e-6);
}

TEST_F (WidgetBehaviour, CarouselReadsDigitsAsOnePatternWithDecimals)
{
    SpacingCarouselSlider carousel;
    carousel.setRange (1.0, 9.0, 0.001);
    carousel.setValue (4.0, juce::dontSendNotification);

    const std::pair<const char*, double> cases[] { { "25", 2.5 },  { "125", 1.25 }, { "3", 3.0 },   { "2,5", 2.5 },
                                                   { "2.5", 2.5 }, { " 7 ", 7.0 },  { "abc", 0.0 }, { "nan", 4.0 } };
    for (const auto& [typed, expected] : cases)
        EXPECT_DOUBLE_EQ (carousel.getValueFromText (typed), expected) << typed;
}

//==============================================================================
class ModeButtonTest : public WidgetTest::GuiFixture
{
protected:
    VantrelleEchoAudioProcessor processor;
    float lastMidiDelayTimeMs = -1.0f;

    juce::AudioParameterChoice& mode()
    {
        return *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("OPMODE"));
    }

    float delayTime() { return processor.apvts.getRawParameterValue ("GDT")->load(); }
};

TEST_F (ModeButtonTest, ClicksCycleTheModesAndTheTextFollows)
{
    OperationModeButton button (processor.apvts, [this] { return lastMidiDelayTimeMs; });
    EXPECT_EQ (button.getButtonText(), "Mode");

    const std::pair<int, const char*> steps[] { { 1, "MIDI" }, { 2, "Instr." }, { 0, "Mode" }, { 1, "MIDI" } };

    for (const auto& [index, expectedText] : steps)
    {
        const juce::String text (expectedText);
        button.onClick();
        EXPECT_EQ (mode().getIndex(), index);
        EXPECT_TRUE (pumpUntil ([&] { return button.getButtonText() == text; }))
            << "still \"" << button.getButtonText() << "\", expected \"" << text << "\"";
    }
}

TEST_F (ModeButtonTest, LeavingInstrumentModeKeepsTheLastPlayedDelayTime)
{
    OperationModeButton button (processor.apvts, [this] { return lastMidiDelayTimeMs; });
    const auto initial = delayTime();

    button.onClick(); // Default to MIDI never touches the delay time
    lastMidiDelayTimeMs = 3.82f;
    EXPECT_FLOAT_EQ (delayTime(), initial);

    button.onClick(); // MIDI to MIDI Instr.
    EXPECT_FLOAT_EQ (delayTime(), initial);

    button.onClick(); // MIDI Instr. to Default after a note
    EXPECT_EQ (mode().getIndex(), 0);
    EXPECT_NEAR (delayTime(), 3.82f, 1.0e-4f);
}

TEST_F (ModeButtonTest, LeavingInstrumentModeBeforeAnyNoteLeavesTheDelayTime)
{
    OperationModeButton button (processor.apvts, [this] { return lastMidiDelayTimeMs; });
    mode() = 2;
    const auto initial = delayTime();

    button.onClick();
    EXPECT_EQ (mode().getIndex(), 0);
    EXPECT_FLOAT_EQ (delayTime(), initial);
}

TEST_F (ModeButtonTest, TextFollowsHostAutomationFromAnotherThreadLater)
{
    OperationModeButton button (processor.apvts, [this] { return lastMidiDelayTimeMs; });

    std::thread host ([this] { mode().setValueNotifyingHost (mode().convertTo0to1 (2.0f)); });
    host.join();

    // The listener only raised a flag: the text changes on the message thread.
    EXPECT_EQ (button.getButtonText(), "Mode");
    EXPECT_TRUE (pumpUntil ([&] { return button.getButtonText() == "Instr."; }));

    // The text shows the value at update time, not the one the listener was called with.
    // A placeholder text shows when the refresh has run.
    button.setButtonText ("?");
    button.parameterChanged ("OPMODE", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return button.getButtonText() != "?"; }));
    EXPECT_EQ (button.getButtonText(), "Instr.");

    // Other parameters raise nothing.
    button.setButtonText ("?");
    button.parameterChanged ("SAFE", 1.0f);
    mode() = 1;
    ASSERT_TRUE (pumpUntil ([&] { return button.getButtonText() != "?"; }));
    EXPECT_EQ (button.getButtonText(), "MIDI");
}

TEST_F (ModeButtonTest, ChangesAfterTheButtonIsGoneDoNothing)
{
    {
        OperationModeButton button (processor.apvts, [this] { return lastMidiDelayTimeMs; });
        mode() = 1; // raises the flag; the button goes before any timer tick
    }

    mode() = 2; // no listener left

    // Ticks of a timer of the same period that start after the change: the button's own
    // timer, had it outlived the button, would have run by then.
    int ticks = 0;
    struct Ticker : juce::Timer
    {
        int& count;
        explicit Ticker (int& c) : count (c) {}
        void timerCallback() override { ++count; }
    } ticker (ticks);
    ticker.startTimer (OperationModeButton::textRefreshIntervalMs);
    ASSERT_TRUE (pumpUntil ([&] { return ticks >= 3; }));
    EXPECT_EQ (mode().getIndex(), 2);
}
