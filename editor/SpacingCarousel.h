#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The tap-spacing control: a horizontal strip over the nine spacing patterns (1 to 9)
// that snaps to whole patterns while dragged, moves at half speed, steps one pattern per
// wheel notch, and shows the four tap positions above and the pattern names below.
class SpacingCarouselSlider : public juce::Slider
{
public:
    SpacingCarouselSlider();

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // Tap ratios of taps 1 to 4 for each pattern (row = pattern - 1). The same numbers as
    // the delay's own spacing table.
    static const std::array<std::array<float, 4>, 9>& tapPresets();
    static const juce::StringArray& patternNames();

    float dragSensitivity = 2.0f;
    juce::uint32 lastSmoothWheelTime = 0;
};
