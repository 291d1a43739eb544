#include "PluginProcessor.h"

#include <cmath>

VantrelleEchoAudioProcessor::VantrelleEchoAudioProcessor()
{
    startTimer (timerPeriodMs);

    lastGlobalDelayTime.store (500.0f);

    if (auto* bypass = apvts.getRawParameterValue (Parameters::nameBypassState))
        isBypassed.store (bypass->load() > 0.5f);

    inputGain.setCurrentAndTargetValue (1.0f);
    outputGain.setCurrentAndTargetValue (1.0f);
    dryGain.setCurrentAndTargetValue (1.0f);

    Parameters::addListenerToAllParameters (apvts, this);
}

VantrelleEchoAudioProcessor::~VantrelleEchoAudioProcessor()
{
    // A wrapper may destroy the processor on its own thread while the timer runs on the
    // message thread and parameters change elsewhere: nothing may reach this object once
    // its members start to die. Stop the timer, wait for a tick in progress, and take
    // our listener off every parameter first.
    stopTimer();
    {
        const juce::ScopedLock sl (timerLock);
        isShuttingDown = true;
    }

    for (auto* param : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            apvts.removeParameterListener (withId->paramID, this);
}

// INTERIM: sized and prepared by the engine once it lands.
void VantrelleEchoAudioProcessor::prepareToPlay (double, int) {}

void VantrelleEchoAudioProcessor::releaseResources()
{
    wetBuffer.setSize (0, 0);
    sidechainBuffer.setSize (0, 0);
}

// INTERIM: audio and MIDI pass through unchanged until the engine lands.
void VantrelleEchoAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* VantrelleEchoAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VantrelleEchoAudioProcessor::hasEditor() const { return true; }

// INTERIM: the parameter mapping comes with the engine. May run on any thread.
void VantrelleEchoAudioProcessor::parameterChanged (const juce::String&, float) {}

void VantrelleEchoAudioProcessor::timerCallback()
{
    const juce::ScopedLock sl (timerLock);

    if (isShuttingDown)
        return;

    // Hand a SAFE-clamped feedback level over into GFBL, as an ordinary change the host sees.
    const auto pending = pendingFeedbackLevel.exchange (-1.0f);

    if (pending >= 0.0f)
    {
        if (auto* feedback = apvts.getParameter (Parameters::nameGlobal_FeedbackLevel))
        {
            const auto normalised = feedback->convertTo0to1 (pending * 100.0f);

            if (std::abs (feedback->getValue() - normalised) > 0.0001f)
                feedback->setValueNotifyingHost (normalised);
        }
    }

    presetsHandler.handlePendingNameUpdates();
}
