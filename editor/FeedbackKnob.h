#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Painter of the global feedback knob: the "feedback" knob, plus, while SAFE is off, a
// green pie over the safe part of the travel and a red one over the self-oscillating part.
class DynamicFeedbackLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    bool safeModeActive = false;
};

// The global feedback knob (percent of the full feedback). While SAFE is on its whole
// travel spans only the safe range, from the range start up to the SAFE limit.
class DynamicSlider : public juce::Slider
{
public:
    DynamicSlider();
    ~DynamicSlider() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    // The feedback knob has no text rule of its own (it shows and reads the parameter's
    // text); this only keeps non-finite typed values out.
    double getValueFromText (const juce::String& text) override;

    // What the main panel's timer feeds in: the SAFE state and the delay's safe feedback
    // limit (a ratio of 100 %, at most 1.2). Repaints.
    void updateSafeLimit (bool safeOn, float feedbackSafeThreshold);

    // The largest limit ratio; a limit below it makes a double-click go to the limit.
    static constexpr float fullRangeThreshold = 1.1999999f;

    float safeThreshold = 1.2f;
    float safeProportion = 1.0f;
    bool safeModeActive = false;
    DynamicFeedbackLookAndFeel feedbackLookAndFeel;

private:
    // The range the travel spans while SAFE limits it; empty when the full range applies.
    std::optional<juce::NormalisableRange<double>> limitedRange() const;
};
