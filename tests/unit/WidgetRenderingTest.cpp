// A few pixels of the rendered widgets, at design coordinates.

#include "WidgetTestSupport.h"

#include "Buttons.h"
#include "FeedbackKnob.h"
#include "LookAndFeels.h"
#include "Meters.h"
#include "PluginProcessor.h"

// Tests of this fixture run with a JUCE GUI initialiser alive, since they create, paint and click
// components.
class WidgetRendering : public WidgetTest::GuiFixture
{};

using WidgetTest::pixelAt;

namespace
{
// The knob is drawn into a 100 × 100 design box, and the dot tests render it at 4× so that a probe
// point lands inside a small dot.
constexpr float knobSize = 100.0f;
constexpr float scale = 4.0f;

// Centre of tick dot `index` of `count` on a knobSize knob, for a skew factor.
juce::Point<float> dotCentre (int index, int count, double skew)
{
    // The tick ring sits outside the arc radius r = 100 × 0.5 × 0.85 − 0.75 = 41.75, at 41.75 /
    // 0.85 − 0.75 ≈ 48.37 from the centre.
    const auto r = knobSize * 0.5f * 0.85f - 0.75f;
    const auto dotRadius = r / 0.85f - 0.75f;
    const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    // Dots spread over 1.6π starting at 1.2π, at proportion (index / (count − 1)) raised to skew;
    // index is cast first so the division is not integral. Index 5 of 11 at skew 1 gives 0.5 and
    // an angle of 2π, which is the top of the knob.
    const auto angle = start + (float) std::pow ((double) index / (count - 1), skew) * (end - start);
    // Angles run clockwise from twelve o'clock: x grows with sin and y shrinks with cos because
    // screen y points down. Index 5 of 11 lands at (50, ≈1.63), and index 0 at 1.2π lands at the
    // lower left, about (21.6, 89.1).
    return { knobSize * 0.5f + dotRadius * std::sin (angle), knobSize * 0.5f - dotRadius * std::cos (angle) };
}

bool hasDotAt (const juce::Image& image, juce::Point<float> p)
{
    // The design point is multiplied by 4 to find the image pixel, so callers must pass an image
    // rendered at that scale.
    const auto c = pixelAt (image, p.x, p.y, scale);
    // A dot counts only when the pixel is nearly opaque and light in every channel, so the
    // coloured arc or the grey rim cannot pass as a dot.
    return c.getAlpha() > 200 && c.getRed() > 180 && c.getGreen() > 180 && c.getBlue() > 180;
}

// The knob's value arc at twelve o'clock, where every full knob has its arc.
juce::Colour arcTop (juce::LookAndFeel& lookAndFeel, juce::Slider& slider)
{
    // This is rendered at scale 1 with slider position 1.0, so a value arc would cover the whole
    // sweep, top included.
    const auto image = WidgetTest::renderKnob (lookAndFeel, slider, (int) knobSize, (int) knobSize, 1.0f);
    const auto r = knobSize * 0.5f * 0.85f - 0.75f;
    // The probe sits three quarters of r above the centre: 50 − 0.75 × 41.75 ≈ 18.7, which
    // truncates to row 18 in column 50.
    return pixelAt (image, knobSize * 0.5f, knobSize * 0.5f - 0.75f * r);
}
} // namespace

TEST_F (WidgetRendering, KnobArcColourFollowsTheFirstStyleKey)
{
    struct Case
    {
        std::vector<const char*> keys;
        std::function<bool (juce::Colour)> looksRight;
        const char* expectation;
    };

    // This is true when the channel beats both other channels by more than 40; (channel + 1) % 3
    // and (channel + 2) % 3 pick out the other two.
    const auto dominant = [] (juce::Colour c, int channel) {
        const int v[] { c.getRed(), c.getGreen(), c.getBlue() };
        return v[channel] > v[(channel + 1) % 3] + 40 && v[channel] > v[(channel + 2) % 3] + 40;
    };

    // Keys are set as true flags on the slider's properties. The white and grey checks split at a
    // red of 170, so the unkeyed rim cannot pass as the volume arc. The two-key case sets both
    // keys and expects the reverb colour.
    const Case cases[] {
        { { "volume" },
          [] (juce::Colour c) { return c.getRed() > 170 && std::abs (c.getRed() - c.getBlue()) < 25; },
          "white" },
        { { "reverb" }, [&] (juce::Colour c) { return dominant (c, 1); }, "green" },
        { { "time" }, [&] (juce::Colour c) { return dominant (c, 0); }, "red-orange" },
        { { "filter" }, [&] (juce::Colour c) { return dominant (c, 2); }, "blue" },
        { { "timeSpace", "reverb" }, [&] (juce::Colour c) { return dominant (c, 1); }, "green: reverb is tested first" },
        { {}, [] (juce::Colour c) { return std::abs (c.getRed() - c.getBlue()) < 25 && c.getRed() < 170; }, "rim grey" },
    };

    MyLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectation);
        // A fresh slider for each case keeps the keys of earlier cases from carrying over.
        juce::Slider slider;
        for (const auto* key : c.keys)
            slider.getProperties().set (key, true);

        const auto colour = arcTop (lookAndFeel, slider);
        // On failure the sampled colour is printed to show how far it missed.
        EXPECT_TRUE (c.looksRight (colour)) << colour.toDisplayString (true);
    }
}

TEST_F (WidgetRendering, KnobDotCountFollowsTheStyleKey)
{
    struct Case
    {
        std::vector<const char*> keys;
        int dots;
    };

    // The two-key cases check which key decides the count when both are set: time wins over
    // timeSpace, and timeModWave wins over timeSpace.
    const Case cases[] { { {}, 11 },
                         { { "volume" }, 11 },
                         { { "time" }, 12 },
                         { { "timeSpace" }, 9 },
                         { { "timeModWave" }, 5 },
                         { { "time", "timeSpace" }, 12 },
                         { { "timeSpace", "timeModWave" }, 5 } };

    MyLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dots);
        juce::Slider slider;
        for (const auto* key : c.keys)
            slider.getProperties().set (key, true);

        // The knob is drawn at half position and 4× scale so that hasDotAt can find the small
        // dots.
        const auto image = WidgetTest::renderKnob (lookAndFeel, slider, (int) knobSize, (int) knobSize, 0.5f, scale);

        // Every expected dot is looked for at its unskewed position, since this slider keeps
        // JUCE's default skew of 1.
        for (int i = 0; i < c.dots; ++i)
            EXPECT_TRUE (hasDotAt (image, dotCentre (i, c.dots, 1.0))) << "dot " << i;

        // A neighbouring count's middle dots would sit where this one has none.
        const auto other = c.dots == 12 ? 11 : c.dots + 1;
        // For example, 11 dots probes the 12-dot middle index 6 at proportion 6/11 ≈ 0.545, which
        // lies between this set's dots at 0.5 and 0.6. 12 dots probes index 5 of 11 at 0.5, which
        // lies between 5/11 and 6/11.
        EXPECT_FALSE (hasDotAt (image, dotCentre (other / 2, other, 1.0)));
    }
}

TEST_F (WidgetRendering, KnobDotsMarkEqualValueStepsOfASkewedRange)
{
    MyLookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setRange (0.0, 60.0, 0.01);
    // A skew of 0.3 crowds equal value steps toward the start of the sweep. Under JUCE's mapping a
    // value v sits at proportion (v / 60)^0.3, and dotCentre mirrors this with skew 0.3.
    slider.setSkewFactor (0.3);

    const auto image = WidgetTest::renderKnob (lookAndFeel, slider, (int) knobSize, (int) knobSize, 0.0f, scale);

    // Steps of 6 land at proportions (i / 10)^0.3: i = 1 gives about 0.50 and i = 2 about 0.62,
    // far from the unskewed 0.1 and 0.2.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE (hasDotAt (image, dotCentre (i, 11, 0.3))) << "dot " << i;

    // Where an unskewed knob has its second and third dots there is none.
    EXPECT_FALSE (hasDotAt (image, dotCentre (1, 11, 1.0)));
    EXPECT_FALSE (hasDotAt (image, dotCentre (2, 11, 1.0)));
}

TEST_F (WidgetRendering, ValueBoxFontIsSmallerBelowFortyPixelsAndCopiesTextColour)
{
    MyLookAndFeel lookAndFeel;
    DynamicFeedbackLookAndFeel feedbackLookAndFeel;

    // Widths 39, 40 and 75 bracket the forty-pixel threshold, each paired with the font height the
    // box is expected to get.
    for (const auto& [width, height] : { std::pair { 39, 9.0f }, std::pair { 40, 10.0f }, std::pair { 75, 10.0f } })
    {
        SCOPED_TRACE (width);
        juce::Slider slider;
        // The size is set before the box is created, and the expected heights change only with the
        // width.
        slider.setSize (width, width);
        // Transparent black is an unusual text colour, so finding it on the box shows that it came
        // from the slider and not from a default.
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);

        // createSliderTextBox hands back a new Label that the caller owns, hence the unique_ptr.
        std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), height);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0));

        std::unique_ptr<juce::Label> feedbackBox (feedbackLookAndFeel.createSliderTextBox (slider));
        // The feedback look-and-feel is expected to keep a height of 10 at every width while still
        // copying the colour.
        EXPECT_FLOAT_EQ (feedbackBox->getFont().getHeight(), 10.0f);
        EXPECT_EQ (feedbackBox->findColour (juce::Label::textColourId), juce::Colours::transparentBlack);
    }
}

TEST_F (WidgetRendering, MeterBarAndClipMark)
{
    // This is the colour of empty meter space, and exact equality means nothing at all was drawn
    // over that pixel.
    const juce::Colour background { 0xff121212 };
    Meter meter;
    meter.setSize (10, 100);

    meter.level = 1.0f;
    auto image = WidgetTest::render (meter);
    // At level 1.0 a red clip mark is expected near the top, at row 3 of the 100-pixel height.
    EXPECT_TRUE (WidgetTest::looksRed (pixelAt (image, 5, 3))) << "clip mark";

    meter.level = 0.5f; // about -6 dB: a bar of 0.9 of the height, no clip mark
    image = WidgetTest::render (meter);
    // A bar of 0.9 × 100 puts the bar's top at row 10, so rows 3 and 9 stay background and row 13
    // is inside the bar.
    EXPECT_EQ (pixelAt (image, 5, 3), background);
    EXPECT_EQ (pixelAt (image, 5, 9), background);
    EXPECT_NE (pixelAt (image, 5, 13), background);
    const auto bottom = pixelAt (image, 5, 96);
    EXPECT_GT (bottom.getGreen(), bottom.getRed() + 40) << "green at the bottom";

    // 0.0005 is about −66 dB; that level, zero and a negative level must each leave even the
    // bottom row empty.
    for (const auto silent : { 0.0005f, 0.0f, -1.0f })
    {
        meter.level = silent;
        image = WidgetTest::render (meter);
        EXPECT_EQ (pixelAt (image, 5, 96), background) << silent;
    }
}

TEST_F (WidgetRendering, CompressionMeterShowsWetLevelAfterReductionAndReduction)
{
    // Column 6 is the middle of the 10-pixel inner area inside the 1-pixel border.
    const juce::Colour background { 0xff121212 }, blue { 0xff00d1ff };
    CompressionMeter meter;
    meter.setSize (12, 102); // inner area 10 x 100

    // +6 dB wet, -6 dB reduction: full green bar, clip mark under a blue bar of 10 px, white seam.
    meter.wetLevel = 2.0f;
    meter.gainReductionLevel = 0.5f;
    auto image = WidgetTest::render (meter);
    // Row 6 lies inside the 10-pixel reduction bar that hangs from the top, row 11 is the seam
    // where that bar meets the green bar, and row 16 is in the green.
    EXPECT_EQ (pixelAt (image, 6, 6), blue);
    const auto seam = pixelAt (image, 6, 11);
    EXPECT_GT (seam.getRed(), 200);
    EXPECT_GT (seam.getGreen(), 200);
    EXPECT_NE (pixelAt (image, 6, 16), background);

    // -6 dB wet: the green bar reaches 0.8 of the height and does not meet the blue one.
    meter.wetLevel = 0.5f;
    image = WidgetTest::render (meter);
    EXPECT_EQ (pixelAt (image, 6, 6), blue);
    // 0.8 of the inner 100 pixels puts the green top near row 21, so rows 12 and 19 sit in the gap
    // below the blue bar and row 24 is in the green.
    EXPECT_EQ (pixelAt (image, 6, 12), background);
    EXPECT_EQ (pixelAt (image, 6, 19), background);
    EXPECT_NE (pixelAt (image, 6, 24), background);

    meter.gainReductionLevel = 0.0f;
    image = WidgetTest::render (meter);
    EXPECT_EQ (pixelAt (image, 6, 6), background) << "no reduction, no blue";

    // 0.9995 leaves a gain of 0.0005, and the blue bar is then expected to reach row 95, near the
    // bottom of the inner area.
    meter.gainReductionLevel = 0.9995f;
    image = WidgetTest::render (meter);
    EXPECT_EQ (pixelAt (image, 6, 95), blue) << "full reduction fills the bar";
}

TEST (GainReductionText, DecibelsOfAReduction)
{
    // The expected values fit 20 × log10(1 − reduction): 0.5 gives −6.0206 and 0.0116 gives 20 ×
    // log10(0.9884) ≈ −0.1013. A result of −0.04 dB reads as 0, results are floored at −60, and a
    // negative reduction gives 0.
    const std::pair<float, float> cases[] { { 0.0f, 0.0f },                             // none
                                            { 0.005f, 0.0f },                           // -0.04 dB shows as none
                                            { 0.0116f, -0.1013f },                      // -0.1 dB
                                            { 0.5f, -6.0206f },    { 0.9995f, -60.0f }, // gain below 0.001
                                            { -0.5f, 0.0f } };                          // a gain above 1
    for (const auto& [reduction, db] : cases)
        EXPECT_NEAR (GainReductionLabel::reductionDb (reduction), db, 1.0e-3) << reduction;
}

TEST_F (WidgetRendering, LedStaysDarkWithoutModulationDepth)
{
    VantrelleEchoAudioProcessor processor;
    // led.lfoSource points at this atomic. It is declared before led, so it is destroyed after led
    // and the pointer stays valid for the LED's whole life.
    juce::Atomic<float> lfo { 1.0f };
    LED led (processor.apvts);
    led.setSize (12, 12);
    led.lfoSource = &lfo;

    // The timer's ticks, driven here: enough of them for the smoothed LFO to settle.
    led.stopTimer();
    const auto tick = [&led] {
        for (int i = 0; i < 40; ++i)
            led.timerCallback();
    };

    tick();
    // With the processor's default depth the LED is expected to be fully dark, and that render is
    // kept as the reference for off.
    EXPECT_EQ (led.brightness, 0.0f);
    const auto dark = pixelAt (WidgetTest::render (led), 6, 6);

    // setValueNotifyingHost takes a normalised value, so 10 is first converted through the
    // parameter's own range.
    processor.apvts.getParameter ("DMD")->setValueNotifyingHost (
        processor.apvts.getParameter ("DMD")->convertTo0to1 (10.0f));
    tick();
    EXPECT_GT (led.brightness, 0.5f);
    const auto lit = pixelAt (WidgetTest::render (led), 6, 6);
    // The lit centre pixel must be clearly brighter, by 0.3 on JUCE's 0-to-1 brightness scale.
    EXPECT_GT (lit.getBrightness(), dark.getBrightness() + 0.3f);

    // A click at the centre toggles isOn: the first click turns it off and the render returns to
    // the dark reference, and the second turns it back on.
    led.mouseDown (WidgetTest::mouseEventFor (led, { 6.0f, 6.0f }));
    EXPECT_FALSE (led.isOn);
    EXPECT_EQ (pixelAt (WidgetTest::render (led), 6, 6), dark) << "switched off by a click";
    led.mouseDown (WidgetTest::mouseEventFor (led, { 6.0f, 6.0f }));
    EXPECT_TRUE (led.isOn);
}

TEST_F (WidgetRendering, LedTakesClicksInsideItsCircleOnly)
{
    VantrelleEchoAudioProcessor processor;
    LED led (processor.apvts);
    led.setSize (12, 12);
    // In a 12 × 12 box the circle is centred at (6, 6). The point (6, 0) on its top edge counts as
    // in, while the corners (0, 0) and (11, 11) fall outside.
    EXPECT_TRUE (led.hitTest (6, 6));
    EXPECT_TRUE (led.hitTest (6, 0));
    EXPECT_FALSE (led.hitTest (0, 0));
    EXPECT_FALSE (led.hitTest (11, 11));
}

TEST (LedTooltip, ShowsModulationOffsetAndPitchShift)
{
    // With the third argument 10 and the fourth 500, an LFO of 1 shows +10 ms and an LFO of 0
    // shows −10 ms. The semitone figures match 12 × log2(500 / 510) ≈ −0.34 and 12 × log2(500 /
    // 490) ≈ +0.35. A third argument of 0 leaves the base text unchanged.
    EXPECT_TRUE (
        LED::liveTooltip ("Base.", 1.0f, 10.0f, 500.0f).endsWith ("Current Depth: (+10.00 ms), Vibrato: ( -00.34 st)."));
    EXPECT_TRUE (
        LED::liveTooltip ("Base.", 0.0f, 10.0f, 500.0f).endsWith ("Current Depth: ( -10.00 ms), Vibrato: (+00.35 st)."));
    EXPECT_EQ (LED::liveTooltip ("Base.", 1.0f, 0.0f, 500.0f), "Base.");
    // Depth 2 maps to a brightness of 0.6, and depth 60 reaches the full 1.0.
    EXPECT_FLOAT_EQ (LED::depthToBrightness (2.0f), 0.6f);
    EXPECT_FLOAT_EQ (LED::depthToBrightness (60.0f), 1.0f);
}

TEST_F (WidgetRendering, PressedThemedButtonDrawsTheAccentWhateverItsState)
{
    const auto& kill = ButtonThemes::kill;
    CustomButton button ("kill", "Kill", kill);
    button.setSize (44, 20);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        button.setState (juce::Button::buttonNormal);
        // At rest the pixel at (4, 4) must be exactly the theme's off or on background.
        const auto resting = pixelAt (WidgetTest::render (button), 4, 4);
        EXPECT_EQ (resting, on ? kill.backgroundOn : kill.backgroundOff);

        button.setState (juce::Button::buttonDown);
        const auto pressed = pixelAt (WidgetTest::render (button), 4, 4);
        // When pressed, the pixel is expected to be the accent at about 70% alpha in both toggle
        // states. Alpha is set back to 1 before comparing red and green, within 3 steps to allow
        // for blending.
        EXPECT_NEAR (pressed.getFloatAlpha(), 0.7f, 0.02f);
        EXPECT_NEAR (pressed.withAlpha (1.0f).getRed(), kill.accent.getRed(), 3);
        EXPECT_NEAR (pressed.withAlpha (1.0f).getGreen(), kill.accent.getGreen(), 3);
    }
}

TEST_F (WidgetRendering, LightButtonLeavesItsIconBlack)
{
    LightButton button;
    button.setSize (26, 26);
    // The test stops here if the button has no icon, since the loop dereferences it.
    ASSERT_NE (button.icon, nullptr);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = WidgetTest::render (button);
        // (13, 10) lies near the centre of the 26 × 26 button, and it must differ from the colour
        // given for each state, so something was drawn over the fill.
        const auto bulb = pixelAt (image, 13, 10);
        EXPECT_NE (bulb, juce::Colour (on ? 0xff262215 : 0xff18181b)) << "the icon is drawn";
        // replaceColour reports whether it found the colour. Swapping black for black therefore
        // checks that painting left exact black in the icon without changing anything.
        EXPECT_TRUE (button.icon->replaceColour (juce::Colours::black, juce::Colours::black));
    }
}

TEST (ModeButtonLook, AccentFollowsTheModeText)
{
    // These expectations show that "Instr." gives magenta even when "MIDI" is also in the text,
    // that "MIDI" alone gives cyan, and that other text gives a grey.
    EXPECT_EQ (ModeButtonLookAndFeel::accentFor ("MIDI Instr."), juce::Colours::magenta);
    EXPECT_EQ (ModeButtonLookAndFeel::accentFor ("Instr."), juce::Colours::magenta);
    EXPECT_EQ (ModeButtonLookAndFeel::accentFor ("MIDI"), juce::Colours::cyan);
    EXPECT_EQ (ModeButtonLookAndFeel::accentFor ("Mode"), juce::Colour (0xff888888));
}
