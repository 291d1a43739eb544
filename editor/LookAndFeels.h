#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Names of the plain slider properties through which the panels tell the painters how a
// slider is to look. A style key is set to true on the slider.
namespace SliderProperties
{
inline const juce::Identifier volume { "volume" };
inline const juce::Identifier reverb { "reverb" };
inline const juce::Identifier time { "time" };
inline const juce::Identifier timeSpace { "timeSpace" };
inline const juce::Identifier timeMod { "timeMod" };
inline const juce::Identifier timeModWave { "timeModWave" };
inline const juce::Identifier feedback { "feedback" };
inline const juce::Identifier echoVolume { "echo volume" };
inline const juce::Identifier filter { "filter" };

// The knob's value text is hidden unless dragged or the global light is on.
inline const juce::Identifier isDynamicTextBox { "isDynamicTextBox" };
// While true, the value text stays visible after a drag.
inline const juce::Identifier isGlobalLightOn { "isGlobalLightOn" };
} // namespace SliderProperties

// Pieces of the rotary knob drawing shared by the editor's two knob painters.
namespace KnobPainter
{
struct Geometry
{
    float radius = 0.0f, centreX = 0.0f, centreY = 0.0f;
    juce::Rectangle<float> box;
    float angle = 0.0f;
};

Geometry makeGeometry (int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                       float rotaryEndAngle);

// Dark body and rim; leaves the rim gradient as the current fill.
void drawBodyAndRim (juce::Graphics&, const Geometry&);

// The value arc from the start angle to the current angle, stroked with a gradient from
// arcStartColour (or, with none, the fill left in force) and then with the highlight.
void drawValueArc (juce::Graphics&, const Geometry&, float rotaryStartAngle, std::optional<juce::Colour> arcStartColour);

// The pointer from the rim halfway to the centre, in a vertical gradient of the colour.
void drawPointer (juce::Graphics&, const Geometry&, juce::Colour colour);

// numTicks dots at equal steps of the value (so skewed sliders get skewed dots).
void drawTickDots (juce::Graphics&, const Geometry&, int numTicks, double skew, float rotaryStartAngle,
                   float rotaryEndAngle);

// Label for a slider's value box: centred, default plain typeface, text colour copied
// from the slider, no outline while editing.
juce::Label* createValueBox (juce::Slider&, float fontHeight);
} // namespace KnobPainter

// Painter of the editor's knobs, of the tap-spacing strip and of the knobs' value boxes.
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MyLookAndFeel();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The arc's start colour for the slider's style key, none without a key.
    static std::optional<juce::Colour> arcColourFor (const juce::Slider&);
    // How many tick dots the slider's style key asks for.
    int tickCountFor (const juce::Slider&) const;

    int defaultTickCount = 11;

private:
    void drawSpacingStrip (juce::Graphics&, int x, int y, int width, int height, float sliderPos);
};

// Painter of the play-mode button: its accent colour follows the mode it shows.
class ModeButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    static juce::Colour accentFor (const juce::String& buttonText);
};
