#include "KestroTemplateAudioProcessor.h"

#include "StateBlob.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "Vantrelle_Echo" };

// The framework resets a parameter that has no child in a new state to its default; a
// parameter the document lacks keeps its current value instead. The added children come
// after the document's own, in ascending ID order.
void addMissingParameters (juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts,
                           const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;
    for (auto* p : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->paramID);
    ids.sort (false);

    for (const auto& id : ids)
    {
        bool present = false;
        for (auto* child : root.getChildIterator())
            present = present || child->getStringAttribute ("id") == id;

        if (! present)
        {
            auto* child = root.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", juce::var (apvts.getRawParameterValue (id)->load()).toString());
        }
    }
}
} // namespace

KestroTemplateAudioProcessor::KestroTemplateAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      presetsHandler (this), apvts (*this, &undoManager, stateType, Parameters::createParameterLayout())
{
    Parameters::addListenerToAllParameters (apvts, &presetsHandler);
}

const juce::String KestroTemplateAudioProcessor::getName() const { return "Vantrelle_Echo"; }
double KestroTemplateAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KestroTemplateAudioProcessor::acceptsMidi() const { return true; }
bool KestroTemplateAudioProcessor::producesMidi() const { return true; }
bool KestroTemplateAudioProcessor::isMidiEffect() const { return false; }

// One program with no name: preset names travel in the state, not through the host's
// program list.
int KestroTemplateAudioProcessor::getNumPrograms() { return 1; }
int KestroTemplateAudioProcessor::getCurrentProgram() { return 0; }
void KestroTemplateAudioProcessor::setCurrentProgram (int) {}
const juce::String KestroTemplateAudioProcessor::getProgramName (int) { return {}; }
void KestroTemplateAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KestroTemplateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainInputChannelSet() != layouts.getMainOutputChannelSet())
        return false;

    if (layouts.inputBuses.size() > 2)
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);

        if (! sidechain.isDisabled() && sidechain != juce::AudioChannelSet::mono()
            && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

void KestroTemplateAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    // Hosts call this through C interfaces: no exception (an allocation that fails) may
    // leave it. The state is then empty, which every reader refuses.
    try
    {
        writeStateBlob (destData);
    }
    catch (const std::exception&)
    {
        destData.reset();
    }
}

void KestroTemplateAudioProcessor::writeStateBlob (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    auto xml = state.createXml();

    if (xml == nullptr)
        return;

    // The tree keeps a loaded value's text until the parameter next changes; the saved
    // values are what the parameters hold.
    StateBlob::storeParameterValues (*xml, apvts);

    // A change made on another thread just before has marked the name only once the
    // timer ticks; the saved name carries the mark already.
    presetsHandler.applyPendingNameMark();
    {
        const juce::ScopedLock sl (presetsHandler.nameLock);
        xml->setAttribute ("ProgramName", presetsHandler.programName);
        xml->setAttribute ("ProgramDescription", presetsHandler.programDescription);
    }

    copyXmlToBinary (*xml, destData);
}

void KestroTemplateAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    applyStateBlob (data, sizeInBytes);
}

bool KestroTemplateAudioProcessor::applyStateBlob (const void* data, int sizeInBytes)
{
    // Hosts call this through C interfaces: no exception (an allocation that fails) may
    // leave it. Whatever had been applied by then stays.
    try
    {
        return applyReadableStateBlob (data, sizeInBytes);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool KestroTemplateAudioProcessor::applyReadableStateBlob (const void* data, int sizeInBytes)
{
    // Only what the state means: the parameters, the name and the description.
    auto xml = StateBlob::read (data, sizeInBytes);

    if (xml == nullptr)
        return false;

    if (xml->getTagName().toUpperCase() != stateType.toString().toUpperCase())
        return false;

    // A tag that differs only in case loads like the exact one and is saved as that.
    xml->setTagName (stateType);
    addMissingParameters (*xml, apvts, getParameters());

    // The name and description go to the preset handler, which keeps them bounded; the
    // tree holds the parameters only.
    const auto hasName = xml->hasAttribute ("ProgramName");
    const auto hasDescription = xml->hasAttribute ("ProgramDescription");
    const auto loadedName = xml->getStringAttribute ("ProgramName");
    const auto loadedDescription = xml->getStringAttribute ("ProgramDescription");
    xml->removeAllAttributes();

    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    juce::String newName;
    {
        const juce::ScopedLock sl (presetsHandler.nameLock);
        presetsHandler.programName =
            PresetsHandler::boundedName (hasName ? loadedName : juce::String ("(unnamed program)"));
        newName = presetsHandler.programName;
        presetsHandler.clearPendingNameMark();
    }
    presetsHandler.updateNameInEditor();

    {
        const juce::ScopedLock sl (presetsHandler.nameLock);
        presetsHandler.programDescription = PresetsHandler::boundedDescription (
            hasDescription ? loadedDescription : "Current settings are based on \"" + newName + "\".");
    }
    presetsHandler.updateNameInEditor();

    numAppliedStates.fetch_add (1);
    return true;
}

void KestroTemplateAudioProcessor::holdMessageThreadForDestruction()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && ! mm->isThisTheMessageThread() && ! destructionLock.has_value())
        destructionLock.emplace();
}
