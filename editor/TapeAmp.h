#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ParameterAttachments.h"
#include "ValueSliders.h"

class VantrelleEchoAudioProcessor;

// The "DELAY TONE" box: high-pass, low-pass and drive of the delay's feedback loop, each
// knob bound to its parameter. The knobs are drawn by the look-and-feel of the panel the
// box sits in.
class TapeAmpComponent : public juce::Component
{
public:
    TapeAmpComponent (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& state);
    ~TapeAmpComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    VantrelleEchoAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    CustomSlider driveSlider;
    HertzSlider hipassSlider;
    HertzSlider lowpassSlider;

    std::unique_ptr<EditorAttachments::SliderAttachment> hipassAttachment;
    std::unique_ptr<EditorAttachments::SliderAttachment> lowpassAttachment;
    std::unique_ptr<EditorAttachments::SliderAttachment> driveAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeAmpComponent)
};
