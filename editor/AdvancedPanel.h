#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <memory>

#include "Buttons.h"
#include "LookAndFeels.h"
#include "Meters.h"
#include "ParameterAttachments.h"
#include "ValueSliders.h"

class VantrelleEchoAudioProcessor;

// The strip below the main panel with the settings needed less often: the heads' glide
// time, the delay-time LFO with its two activity LEDs, and the wet-signal ducker with its
// meters and a marker beside the sidechain meter that drags the ducking threshold.
// Message thread only.
class AdvancedPanel : public juce::Component, public SharedTimer
{
public:
    AdvancedPanel (VantrelleEchoAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~AdvancedPanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Common set-up of every knob on the panel.
    void setupSlider (juce::Slider& slider, juce::String suffix, juce::String tooltip, juce::String styleKey);

    // The depth knob's tooltip for a depth and a delay time, both in ms: the vibrato range
    // the depth gives at that delay time.
    static juce::String depthTooltip (double depthMs, double delayMs);

    static constexpr int timerPeriodMs = 33;

    MyLookAndFeel panelLookAndFeel;

    juce::AudioProcessorValueTreeState& valueTreeState;
    VantrelleEchoAudioProcessor& audioProcessor;

    juce::Rectangle<int> delayArea, modulationArea, duckingArea;

    CustomSlider glideSlider;
    CustomSlider lfoWaveformSlider;
    CustomSlider lfoStereoSlider;
    CustomSlider lfoDepthSlider;
    HertzSlider lfoRateSlider;
    CustomSlider duckDepthSlider;
    CustomSlider duckAttackSlider;
    CustomSlider duckReleaseSlider;
    GainSlider duckThresholdSlider;

    std::unique_ptr<LED> lfoLedL, lfoLedR;

    CompressionMeter compressionMeter;
    GainReductionLabel gainReductionLabel;
    Meter sidechainMeter;
    CustomButton sidechainButton;

    std::unique_ptr<EditorAttachments::ButtonAttachment> sidechainAttachment;
    std::unique_ptr<EditorAttachments::SliderAttachment> glideAttachment, lfoWaveformAttachment, lfoStereoAttachment,
        lfoRateAttachment, lfoDepthAttachment, duckThresholdAttachment, duckDepthAttachment, duckAttackAttachment,
        duckReleaseAttachment;

    juce::Rectangle<float> thresholdMarkerArea;
    bool isDraggingThreshold = false;

private:
    // Open while the marker is dragged, so the whole drag is one host gesture and one
    // undoable step, like a drag of the threshold knob itself.
    std::unique_ptr<juce::Slider::ScopedDragNotification> thresholdDragGesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedPanel)
};
