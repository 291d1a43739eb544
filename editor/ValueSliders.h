#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Typed text must never turn into a non-finite value: every text-to-value path of the
// editor passes its result through this, which keeps the slider's current value instead
// ("nan", "inf", "1e309/1e309" and the like).
namespace TypedValue
{
inline double finiteOrCurrent (const juce::Slider& slider, double parsed)
{
    return std::isfinite (parsed) ? parsed : slider.getValue();
}
} // namespace TypedValue

// Knob whose text has one decimal between 10 and 100 and no forced decimals from 100 on,
// and which reads "05" as 0.5.
class CustomSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

// Gain knob in dB: the bottom of the range (-60 dB) reads and shows as "-inf".
class GainSlider : public CustomSlider
{
public:
    using CustomSlider::CustomSlider;

    static constexpr double floorDb = -60.0;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

// Frequency knob: shows Hz or kHz with decimals by band, reads "2k", "1,5k", "05".
class HertzSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

// Delay-time knob in ms: shows note names for times that are a note's period, and reads
// times, tempos, note names and products or quotients of them ("120bpm/2", "C#2", "*1.5").
class DelayTimeSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    // Period in ms of a note name such as "c#3", "eb-1" (lower case, no blanks), with
    // A3 = 440 Hz; -1 when the text is not a note name with an octave.
    static double noteNameToDelayMs (const juce::String& name);

    const double noteToleranceMs = 0.05;

private:
    // Value in ms of the head or one term of a typed expression; 0 when it reads as
    // nothing (no number, or a tempo that is not above 0).
    static double valueOfPart (const juce::String& part);
};
