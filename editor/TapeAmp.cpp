/*
 * Builds and draws the tone box: three rotary knobs for high-pass, low-pass and drive. Each knob
 * is bound to its parameter in the value tree state when the state holds that ID. The constructor
 * styles each knob through one helper and only then attaches it. resized lays the knobs out one
 * per third of the width. paint draws the box's striped and ringed background, outline and labels,
 * with the knobs on top as child components.
 */
#include "TapeAmp.h"

#include "LookAndFeels.h"
#include "MyFonts.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
// Every knob is 50 by 47 px, with its top 36 px down, below the title and column labels that paint
// draws at 6 and 20 px.
constexpr int knobWidth = 50, knobHeight = 47, knobTop = 36;
constexpr float cornerSize = 12.0f;

void setUpToneKnob (juce::Component& box, juce::Slider& slider, const juce::String& suffix, const juce::String& tooltip)
{
    slider.getProperties().set (SliderProperties::filter, true);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The text box below is as wide as the knob and 12 px tall, and it is editable because the
    // read-only argument is false.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 12);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setTextValueSuffix (suffix);
    slider.setTooltip (tooltip);
    box.addAndMakeVisible (slider);
}

// An attachment for the parameter, or none when the state does not hold that ID.
std::unique_ptr<EditorAttachments::SliderAttachment> attach (juce::AudioProcessorValueTreeState& state,
                                                             const juce::String& id, juce::Slider& slider)
{
    // A missing ID leaves the pointer empty and the knob unbound, rather than building an
    // attachment to a parameter the state lacks.
    if (state.getParameter (id) == nullptr)
        return nullptr;

    return std::make_unique<EditorAttachments::SliderAttachment> (state, id, slider);
}
} // namespace

TapeAmpComponent::TapeAmpComponent (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : audioProcessor (p), valueTreeState (state)
{
    setUpToneKnob (*this, hipassSlider, " Hz",
                   "High-Pass Filter applied inside the delay feedback loop. Filters input + feedback signals.");
    setUpToneKnob (*this, lowpassSlider, " Hz",
                   "Low-Pass Filter applied inside the delay feedback loop. Filters input + feedback signals.");
    setUpToneKnob (
        *this, driveSlider, " dB",
        "Pushes signal into soft-clipping with automatic gain compensation. High levels emulate tape compression.");

    hipassAttachment = attach (valueTreeState, Parameters::nameTapeHipass, hipassSlider);
    lowpassAttachment = attach (valueTreeState, Parameters::nameTapeLowpass, lowpassSlider);
    driveAttachment = attach (valueTreeState, Parameters::nameTapeDrive, driveSlider);
}

// Members are destroyed in reverse order of declaration, so the three attachments go before the
// sliders they drive.
TapeAmpComponent::~TapeAmpComponent() = default;

void TapeAmpComponent::resized()
{
    const auto third = (float) getWidth() / 3.0f;
    const auto half = third / 2.0f;
    // Centres a 50 px knob in each third. At a width of 240, third is 80 and the knobs start at
    // 15, 95 and 175.
    const auto columnX = [&] (int column) { return (int) (third * (float) column + half - 25.0f); };

    hipassSlider.setBounds (columnX (0), knobTop, knobWidth, knobHeight);
    lowpassSlider.setBounds (columnX (1), knobTop, knobWidth, knobHeight);
    driveSlider.setBounds (columnX (2), knobTop, knobWidth, knobHeight);
}

void TapeAmpComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> box { 0.0f, 0.0f, w, h };

    const juce::Colour base { 0xff1d567c };
    const auto light = base.darker (0.3f).interpolatedWith (juce::Colours::black, 0.2f);
    const auto dark = base.darker (0.6f).interpolatedWith (juce::Colours::black, 0.3f);

    // Slightly slanted horizontal stripes.
    juce::ColourGradient stripes (dark, 0.49f * w, 0.0f, dark, 0.51f * w, h, false);
    // The gradient's axis runs from 0.49w at the top to 0.51w at the bottom, almost vertical. Its
    // stops at 20, 40, 60 and 85 per cent of the way down therefore form bands across the box.
    stripes.addColour (0.2, light);
    stripes.addColour (0.4, dark);
    stripes.addColour (0.6, light);
    stripes.addColour (0.85, dark);
    g.setGradientFill (stripes);
    g.fillRoundedRectangle (box, cornerSize);

    // Faint rings spreading from the top-left corner.
    const auto sheen = base.brighter (0.6f).withAlpha (0.05f);
    const auto shadow = juce::Colours::black.withAlpha (0.1f);
    // A radial gradient centred just outside the top-left corner at (-15, -15), with its edge at
    // the bottom-right corner. Sheen and shadow stops alternating about every eighth of that
    // radius make the rings.
    juce::ColourGradient rings (sheen, -15.0f, -15.0f, sheen, w, h, true);
    rings.addColour (0.12, shadow);
    rings.addColour (0.25, sheen);
    rings.addColour (0.37, shadow);
    rings.addColour (0.5, sheen);
    rings.addColour (0.62, shadow);
    rings.addColour (0.75, sheen);
    rings.addColour (0.87, shadow);
    g.setGradientFill (rings);
    g.fillRoundedRectangle (box, cornerSize);

    g.setColour (juce::Colours::black);
    // Inset by 1 px so the 2 px stroke falls inside the bounds instead of being half clipped. jmax
    // keeps the size non-negative on a tiny box.
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), cornerSize, 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (myFonts::getFont ("Avenir Next", 12.0f, juce::Font::bold, 0.05f));
    g.drawText ("DELAY TONE", juce::Rectangle<float> (15.0f, 6.0f, juce::jmax (0.0f, w - 30.0f), 13.0f),
                juce::Justification::centred, true);

    const auto third = w / 3.0f;
    const auto cw = (int) third;
    g.setFont (myFonts::getFont ("Futura", 10.0f));
    g.drawText ("HighPass", 0, 20, cw, 10, juce::Justification::centred, true);
    g.drawText ("LowPass", cw, 20, cw, 10, juce::Justification::centred, true);
    // Starts at (int) (2 * third) rather than 2 * cw, so the last column keeps to the true third.
    // At a width of 251, third is 83.67 and cw is 83, so the column starts at 167 rather than 166.
    g.drawText ("Drive", (int) (2.0f * third), 20, cw, 10, juce::Justification::centred, true);
}
