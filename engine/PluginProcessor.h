#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "DspUtils.h"
#include "KestroTemplateAudioProcessor.h"
#include "KeysHistory.h"
#include "Parameters.h"
#include "SmoothDucker.h"
#include "TarvosaDelay.h"
#include "VersatileFDNReverb.h"

// The plug-in's processor: one per instance, created by the format wrapper. Owns the tape
// delay, the ducker and the reverb, turns each audio block into the output, follows the
// parameters, and publishes the values the editor shows.
//
// Threads
// - Audio thread: processBlock and the reset it serves. No allocation, no lock, no I/O.
// - Any thread: parameterChanged (host automation may arrive on the audio thread),
//   resetState, setStateInformation (hosts may restore state off the message thread).
//   parameterChanged only writes atomics: DSP settings go through the DSP classes'
//   thread-safe setters, and the processor's own gains through request slots that the
//   audio thread takes up before it advances those smoothers.
// - Message thread: the 33 ms service timer (SAFE-clamped feedback into GFBL, pending
//   preset name work). It runs only while there is something to serve: see wakeService.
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
    using juce::AudioProcessor::processBlock; // the double-precision entry stays the framework's
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void getStateInformation (juce::MemoryBlock& destData) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    // The service timer rests after a tick that found no block processed since the one
    // before and nothing to hand over; this starts it again. Called on the message thread
    // by a parameter change, on any thread but the audio thread by a preparation or a
    // state load, and by an open editor that sees audio again. The audio thread never
    // calls it: what it leaves (a SAFE clamp, a parameter change that marks the preset
    // name) waits in atomics for the next tick, for the state to be saved
    // (getStateInformation hands both over first) or for the editor to open.
    void wakeService();
    bool isServiceRunning() const noexcept { return isTimerRunning(); }

    // Moves with every processed block and every parameter change, on any thread (an
    // open editor watches it to know when its displays can rest). Any thread.
    uint64_t getActivityCount() const noexcept
    {
        return processedBlocks.load (std::memory_order_relaxed) + parameterChanges.load (std::memory_order_relaxed);
    }

    // Whether the audio thread may run a block (prepared and not released). Any thread.
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_relaxed); }

    // Asks the audio thread to clear the delay lines and the reverb before its next
    // unbypassed block. Any thread.
    void resetState() noexcept { resetRequested.store (true); }

    // Target of the dry gain (linear) as last requested; any thread (the editor's dry
    // level drawing reads it).
    float getDryGainTarget() const noexcept { return dryGainTarget.load (std::memory_order_relaxed); }

    // The host tempo the synced delay time uses: the last valid one the play head gave,
    // else 120. Audio thread (or tests with no audio running).
    double getEffectiveBpm() const noexcept { return lastHostBpm > 0.0 ? lastHostBpm : 120.0; }

    static constexpr int timerPeriodMs = 33;
    static constexpr float testImpulseValue = 0.7f;
    // Host tempi outside this range (or not finite) are ignored.
    static constexpr double minimumHostBpm = 1.0, maximumHostBpm = 1000.0;

    // Beats per delay time, indexed like the SYNCDIV choices.
    static constexpr std::array<float, 12> syncMultipliers { 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f,
                                                             4.0f / 3.0f, 2.0f, 3.0f,  4.0f,        8.0f, 16.0f };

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

    TarvosaDelay delay;
    SmoothDucker ducker;

    /** Where the reverb runs ("RR"): on the wet signal before or after the delay, or on
        the whole mix at the end. */
    enum class ReverbRouting
    {
        pre = 0,
        post = 1,
        end = 2
    };
    /** How the delay time is set ("OPMODE"): by the time parameters or the host tempo, by
        MIDI notes, or by MIDI notes that also pluck a string. */
    enum class PlayMode
    {
        standard = 0,
        midi = 1,
        midiInstrument = 2
    };

    std::atomic<int> reverbRouting { (int) ReverbRouting::end };
    std::atomic<bool> isBypassed { false };

    // Audio thread only (and prepareToPlay); parameterChanged reaches them through the
    // request slots below.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain, outputGain, dryGain;
    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> sidechainBuffer;

    // SAFE-clamped global feedback (1.0 = 100 %) waiting for the timer to write it into
    // GFBL; -1 when nothing is pending.
    std::atomic<float> pendingFeedbackLevel { -1.0f };

    KeysHistory keysHistory;
    VersatileFDNReverb reverb;

private:
    // One stretch of a block, at most the prepared block size long: the whole road.
    void processSlice (juce::AudioBuffer<float>& block, int numMainChannels, int start, int length,
                       const juce::MidiBuffer& midi, bool isFirstSlice, bool isLastSlice) noexcept;
    void updateBypassedMeters (const juce::AudioBuffer<float>& main) noexcept;
    void setDefaultModeDelayTime() noexcept;
    bool runMidiStep (const juce::MidiBuffer& midi, juce::AudioBuffer<float>& main, int start, bool isFirstSlice,
                      bool isLastSlice, int mode) noexcept;
    void fillSidechain (const juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& main, int start,
                        int length, bool external) noexcept;
    void readHostTempo() noexcept;
    void takeGainRequests() noexcept;
    void resetNow() noexcept;

    // The named steps of one block slice, in road order.
    bool applyTestImpulse (juce::AudioBuffer<float>& main) noexcept;
    void copyIntoWet (const juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& wet) noexcept;
    void runWetChain (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& main) noexcept;
    void applyOutputStage (juce::AudioBuffer<float>& main) noexcept;
    void setPlainValue (const juce::String& id, float plainValue);
    void reportParameterValuesToLv2Host();

    // Requested targets of the processor's own smoothers (written by parameterChanged).
    DspUtils::RequestedSetting<float> inputGainRequest { 1.0f, 0.0f }, outputGainRequest { 1.0f, 0.0f },
        dryGainRequest { 1.0f, 0.0f };
    std::atomic<float> dryGainTarget { 1.0f };

    // Raised while setStateInformation runs: the audio thread then keeps the delay's
    // SAFE limiting off, so a half-loaded state is never clamped.
    std::atomic<int> stateLoadsInProgress { 0 };

    // The service timer's tick: the SAFE hand-over, then the preset name work.
    void handOverSafeClamp();
    void serviceTick();
    // The parameter state's own timer (it writes parameter values changed on any thread
    // into the state's tree; copyState does the same on demand). It rests with the service.
    juce::Timer& stateTreeTimer() noexcept;
    void rememberMessageThread();
    bool onMessageThread() const noexcept;

    std::atomic<uint32_t> processedBlocks { 0 }; // written by the audio thread only
    std::atomic<uint32_t> parameterChanges { 0 };
    std::atomic<bool> prepared { false };
    uint32_t blocksAtLastTick = 0;              // message thread
    std::atomic<bool> serviceRunning { false }; // the service timer was started and has not rested since
    std::atomic<uint32_t> wakeRequests { 0 };   // wakes asked for off the message thread
    std::atomic<juce::Thread::ThreadID> messageThreadId { nullptr };

    // Parameters the block road reads itself.
    std::atomic<float>* safeValue = nullptr;
    std::atomic<float>* operationModeValue = nullptr;
    std::atomic<float>* externalSidechainValue = nullptr;
    std::atomic<float>* syncActiveValue = nullptr;
    std::atomic<float>* syncDivisionValue = nullptr;
    std::atomic<float>* delayTimeValue = nullptr;

    // Preparation (written only while no block runs).
    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;

    // Audio thread.
    double lastHostBpm = 0.0; // 0 until the host gave a valid tempo

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantrelleEchoAudioProcessor)
};
