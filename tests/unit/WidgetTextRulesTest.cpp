// Value texts and typed-text parsing of the knobs, as tables of cases.

#include "WidgetTestSupport.h"

#include "FeedbackKnob.h"
#include "PluginProcessor.h"
#include "SpacingCarousel.h"
#include "ValueSliders.h"

namespace
{
// This is one expected display text for a value.
struct TextCase
{
    double value;
    const char* expected;
};

// This is one typed string and the value it must parse to.
struct ParseCase
{
    const char* typed;
    double expected;
};

// This checks getTextFromValue for each case, and SCOPED_TRACE puts the value into any failure
// message.
template <typename SliderType>
void expectTexts (SliderType& slider, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (slider.getTextFromValue (c.value), juce::String (c.expected));
    }
}

// Parsed values are compared within 5e-4 by default, which is fine enough for the four-decimal
// millisecond figures in the delay cases.
template <typename SliderType>
void expectParses (SliderType& slider, std::initializer_list<ParseCase> cases, double tolerance = 5.0e-4)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_NEAR (slider.getValueFromText (c.typed), c.expected, tolerance);
    }
}

// Sliders are components: they want a message manager.
class TextRules : public WidgetTest::GuiFixture
{};

// The range is set before the value because setValue clamps to the current range; under JUCE's
// default 0 to 10, a current value of 500 would become 10. Several cases expect this current value
// back from unreadable text.
template <typename SliderType>
void setUp (SliderType& slider, double min, double max, double interval, const char* suffix, double current)
{
    slider.setRange (min, max, interval);
    slider.setTextValueSuffix (suffix);
    slider.setValue (current, juce::dontSendNotification);
}
} // namespace

TEST_F (TextRules, CustomSlider_DecimalsFollowMagnitudeAndInterval)
{
    CustomSlider whole;
    // An interval of 1 gives whole numbers with the suffix appended.
    setUp (whole, 0.0, 360.0, 1.0, " %", 0.0);
    expectTexts (whole, { { 45.0, "45 %" }, { 180.0, "180 %" }, { 5.0, "5 %" } });

    CustomSlider tenths;
    setUp (tenths, -2000000.0, 2000000.0, 0.1, "", 0.0);
    // At an interval of 0.1 one decimal is shown, even for whole numbers such as −45. A magnitude
    // as large as 1234567 switches to exponent form.
    expectTexts (tenths, { { 55.56, "55.6" },
                           { 5.5, "5.5" },
                           { 123.4, "123.4" },
                           { -123.4, "-123.4" },
                           { 1234567.0, "1.23457e+06" },
                           { -45.0, "-45.0" } });
}

TEST_F (TextRules, CustomSlider_LeadingZeroReadsAsDecimals)
{
    CustomSlider slider;
    setUp (slider, -100.0, 100.0, 0.01, "", 7.0);
    // A leading zero followed by digits reads as "0.": "05" is 0.5 and "025" is 0.25, also after a
    // minus sign. Surrounding spaces and a suffix are ignored.
    expectParses (slider, { { "05", 0.5 },
                            { "025", 0.25 },
                            { "-05", -0.5 },
                            { "0.5", 0.5 },
                            { "0", 0.0 },
                            { " 12 ", 12.0 },
                            { "05 %", 0.5 },
                            { "abc", 7.0 }, // no digit: the current value
                            { "", 7.0 } });
}

TEST_F (TextRules, GainSlider_BottomOfRangeIsMinusInf)
{
    GainSlider slider;
    setUp (slider, -60.0, 18.0, 0.1, " dB", -6.0);
    // Any value at or below the −60 minimum shows as "-inf dB", while −59.9 still shows as a
    // number.
    expectTexts (
        slider,
        { { -60.0, "-inf dB" }, { -75.0, "-inf dB" }, { -59.9, "-59.9 dB" }, { -5.0, "-5.0 dB" }, { 12.34, "12.3 dB" } });
    // Any text with "inf" in any case parses to the −60 floor, and text without a number keeps the
    // current −6.
    expectParses (slider, { { "-INF", -60.0 },
                            { "inf", -60.0 },
                            { " -Inf dB", -60.0 },
                            { "-12", -12.0 },
                            { "-05", -0.5 },
                            { "loud", -6.0 } });
}

TEST_F (TextRules, HertzSlider_BandsAndKiloParsing)
{
    HertzSlider slider;
    setUp (slider, 20.0, 20000.0, 0.1, " Hz", 440.0);
    // Below 10 Hz two decimals are shown, so 9.999 rounds to "10.00 Hz". 45 gets one decimal and
    // 400 none. 999.6 is still under 1000, so it rounds to "1000 Hz" and not to kHz.
    expectTexts (slider, { { 2.5, "2.50 Hz" },
                           { 9.999, "10.00 Hz" },
                           { 45.0, "45.0 Hz" },
                           { 400.0, "400 Hz" },
                           { 999.6, "1000 Hz" },
                           { 1000.0, "1.0 kHz" },
                           { 4500.0, "4.5 kHz" } });
    // "k" multiplies by 1000 and a comma acts as a decimal point, so "1,2k" is 1200.
    expectParses (slider, { { "2k", 2000.0 },
                            { "1,2k", 1200.0 },
                            { "1,5k", 1500.0 },
                            { "1.5 kHz", 1500.0 },
                            { "440 Hz", 440.0 },
                            { "05", 0.5 },
                            { "k", 0.0 }, // no number: 0, the framework clamps it
                            { "hello", 0.0 } });
}

TEST_F (TextRules, DelayTimeSlider_NotesSecondsAndMilliseconds)
{
    DelayTimeSlider slider;
    setUp (slider, 1.0, 20000.0, 0.01, " ms", 500.0);
    // Under 1000 ms one decimal is shown, and from 1000 ms seconds with two decimals. Near a
    // note's period the note name comes first: A3 is MIDI 69 with middle C as octave 3, at 440 Hz,
    // giving 1000 / 440 ≈ 2.2727 ms.
    expectTexts (slider, { { 500.0, "500.0 ms" },
                           { 1500.0, "1.50 s" },
                           { 1000.0, "1.00 s" },
                           { 2.2727, "A3 (2.3 ms)" },
                           { 1.0, "B4 (1.0 ms)" }, // B4 is 1.012 ms, within the tolerance
                           { 10.0, "10.0 ms" },    // G1 is 0.2 ms away
                           { 61.1561, "C-1 (61.2 ms)" },
                           { 0.0, "0.0 ms" },
                           { -3.0, "-3.0 ms" } });

    // Every note from MIDI 12 to 23 shows its name at its own period.
    for (int note = 12; note <= 23; ++note)
    {
        // This is the period in ms at 440 Hz tuning; for MIDI 12 it is 1000 / 16.35 ≈ 61.16.
        const auto periodMs = 1000.0 / juce::MidiMessage::getMidiNoteInHertz (note, 440.0);
        const auto text = slider.getTextFromValue (periodMs);
        SCOPED_TRACE (text);
        // The name uses sharps, the octave and middle C as octave 3, which is the naming the
        // expected texts follow.
        EXPECT_TRUE (text.startsWith (juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " ("));
        EXPECT_TRUE (text.endsWith (" ms)"));
    }
}

TEST_F (TextRules, DelayTimeSlider_ExpressionsOfTimesTemposAndNotes)
{
    DelayTimeSlider slider;
    setUp (slider, 1.0, 20000.0, 0.01, " ms", 500.0);
    // A BPM value gives one beat: 60000 / 120 = 500 and 60000 / 128 = 468.75. "*" and "/" scale
    // the head, or the current 500 when no head is given. A note gives its period, and "db3"
    // equals "c#3". Results clamp to the range 1 to 20000.
    expectParses (
        slider,
        { { "120 BPM", 500.0 },    { "bpm120", 500.0 }, { "bpm128", 468.75 }, { "120bpm/2", 250.0 },
          { "120bpm*1.5", 750.0 }, { "250ms", 250.0 },  { "1.5s", 1500.0 },   { "2s/4", 500.0 },
          { "*1.33", 665.0 },      { "/2", 250.0 },     { "C#2", 7.2155 },    { "c#3", 3.6077 }, // C#3, not C3 (3.8223)
          { "db3", 3.6077 },       { "Eb3", 3.2141 },   { "a3", 2.2727 },     { "c-1", 61.1561 },
          { "c-2", 122.3122 },     { "cb3", 30.5781 }, // "c" with the rest "b3": octave 0
          { "a3*2", 4.5455 },      { "abc", 1.0 },     // 0, clamped to the minimum
          { "e#3", 1.0 },                              // not a note: the head reads as 0
          { "*0", 500.0 },                             // a zero term is skipped
          { "/0", 500.0 },         { "/0bpm", 500.0 },  { "", 500.0 },        { "   ", 500.0 },
          { "20001", 20000.0 },    { "0.2", 1.0 } });
}

TEST (DelayTimeSliderText, NoteNamesWithoutOctaveAreNotNotes)
{
    // Each must return −1: names without an octave, sharps of notes that have none, the letter "h"
    // and the empty string.
    for (const auto* name : { "c", "a#", "e#3", "b#2", "h3", "" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (DelayTimeSlider::noteNameToDelayMs (name), -1.0);
    }
}

// Typed text that reads as NaN or infinity must not reach the value, whatever the control.
TEST_F (TextRules, TypedNonFinite_KeepsTheCurrentValueInEveryTextPath)
{
    CustomSlider custom;
    GainSlider gain;
    HertzSlider hertz;
    DelayTimeSlider delayTime;
    DynamicSlider feedback;
    SpacingCarouselSlider spacing;

    // Each control's current value sits inside its range, so a kept value can be told apart from a
    // parsed one.
    setUp (custom, 0.0, 100.0, 0.1, " %", 42.0);
    setUp (gain, -60.0, 18.0, 0.1, " dB", -6.0);
    setUp (hertz, 20.0, 20000.0, 0.1, " Hz", 440.0);
    setUp (delayTime, 1.0, 20000.0, 0.01, " ms", 500.0);
    setUp (feedback, 0.0, 120.0, 0.01, " %", 80.0);
    setUp (spacing, 1.0, 9.0, 0.001, "", 3.0);

    // The feedback knob reads the parameter's own text, as its attachment sets it up.
    feedback.valueFromTextFunction = [] (const juce::String& text) { return (double) text.getFloatValue(); };

    const std::pair<juce::Slider*, const char*> controls[] { { &custom, "custom" },     { &gain, "gain" },
                                                             { &hertz, "hertz" },       { &delayTime, "delay time" },
                                                             { &feedback, "feedback" }, { &spacing, "spacing" } };

    for (const auto& [slider, name] : controls)
    {
        // "1e309" is beyond the largest double, about 1.8e308, so it reads as infinity;
        // "1e309/1e309" is then infinity over infinity, which is NaN.
        for (const auto* typed : { "nan", "nan1", "NaN5", "1e309", "-1e309", "1e309/1e309", "inf9" })
        {
            SCOPED_TRACE (juce::String (name) + ": " + typed);
            const auto parsed = slider->getValueFromText (typed);
            // This is an ASSERT so that a non-finite result ends the case before the comparison.
            ASSERT_TRUE (std::isfinite (parsed));

            // The gain knob reads anything with "inf" as its -inf floor; everything else keeps its value.
            if (! (slider == &gain && juce::String (typed).containsIgnoreCase ("inf")))
            {
                EXPECT_EQ (parsed, slider->getValue());
            }
        }
    }
}

// The same through a real text box bound to the parameter: nothing non-finite reaches the
// parameter or the saved state.
TEST_F (TextRules, NonFiniteText_NeverReachesParameterOrSavedState)
{
    // The processor supplies the real parameter tree that the sliders bind to.
    VantrelleEchoAudioProcessor processor;
    auto& state = processor.apvts;

    CustomSlider reverbMix;
    HertzSlider reverbHighpass;
    DelayTimeSlider delayTime;
    DynamicSlider feedback;
    GainSlider inGain;

    const std::pair<juce::Slider*, const char*> bindings[] {
        { &reverbMix, "RDW" }, { &reverbHighpass, "RHP" }, { &delayTime, "GDT" }, { &feedback, "GFBL" }, { &inGain, "IG" }
    };
    // The attachments are declared after the processor and the sliders, so they are destroyed
    // first, while everything they refer to is still alive.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;

    for (const auto& [slider, id] : bindings)
    {
        // Setting a text box style makes the slider create its Label, which is then its first
        // child.
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
        attachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, *slider));
    }

    for (const auto& [slider, id] : bindings)
    {
        auto* textBox = dynamic_cast<juce::Label*> (slider->getChildComponent (0));
        ASSERT_NE (textBox, nullptr);
        // This is the parameter's value before typing, and every rejected entry must leave it
        // exactly as it was.
        const auto before = state.getRawParameterValue (id)->load();

        for (const auto* typed : { "nan", "nan1", "1e309", "1e309/1e309" })
        {
            SCOPED_TRACE (juce::String (id) + ": " + typed);
            // Synchronous notification makes the slider handle the text before setText returns, so
            // the check below sees its effect.
            textBox->setText (typed, juce::sendNotificationSync);
            EXPECT_EQ (state.getRawParameterValue (id)->load(), before);
        }
    }

    // The whole saved state is checked as text for any "nan" or "inf".
    const auto saved = state.copyState().toXmlString();
    EXPECT_FALSE (saved.containsIgnoreCase ("nan"));
    EXPECT_FALSE (saved.containsIgnoreCase ("inf"));

    // The text box is live: a readable value does get through.
    auto* mixBox = dynamic_cast<juce::Label*> (reverbMix.getChildComponent (0));
    // A readable entry must reach the parameter, which shows that the text box was connected all
    // along.
    mixBox->setText ("55", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("RDW")->load(), 55.0f);
}
