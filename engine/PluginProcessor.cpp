#include "PluginProcessor.h"

VantrelleEchoAudioProcessor::VantrelleEchoAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "Vantrelle_Echo", Parameters::createParameterLayout())
{
}

juce::AudioProcessorEditor* VantrelleEchoAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
