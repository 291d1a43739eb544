#include "PresetsHandler.h"

#include "KestroTemplateAudioProcessor.h"
#include "PluginProcessor.h"
#include "StateBlob.h"

PresetsHandler::PresetsHandler (juce::AudioProcessor* ownerProcessor) : processor (ownerProcessor)
{
    jassert (processor != nullptr);
    rememberMessageThread();
}

void PresetsHandler::rememberMessageThread()
{
    // The framework's own check takes a mutex, so it is asked only here, never on the
    // threads that set parameters (the audio thread among them).
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            messageThreadId.store (juce::Thread::getCurrentThreadId());
}

bool PresetsHandler::onMessageThread() const noexcept
{
    // Until the message thread has been seen, every caller counts as another thread:
    // its work waits for the processor's timer, which is served on the message thread.
    const auto id = messageThreadId.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

namespace
{
thread_local int unmarkedNotificationScopes = 0;
}

PresetsHandler::ScopedUnmarkedNotifications::ScopedUnmarkedNotifications() noexcept { ++unmarkedNotificationScopes; }
PresetsHandler::ScopedUnmarkedNotifications::~ScopedUnmarkedNotifications() { --unmarkedNotificationScopes; }

void PresetsHandler::parameterChanged (const juce::String&, float)
{
    if (unmarkedNotificationScopes > 0)
        return;

    if (onMessageThread())
        applyNameMark();
    else
        nameMarkPending.store (true);
}

void PresetsHandler::updateNameInEditor()
{
    if (onMessageThread())
        pushName();
    else
        namePushPending.store (true);
}

void PresetsHandler::handlePendingNameUpdates()
{
    rememberMessageThread();

    applyPendingNameMark();

    if (namePushPending.exchange (false))
        pushName();
}

void PresetsHandler::applyPendingNameMark()
{
    if (nameMarkPending.exchange (false))
        applyNameMark();
}

void PresetsHandler::applyNameMark()
{
    {
        const juce::ScopedLock sl (nameLock);

        if (programName.endsWith ("*"))
            return;

        programName += "*";
    }

    updateNameInEditor();
}

void PresetsHandler::pushName()
{
    if (listener == nullptr)
        return;

    listener->presetNameChanged (getProgramName());
}

void PresetsHandler::loadPreset (int index)
{
    const auto file =
        juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index) : juce::File();
    if (loadFile (file))
    {
        currentPreset = index;
        hasListPosition = true;
    }
}

bool PresetsHandler::loadFile (juce::File file)
{
    if (file == juce::File() || ! file.exists())
        return false;

    auto* echoProcessor = dynamic_cast<VantrelleEchoAudioProcessor*> (processor);
    auto* baseProcessor = dynamic_cast<KestroTemplateAudioProcessor*> (processor);

    if (echoProcessor != nullptr)
        echoProcessor->isLoadingPreset.store (true);

    // A state blob bigger than the reader's limit is refused anyway: nothing bigger is
    // read, and nothing that could block or never end (a FIFO, a device) is read at all.
    juce::MemoryBlock data;
    const bool readInFull = FS::readRegularFile (file, data, StateBlob::maxBlobBytes) == FS::ReadResult::ok;
    const auto appliedBefore = baseProcessor != nullptr ? baseProcessor->getNumAppliedStates() : 0u;

    processor->setStateInformation (data.getData(), (int) data.getSize());

    if (echoProcessor != nullptr)
        echoProcessor->isLoadingPreset.store (false);

    // A file that reads in full but is no state blob loaded nothing: that is a failure.
    const bool applied = baseProcessor == nullptr || baseProcessor->getNumAppliedStates() != appliedBefore;
    return readInFull && applied;
}

juce::String PresetsHandler::getProgramName() const
{
    const juce::ScopedLock sl (nameLock);
    return programName;
}

juce::String PresetsHandler::getProgramDescription() const
{
    const juce::ScopedLock sl (nameLock);
    return programDescription;
}

juce::String PresetsHandler::boundedName (const juce::String& name)
{
    return name.length() > maxNameLength ? name.substring (0, maxNameLength) : name;
}

juce::String PresetsHandler::boundedDescription (const juce::String& description)
{
    return description.length() > maxDescriptionLength ? description.substring (0, maxDescriptionLength) : description;
}

void PresetsHandler::setProgramName (const juce::String& newName)
{
    auto bounded = boundedName (newName);
    const juce::ScopedLock sl (nameLock);
    programName = std::move (bounded);
}

void PresetsHandler::setProgramDescription (const juce::String& newDescription)
{
    auto bounded = boundedDescription (newDescription);
    const juce::ScopedLock sl (nameLock);
    programDescription = std::move (bounded);
}
