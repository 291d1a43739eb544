#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "KestroTemplateAudioProcessor.h"
#include "Parameters.h"

// The plug-in's processor: one per instance, created by the format wrapper.
//
// INTERIM: the signal processing (tape delay, ducker, reverb, MIDI play modes), the
// parameter mapping, prepareToPlay and the block road are not in yet. Until they land,
// processBlock leaves the audio untouched, and the members below that belong to the
// block road only hold their start values.
class VantrelleEchoAudioProcessor : public KestroTemplateAudioProcessor,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   public juce::Timer
{
public:
    VantrelleEchoAudioProcessor();
    ~VantrelleEchoAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    // Asks the audio thread to clear the delay lines and the reverb before its next
    // unbypassed block. Any thread.
    void resetState() noexcept { resetRequested.store (true); }

    static constexpr int timerPeriodMs = 33;

    // Beats per delay time, indexed like the SYNCDIV choices.
    static constexpr std::array<float, 12> syncMultipliers { 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f,
                                                             4.0f / 3.0f, 2.0f, 3.0f, 4.0f, 8.0f, 16.0f };

    // Published for the editor (written by the audio thread).
    juce::Atomic<float> inputLevelL { 0.0f }, inputLevelR { 0.0f };
    juce::Atomic<float> outputLevelL { 0.0f }, outputLevelR { 0.0f };
    juce::Atomic<float> mixLevel { 0.0f };
    juce::Atomic<float> sidechainLevel { 0.0f };

    // Editor state kept across editor instances; message thread only.
    bool isAdvancedPanelOpen = false;
    bool isLightOn = false;

    std::atomic<bool> impulseRequested { false };
    std::atomic<bool> isLoadingPreset { false };
    std::atomic<float> midiDelayTime { -1.0f };
    std::atomic<float> currentDelayTime { 500.0f };
    std::atomic<bool> midiDelayTimeChanged { false };
    std::atomic<bool> resetRequested { false };

    std::atomic<int> reverbRouting { 2 };
    std::atomic<bool> isBypassed { false };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain, outputGain, dryGain;
    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> sidechainBuffer;

    // SAFE-clamped global feedback (1.0 = 100 %) waiting for the timer to write it into
    // GFBL; -1 when nothing is pending.
    std::atomic<float> pendingFeedbackLevel { -1.0f };

    juce::MidiBuffer internalMidiBuffer;

private:
    // Guards the timer's work against destruction from another thread.
    juce::CriticalSection timerLock;
    bool isShuttingDown = false; // guarded by timerLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantrelleEchoAudioProcessor)
};
