#pragma once

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "Parameters.h"
#include "PresetsHandler.h"

// The reusable base of the plug-in's processor: buses and the layout rule, the parameter
// state with its undo history, the preset handler, the program interface, the plug-in's
// name and MIDI flags, and the state blob writer and reader. The derived processor adds
// the signal processing, the editor and the timer.
class KestroTemplateAudioProcessor : public juce::AudioProcessor
{
public:
    KestroTemplateAudioProcessor();
    ~KestroTemplateAudioProcessor() override = default;

    const juce::String getName() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Reads a state blob and, when it holds a document of this plug-in, makes it the
    // parameter state and takes its preset name and description. Returns whether a
    // document was applied. The derived processor's state restore wraps this.
    bool applyStateBlob (const void* data, int sizeInBytes);

    // Counts the blobs that applied a document, so a caller can tell whether a
    // setStateInformation call loaded anything.
    juce::uint32 getNumAppliedStates() const noexcept { return numAppliedStates.load(); }

protected:
    // Called first by a destructor that may run on a thread other than the message
    // thread (plug-in wrappers release instances on the host's thread): from then until
    // the last member has died, the message thread is held between messages, so no
    // timer of ours or of the parameter state can run against members being destroyed.
    void holdMessageThreadForDestruction();

private:
    // Declared first, so it is released only after every other member is gone.
    std::optional<juce::MessageManagerLock> destructionLock;

public:
    PresetsHandler presetsHandler;
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;
    juce::Random random;
    std::atomic<bool> isDelayTimeLocked { false };
    std::atomic<float> lastGlobalDelayTime { 0.0f };

private:
    void writeStateBlob (juce::MemoryBlock& destData);
    bool applyReadableStateBlob (const void* data, int sizeInBytes);

    std::atomic<juce::uint32> numAppliedStates { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroTemplateAudioProcessor)
};
