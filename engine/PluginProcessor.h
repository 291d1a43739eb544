#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"

// Interim processor: audio passes through unchanged. The engine, the base class with its
// preset handling and the state format replace this in the following commits.
class VantrelleEchoAudioProcessor : public juce::AudioProcessor
{
public:
    VantrelleEchoAudioProcessor();
    ~VantrelleEchoAudioProcessor() override = default;

    const juce::String getName() const override { return "Vantrelle_Echo"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
};
