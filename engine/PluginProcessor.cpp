#include "PluginProcessor.h"

#include "ResizeableAudioProcessorEditor.h"
#include "MyFonts.h"
#include "ParameterMapping.h"
#include "SharedTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Largest absolute finite sample of one channel; non-finite samples count as silence.
float peakOf (const juce::AudioBuffer<float>& b, int channel) noexcept
{
    if (channel >= b.getNumChannels())
        return 0.0f;
    return DspUtils::finitePeak (b.getReadPointer (channel), b.getNumSamples());
}
} // namespace

//======================================================================================
VantrelleEchoAudioProcessor::VantrelleEchoAudioProcessor()
{
    rememberMessageThread();
    serviceRunning.store (true);
    startTimer (timerPeriodMs);

    delay.onSafeFeedbackClamp = [this] (float clampedFeedback) { pendingFeedbackLevel.store (clampedFeedback); };
    // SAFE limits to values GFBL holds, so the timer's write-back changes no sample.
    if (auto* feedback =
            dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (Parameters::nameGlobal_FeedbackLevel)))
        delay.setGlobalFeedbackSteps (feedback->getNormalisableRange());

    lastGlobalDelayTime.store (500.0f);

    if (auto* bypass = apvts.getRawParameterValue (Parameters::nameBypassState))
        isBypassed.store (bypass->load() > 0.5f);

    // The heads start at the parameter defaults: only head 4 sounds and feeds back.
    for (int k = 0; k < TarvosaDelay::numHeads; ++k)
    {
        const float on = k == TarvosaDelay::numHeads - 1 ? 1.0f : 0.0f;
        delay.setHeadOutputActive (k, on);
        delay.updateFeedbackSafeThreshold();
        delay.setHeadFeedbackActive (k, on);
        delay.updateFeedbackSafeThreshold();
        delay.setHeadOutputLevelPercent (k, 50.0f);
        delay.updateFeedbackSafeThreshold();
        delay.setHeadFeedbackLevelPercent (k, 50.0f);
        delay.updateFeedbackSafeThreshold();
        delay.setHeadOutputPan (k, 0.0f);
        delay.updateFeedbackSafeThreshold();
        delay.setHeadFeedbackPan (k, 0.0f);
        delay.updateFeedbackSafeThreshold();
    }

    inputGain.setCurrentAndTargetValue (1.0f);
    outputGain.setCurrentAndTargetValue (1.0f);
    dryGain.setCurrentAndTargetValue (1.0f);

    safeValue = apvts.getRawParameterValue (Parameters::nameSafeMode);
    operationModeValue = apvts.getRawParameterValue (Parameters::nameOperationMode);
    externalSidechainValue = apvts.getRawParameterValue (Parameters::nameExternalSidechain);
    syncActiveValue = apvts.getRawParameterValue (Parameters::nameSyncActive);
    syncDivisionValue = apvts.getRawParameterValue (Parameters::nameSyncDivision);
    delayTimeValue = apvts.getRawParameterValue (Parameters::nameGlobal_DelayTime);
    jassert (safeValue != nullptr && operationModeValue != nullptr && externalSidechainValue != nullptr
             && syncActiveValue != nullptr && syncDivisionValue != nullptr && delayTimeValue != nullptr);

    Parameters::addListenerToAllParameters (apvts, this);
}

VantrelleEchoAudioProcessor::~VantrelleEchoAudioProcessor()
{
    holdMessageThreadForDestruction();

    // The editor's shared display typeface is let go first; the next editor makes it again.
    myFonts::customTypeface = nullptr;

    // The message thread is held (or is this thread), so no tick is in progress: stop
    // the timer and take our listener off every parameter before members start to die.
    stopTimer();

    for (auto* param : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            apvts.removeParameterListener (withId->paramID, this);
}

//======================================================================================
// Preparation

void VantrelleEchoAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    preparedBlockSize = std::max (0, maximumExpectedSamplesPerBlock);

    const int channels = getTotalNumInputChannels();
    // The wet path carries the two main channels (the delay and reverb use no more).
    wetBuffer.setSize (std::min (channels, 2), preparedBlockSize);
    wetBuffer.clear();
    sidechainBuffer.setSize (std::min (channels, 2), preparedBlockSize); // the ducker's two detector inputs
    sidechainBuffer.clear();

    // The head glide follows the stored "Glide (ms)", also after a state restore that
    // came before this preparation.
    if (auto* glide = apvts.getRawParameterValue (Parameters::nameGlideTime))
        delay.setGlideMs (glide->load());
    delay.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    ducker.prepare (sampleRate);

    takeGainRequests();
    for (auto* gain : { &inputGain, &outputGain, &dryGain })
    {
        gain->reset (sampleRate, 0.1);
        gain->setCurrentAndTargetValue (gain->getTargetValue());
    }

    reverb.prepare ({ sampleRate, (juce::uint32) preparedBlockSize, 2 });
    auto value = [this] (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); };
    reverb.setMix (value (Parameters::nameRevDryWet));
    reverb.setDecayTime (value (Parameters::nameRevDecay));
    reverb.setDiffusion (value (Parameters::nameRevDiffusion));
    reverb.setSize (value (Parameters::nameRevSize));
    reverb.setHighpassCutoff (value (Parameters::nameRevHipass));
    reverb.setLowpassCutoff (value (Parameters::nameRevLowpass));
    reverb.setModulationDepth (value (Parameters::nameRevModDepth));
    reverb.setModulationRate (value (Parameters::nameRevModRate));
    reverb.reset(); // every setting at its target: nothing glides after preparation

    // The LV2 wrapper prepares each instance once, right after creating it.
    reportParameterValuesToLv2Host();

    prepared.store (true);
    wakeService();
}

void VantrelleEchoAudioProcessor::releaseResources()
{
    prepared.store (false);
    wetBuffer.setSize (0, 0);
    sidechainBuffer.setSize (0, 0);
    preparedBlockSize = 0;
}

juce::AudioProcessorEditor* VantrelleEchoAudioProcessor::createEditor()
{
    wakeService(); // what waited for the next tick shows at once
    return new ResizeableAudioProcessorEditor (*this, apvts);
}

bool VantrelleEchoAudioProcessor::hasEditor() const { return true; }

//======================================================================================
// Parameter mapping (any thread: only atomics and the DSP classes' thread-safe setters)

void VantrelleEchoAudioProcessor::parameterChanged (const juce::String& parameterID, float v)
{
    using ParameterMapping::Target;

    parameterChanges.fetch_add (1, std::memory_order_relaxed);

    if (onMessageThread())
        wakeService();

    const auto* m = ParameterMapping::find (parameterID);
    if (m == nullptr)
        return;

    const int h = m->head;

    switch (m->target)
    {
        case Target::inputGain: inputGainRequest.request (DspUtils::decibelsToGain (v, -60.0f)); break;
        case Target::outputGain: outputGainRequest.request (DspUtils::decibelsToGain (v, -60.0f)); break;
        case Target::dryLevel:
        {
            const float g = DspUtils::decibelsToGain (v, -100.0f);
            if (std::isfinite (g))
            {
                dryGainTarget.store (g);
                dryGainRequest.request (g);
            }
            break;
        }
        case Target::wetLevel: delay.setWetLevelDb (v); break;
        case Target::delayTime:
            delay.setDelayTimeMs (v);
            delay.updateDelays();
            lastGlobalDelayTime.store (v);
            break;
        case Target::tapSpacing: delay.setTapSpacing (v); break;
        case Target::glide: delay.setGlideMs (v); break;
        case Target::globalFeedback: delay.setGlobalFeedbackPercent (v); break;
        case Target::headFeedbackLevel: delay.setHeadFeedbackLevelPercent (h, v); break;
        case Target::headOutputLevel: delay.setHeadOutputLevelPercent (h, v); break;
        case Target::headOutputPan: delay.setHeadOutputPan (h, v); break;
        case Target::headFeedbackPan: delay.setHeadFeedbackPan (h, v); break;
        case Target::headOutputOn: delay.setHeadOutputActive (h, v > 0.5f ? 1.0f : 0.0f); break;
        case Target::headFeedbackOn: delay.setHeadFeedbackActive (h, v > 0.5f ? 1.0f : 0.0f); break;
        case Target::lfoShape:
            if (std::isfinite (v))
                delay.setLfoShape ((int) v);
            break;
        case Target::lfoStereoOffset: delay.setLfoStereoOffsetDegrees (v); break;
        case Target::lfoRate: delay.setLfoRateHz (v); break;
        case Target::lfoDepth: delay.setLfoDepthMs (v); break;
        case Target::highpass: delay.setHighpassCutoffHz (v); break;
        case Target::lowpass: delay.setLowpassCutoffHz (v); break;
        case Target::drive: delay.setDriveDb (v); break;
        case Target::duckThreshold: ducker.setThreshold (v); break;
        case Target::duckDepth: ducker.setDepth (v); break;
        case Target::duckAttack: ducker.setAttack (v); break;
        case Target::duckRelease: ducker.setRelease (v); break;
        case Target::reverbMix: reverb.setMix (v); break;
        case Target::reverbDecay: reverb.setDecayTime (v); break;
        case Target::reverbDiffusion: reverb.setDiffusion (v); break;
        case Target::reverbSize: reverb.setSize (v); break;
        case Target::reverbLowpass: reverb.setLowpassCutoff (v); break;
        case Target::reverbHighpass: reverb.setHighpassCutoff (v); break;
        case Target::reverbModDepth: reverb.setModulationDepth (v); break;
        case Target::reverbModRate: reverb.setModulationRate (v); break;
        case Target::routing:
            if (std::isfinite (v) && reverbRouting.exchange ((int) v) != (int) v)
                resetState();
            break;
        case Target::bypass:
        {
            const bool on = v > 0.5f;
            isBypassed.store (on);
            if (on)
                resetState();
            break;
        }
    }
}

//======================================================================================
// The service timer: SAFE hand-over and pending preset name work (message thread)

void VantrelleEchoAudioProcessor::timerCallback() { serviceTick(); }

void VantrelleEchoAudioProcessor::serviceTick()
{
    rememberMessageThread();

    auto& treeTimer = stateTreeTimer();

    if (! treeTimer.isTimerRunning())
        treeTimer.startTimer (timerPeriodMs);

    const auto blocks = processedBlocks.load (std::memory_order_relaxed);
    const bool audioRan = blocks != blocksAtLastTick;
    blocksAtLastTick = blocks;
    const auto wakeRequestsSeen = wakeRequests.load();

    handOverSafeClamp();
    presetsHandler.handlePendingNameUpdates();

    if (audioRan)
        return;

    // Nothing processed since the last tick, nothing left to hand over: rest, with the
    // state's tree brought up to date (copyState writes what its timer would have).
    apvts.copyState();
    treeTimer.stopTimer();
    serviceRunning.store (false);
    stopTimer();

    // A block that ran while this tick looked may have left a clamp, and another thread
    // may have asked for a tick meanwhile: tick on.
    if (processedBlocks.load (std::memory_order_relaxed) != blocks || pendingFeedbackLevel.load() >= 0.0f
        || wakeRequests.load() != wakeRequestsSeen)
    {
        serviceRunning.store (true);
        startTimer (timerPeriodMs);
        treeTimer.startTimer (timerPeriodMs);
    }
}

void VantrelleEchoAudioProcessor::handOverSafeClamp()
{
    // Hand a SAFE-clamped feedback level over into GFBL, as an ordinary change the host
    // sees. A clamp only ever lowers the feedback: a value above the present GFBL is a
    // stale report from before a newer, lower setting, and must not overwrite it.
    const auto pending = pendingFeedbackLevel.exchange (-1.0f);

    if (pending >= 0.0f)
    {
        if (auto* feedback = apvts.getParameter (Parameters::nameGlobal_FeedbackLevel))
        {
            const auto normalised = feedback->convertTo0to1 (pending * 100.0f);
            const auto current = feedback->getValue();

            // The clamp is a step GFBL holds (TarvosaDelay::safeFeedbackLimit()), so the
            // parameter then requests exactly the gain already in use.
            if (normalised < current)
                feedback->setValueNotifyingHost (normalised);
        }
    }
}

void VantrelleEchoAudioProcessor::wakeService()
{
    // No timer runs without the message loop (a save while the application ends).
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (! onMessageThread())
    {
        // Timer::startTimer takes the framework's timer lock, so any thread may call it;
        // the tick then starts the state's timer on the message thread. (The timer's own
        // running state is a plain int, read here only on the message thread.)
        wakeRequests.fetch_add (1);
        serviceRunning.store (true);
        startTimer (timerPeriodMs);
        return;
    }

    if (! serviceRunning.exchange (true))
        startTimer (timerPeriodMs);

    if (auto& treeTimer = stateTreeTimer(); ! treeTimer.isTimerRunning())
        treeTimer.startTimer (timerPeriodMs);

    // An open editor's displays follow what changed.
    SharedTimer::wake();
}

juce::Timer& VantrelleEchoAudioProcessor::stateTreeTimer() noexcept
{
    // The state's timer is a private base of the framework's class; an explicit cast is
    // the language's way to reach one (well defined, unlike a reinterpret_cast).
    return (juce::Timer&) apvts;
}

void VantrelleEchoAudioProcessor::rememberMessageThread()
{
    // The framework's own check takes a mutex, so it is asked only here, never on the
    // threads that set parameters (the audio thread among them).
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            messageThreadId.store (juce::Thread::getCurrentThreadId());
}

bool VantrelleEchoAudioProcessor::onMessageThread() const noexcept
{
    const auto id = messageThreadId.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

void VantrelleEchoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A clamp the service timer has not handed over yet (it may rest, or the host may
    // never run the message loop) is saved as GFBL's value, as after the tick.
    handOverSafeClamp();
    KestroTemplateAudioProcessor::getStateInformation (destData);

    // A save off the message thread leaves the marked name for the editor to the tick.
    if (! onMessageThread())
        wakeService();
}

//======================================================================================
// State restore

void VantrelleEchoAudioProcessor::setPlainValue (const juce::String& id, float plainValue)
{
    // Only a real change is sent: the framework notifies the first set of a parameter
    // even when its value stays, which would mark the freshly loaded preset name.
    if (auto* param = apvts.getParameter (id))
        if (const auto normalised = param->convertTo0to1 (plainValue); normalised != param->getValue())
            param->setValueNotifyingHost (normalised);
}

void VantrelleEchoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The next unbypassed block starts from silent delay lines and reverb.
    resetRequested.store (true);

    auto plain = [this] (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); };
    const float rememberedDelayTime = lastGlobalDelayTime.load();
    const float rememberedSync = plain (Parameters::nameSyncActive);
    const float rememberedDivision = plain (Parameters::nameSyncDivision);
    const float rememberedSafe = plain (Parameters::nameSafeMode);
    const float rememberedBypass = plain (Parameters::nameBypassState);

    // SAFE limiting rests while the values arrive one by one (a half-loaded state must
    // not clamp the feedback), but the SAFE parameter itself is left alone: a blob that
    // loads nothing, or a document without a SAFE entry, leaves SAFE as it was.
    struct LoadScope
    {
        explicit LoadScope (std::atomic<int>& c) : count (c) { count.fetch_add (1); }
        ~LoadScope() { count.fetch_sub (1); }
        std::atomic<int>& count;
    } loadScope { stateLoadsInProgress };

    delay.setSafeMode (false);
    pendingFeedbackLevel.store (-1.0f);

    applyStateBlob (data, sizeInBytes);

    if (isLoadingPreset.load())
    {
        // A preset brings the sound, not the safety and bypass switches.
        setPlainValue (Parameters::nameBypassState, rememberedBypass);
        setPlainValue (Parameters::nameSafeMode, rememberedSafe);

        if (isDelayTimeLocked.load())
        {
            setPlainValue (Parameters::nameSyncActive, rememberedSync > 0.5f ? 1.0f : 0.0f);
            setPlainValue (Parameters::nameGlobal_DelayTime, rememberedDelayTime);
            lastGlobalDelayTime.store (rememberedDelayTime);
            setPlainValue (Parameters::nameSyncDivision, rememberedDivision);
        }
    }

    delay.updateFeedbackSafeThreshold();

    // A clamp reported from a block that ran during the load was measured against a
    // half-loaded state; and the audio thread may have served the reset request before
    // the loaded values arrived, so it is raised again now that they are all in.
    pendingFeedbackLevel.store (-1.0f);
    resetRequested.store (true);

    reportParameterValuesToLv2Host();
    wakeService();
}

// An LV2 host learns a parameter's value only from the patch:Set messages on the
// plug-in's atom output, which the framework's wrapper writes in its next block for each
// parameter whose change its processor listener heard of; it never answers a host's
// request for values. Without this, a host would know nothing of a fresh instance's
// values, nor of those a restored state left as they were, and show them as 0. The
// notifications repeat the current values, so they do not mark the preset name.
void VantrelleEchoAudioProcessor::reportParameterValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    const PresetsHandler::ScopedUnmarkedNotifications unmarked;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

//======================================================================================
// The block road (audio thread)

void VantrelleEchoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    DspUtils::ScopedNoDenormals noDenormals;

    // The only writer: a plain increment, no locked instruction.
    processedBlocks.store (processedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    readHostTempo();

    const int numSamples = buffer.getNumSamples();
    const int numMainChannels = std::min (buffer.getNumChannels(), getMainBusNumInputChannels());

    // Not prepared (or released): nothing to work with, the audio passes untouched.
    if (preparedBlockSize <= 0 || wetBuffer.getNumSamples() < preparedBlockSize)
        return;

    // A block longer than the host promised is processed in slices of the prepared
    // size, so the working buffers never overrun and nothing grows here.
    if (numSamples <= preparedBlockSize)
    {
        processSlice (buffer, numMainChannels, 0, numSamples, midiMessages, true, true);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = std::min (preparedBlockSize, numSamples - start);
        processSlice (buffer, numMainChannels, start, length, midiMessages, start == 0, start + length >= numSamples);
    }
}

void VantrelleEchoAudioProcessor::readHostTempo() noexcept
{
    // Hosts (and JUCE's LV2 wrapper) often report no position, or no tempo, in a block:
    // the last valid tempo stays in force.
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm >= minimumHostBpm && *bpm <= maximumHostBpm)
                    lastHostBpm = *bpm;
}

void VantrelleEchoAudioProcessor::processSlice (juce::AudioBuffer<float>& block, int numMainChannels, int start,
                                                int length, const juce::MidiBuffer& midi, bool isFirstSlice,
                                                bool isLastSlice) noexcept
{
    // Views keep up to 32 channel pointers inline: no allocation.
    juce::AudioBuffer<float> main (block.getArrayOfWritePointers(), numMainChannels, start, length);

    // SAFE, in every block: the delay limits the global feedback on this thread only.
    delay.setSafeMode (safeValue->load() > 0.5f && stateLoadsInProgress.load() == 0);
    delay.applySafeLimit();

    if (isBypassed.load())
    {
        updateBypassedMeters (main);
        return;
    }

    // Nothing non-finite from the host reaches any state. The main channels' peaks come
    // from the same pass; the channels beyond them are read only by an external
    // sidechain (and leave silent), so they are looked at only while one is used.
    const bool externalSidechain = externalSidechainValue->load() > 0.5f;
    float cleanPeaks[2] {};
    for (int c = 0; c < numMainChannels; ++c)
    {
        const float p = DspUtils::zeroNonFiniteAndPeak (block.getWritePointer (c) + start, length);
        if (c < 2)
            cleanPeaks[c] = p;
    }
    if (externalSidechain)
        for (int c = numMainChannels; c < block.getNumChannels(); ++c)
            DspUtils::zeroNonFiniteAndPeak (block.getWritePointer (c) + start, length);

    takeGainRequests();

    // A plain load first: the exchange, a locked instruction, only when a reset is asked for.
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false))
        resetNow();

    // Delay time
    bool inputWritten = false;
    const auto mode = static_cast<PlayMode> ((int) operationModeValue->load());
    if (mode == PlayMode::standard)
        setDefaultModeDelayTime();
    else
        inputWritten = runMidiStep (midi, main, start, isFirstSlice, isLastSlice, (int) mode);

    if (isFirstSlice)
        inputWritten = applyTestImpulse (main) || inputWritten;

    // Input meters: with a steady gain g and nothing added to the input, the peak of the
    // scaled input is the clean peak times g (rounding is monotonic), unless that overflows.
    const bool gainSteady = ! inputGain.isSmoothing();
    const float g = inputGain.getTargetValue();
    inputGain.applyGain (main, length);
    for (int c = 0; c < 2; ++c)
    {
        float p = 0.0f;
        if (c < numMainChannels)
        {
            p = g == 1.0f ? cleanPeaks[c] : (g == 0.0f ? 0.0f : cleanPeaks[c] * g);
            if (inputWritten || ! gainSteady || ! (p <= std::numeric_limits<float>::max()))
                p = peakOf (main, c);
        }
        DspUtils::updateMeterEnvelope (p, c == 0 ? inputLevelL : inputLevelR);
    }

    fillSidechain (block, main, start, length, externalSidechain);

    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), wetBuffer.getNumChannels(), 0, length);
    copyIntoWet (main, wet);
    runWetChain (wet, main);
    applyOutputStage (main);

    // The sidechain's channels (and any others beyond the main bus) leave silent.
    for (int c = numMainChannels; c < block.getNumChannels(); ++c)
        block.clear (c, start, length);
}

// Test impulse: replaces the first samples of the block (a request met by an empty block
// is dropped).
bool VantrelleEchoAudioProcessor::applyTestImpulse (juce::AudioBuffer<float>& main) noexcept
{
    bool expected = true;
    if (! impulseRequested.load (std::memory_order_relaxed)
        || ! impulseRequested.compare_exchange_strong (expected, false) || main.getNumSamples() <= 0)
        return false;

    for (int c = 0; c < main.getNumChannels(); ++c)
        std::fill_n (main.getWritePointer (c), std::min (4, main.getNumSamples()), testImpulseValue);
    return true;
}

// The wet copy: each main channel, and silence in wet channels beyond them.
void VantrelleEchoAudioProcessor::copyIntoWet (const juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& wet) noexcept
{
    for (int c = 0; c < wet.getNumChannels(); ++c)
    {
        if (c < main.getNumChannels())
            wet.copyFrom (c, 0, main, c, 0, wet.getNumSamples());
        else
            wet.clear (c, 0, wet.getNumSamples());
    }
}

// Delay, reverb and ducker in the routing's order, then the dry level and the mix (and,
// routed to the end, the reverb on the whole mix).
void VantrelleEchoAudioProcessor::runWetChain (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& main) noexcept
{
    const int length = wet.getNumSamples();
    juce::AudioBuffer<float> sidechain (sidechainBuffer.getArrayOfWritePointers(), sidechainBuffer.getNumChannels(), 0,
                                        length);

    auto runReverb = [this] (juce::AudioBuffer<float>& b) {
        juce::dsp::AudioBlock<float> audioBlock (b);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
    };

    const auto routing = static_cast<ReverbRouting> (reverbRouting.load());
    if (routing == ReverbRouting::pre)
    {
        runReverb (wet);
        delay.processBlock (wet);
    }
    else if (routing == ReverbRouting::post)
    {
        delay.processBlock (wet);
        runReverb (wet);
    }
    else
    {
        delay.processBlock (wet);
    }

    ducker.processBlock (wet, sidechain);

    // Dry plus wet
    dryGain.applyGain (main, length);
    for (int c = 0; c < std::min (main.getNumChannels(), wet.getNumChannels()); ++c)
        main.addFrom (c, 0, wet, c, 0, length);
    DspUtils::updateMeterEnvelope (std::max (peakOf (main, 1), peakOf (main, 0)), mixLevel);

    if (routing != ReverbRouting::pre && routing != ReverbRouting::post)
        runReverb (main);
}

// Output gain, the clip to -1..1 and the output meters.
void VantrelleEchoAudioProcessor::applyOutputStage (juce::AudioBuffer<float>& main) noexcept
{
    outputGain.applyGain (main, main.getNumSamples());
    for (int c = 0; c < main.getNumChannels(); ++c)
    {
        auto* d = main.getWritePointer (c);
        juce::FloatVectorOperations::clip (d, d, -1.0f, 1.0f, main.getNumSamples());
    }
    DspUtils::updateMeterEnvelope (peakOf (main, 0), outputLevelL);
    DspUtils::updateMeterEnvelope (peakOf (main, 1), outputLevelR);
}

void VantrelleEchoAudioProcessor::updateBypassedMeters (const juce::AudioBuffer<float>& main) noexcept
{
    const float left = peakOf (main, 0);
    const float right = peakOf (main, 1);
    DspUtils::updateMeterEnvelope (left, inputLevelL);
    DspUtils::updateMeterEnvelope (left, outputLevelL);
    DspUtils::updateMeterEnvelope (right, inputLevelR);
    DspUtils::updateMeterEnvelope (right, outputLevelR);

    for (auto* meter :
         { &sidechainLevel, &delay.echoLevelPreFader, &delay.echoLevelPostFader, &delay.feedbackLevelPostFader })
        DspUtils::updateMeterEnvelope (0.0f, *meter);
}

void VantrelleEchoAudioProcessor::setDefaultModeDelayTime() noexcept
{
    float t = delayTimeValue->load();

    if (syncActiveValue->load() > 0.5f)
    {
        const int division = juce::jlimit (0, 11, (int) syncDivisionValue->load());
        const double msPerBeat = 60000.0 / getEffectiveBpm();
        t = (float) ((double) syncMultipliers[(size_t) division] * msPerBeat);
    }

    // The delay recomputes its head targets itself when the time changes.
    delay.setDelayTimeMs (juce::jlimit (1.0f, 20000.0f, t));
    currentDelayTime.store (t);
}

bool VantrelleEchoAudioProcessor::runMidiStep (const juce::MidiBuffer& midi, juce::AudioBuffer<float>& main, int start,
                                               bool isFirstSlice, bool isLastSlice, int mode) noexcept
{
    bool plucked = false;

    // Each note-on the note memory emits is applied at once, in block order. Applying
    // them in a second pass over a buffer of the emitted events (as the events came in)
    // gives the same delay time and the same plucks; doing it here needs no buffer and
    // so never allocates. The incoming MIDI is only read: it leaves as it came.
    const int length = main.getNumSamples();
    const int end = start + length;

    for (auto it = isFirstSlice ? midi.begin() : midi.findNextSamplePosition (start); it != midi.end(); ++it)
    {
        const auto event = *it;
        if (! isLastSlice && event.samplePosition >= end)
            break;

        KeysHistory::NoteOn note;
        if (! keysHistory.handleMessage (event.data, event.numBytes, event.samplePosition - start, note))
            continue;

        if (note.velocity <= 0)
            continue;

        const float period = KeysHistory::periodMsForNote (note.noteNumber);
        delay.setDelayTimeMs (juce::jlimit (1.0f, 20000.0f, period));
        currentDelayTime.store (period);
        midiDelayTime.store (period);
        midiDelayTimeChanged.store (true);

        // "MIDI Instr.": a fresh note plucks the loop (legato re-pitches carry velocity 1).
        if (static_cast<PlayMode> (mode) == PlayMode::midiInstrument && note.velocity > 1 && length > 0)
        {
            const int i = juce::jlimit (0, length - 1, note.samplePosition);
            const float amount = (float) note.velocity / 127.0f;
            for (int c = 0; c < main.getNumChannels(); ++c)
                main.getWritePointer (c)[i] += amount;
            plucked = true;
        }
    }
    return plucked;
}

void VantrelleEchoAudioProcessor::fillSidechain (const juce::AudioBuffer<float>& block,
                                                 const juce::AudioBuffer<float>& main, int start, int length,
                                                 bool external) noexcept
{
    const int numSidechain = sidechainBuffer.getNumChannels();

    int externalFirst = -1, externalCount = 0;
    if (external)
    {
        if (auto* bus = getBus (true, 1); bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0)
        {
            externalFirst = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            externalCount = std::min (bus->getNumberOfChannels(), block.getNumChannels() - externalFirst);
        }
    }

    if (externalCount > 0)
    {
        for (int c = 0; c < numSidechain; ++c)
            sidechainBuffer.copyFrom (c, 0, block, externalFirst + std::min (c, externalCount - 1), start, length);
    }
    else if (main.getNumChannels() > 0)
    {
        for (int c = 0; c < numSidechain; ++c)
            sidechainBuffer.copyFrom (c, 0, main, std::min (c, main.getNumChannels() - 1), 0, length);
    }
    else
    {
        sidechainBuffer.clear (0, length);
    }

    float p = 0.0f;
    for (int c = 0; c < std::min (2, numSidechain); ++c)
        p = std::max (p, DspUtils::peak (sidechainBuffer.getReadPointer (c), length));
    DspUtils::updateMeterEnvelope (p, sidechainLevel);
}

void VantrelleEchoAudioProcessor::takeGainRequests() noexcept
{
    float g;
    if (inputGainRequest.take (g))
        inputGain.setTargetValue (g);
    if (outputGainRequest.take (g))
        outputGain.setTargetValue (g);
    if (dryGainRequest.take (g))
        dryGain.setTargetValue (g);
}

void VantrelleEchoAudioProcessor::resetNow() noexcept
{
    delay.reset();
    reverb.reset();
    for (auto* gain : { &inputGain, &outputGain, &dryGain })
        gain->setCurrentAndTargetValue (gain->getTargetValue());
}
