#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "FS.h"

// Implemented by the editor's menu bar to show the current preset name.
class PresetHandlerListener
{
public:
    virtual void presetNameChanged (const juce::String& newName) = 0;

protected:
    // Never deleted through this interface.
    ~PresetHandlerListener() = default;
};

// Keeps what a preset is besides its parameter values: its name and description, the
// preset file list the editor found, and the name's "*" mark once the settings change.
// Listens to every parameter of the processor's state.
class PresetsHandler : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit PresetsHandler (juce::AudioProcessor* ownerProcessor);
    ~PresetsHandler() override = default;

    // Marks the name with a trailing "*" on the first change since it was last set. Off
    // the message thread this only raises a flag that handlePendingNameUpdates serves.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Hands the current name to the listener on the message thread; from any other
    // thread it only raises a flag that handlePendingNameUpdates serves.
    void updateNameInEditor();

    // Applies a pending mark and a pending push. Message thread (the processor's timer).
    void handlePendingNameUpdates();

    // Applies a mark that a change off the message thread left pending, so that a state
    // saved before the timer's next tick carries it. Any thread but the audio thread.
    void applyPendingNameMark();

    // Drops a mark that a parameter change left pending (a state load sets a new name).
    void clearPendingNameMark() noexcept { nameMarkPending.store (false); }

    // While one is alive, parameter notifications on the thread that made it do not mark
    // the name: they repeat values that did not change (the processor's report of every
    // value to an LV2 host). Other threads mark as usual.
    class ScopedUnmarkedNotifications
    {
    public:
        ScopedUnmarkedNotifications() noexcept;
        ~ScopedUnmarkedNotifications();
        ScopedUnmarkedNotifications (const ScopedUnmarkedNotifications&) = delete;
        ScopedUnmarkedNotifications& operator= (const ScopedUnmarkedNotifications&) = delete;
    };

    // Loads entry `index` of presetFiles; sets currentPreset and hasListPosition when that
    // succeeds.
    void loadPreset (int index);

    // Loads a state blob from a file into the processor. Returns true only when the file
    // was read in full and its bytes applied a document. Only a regular file of at most
    // the blob's size limit is read (FS::readRegularFile); any other entry of that name is
    // loaded as an unreadable file: no bytes. Message thread.
    bool loadFile (juce::File file);

    // The longest name and description kept, in characters; longer ones are cut there,
    // wherever they come from (a state, a preset file, the editor). No musician writes
    // that much into one line, and the editor draws the description as one line of text:
    // the framework's text drawing overflows its integer coordinates on hundreds of
    // thousands of characters.
    static constexpr int maxNameLength = 1024;
    static constexpr int maxDescriptionLength = 4096;
    static juce::String boundedName (const juce::String& name);
    static juce::String boundedDescription (const juce::String& description);

    // Thread-safe copies and setters of the name and description (the setters cut as above).
    juce::String getProgramName() const;
    juce::String getProgramDescription() const;
    void setProgramName (const juce::String& newName);
    void setProgramDescription (const juce::String& newDescription);

    juce::AudioProcessor* const processor;
    PresetHandlerListener* listener = nullptr;
    juce::Array<juce::File> presetFiles;
    int currentPreset = 0;
    bool hasListPosition = false; // a preset of the list has been loaded (or stepped to) in this session
    juce::String programName { "Default program" };
    juce::String programDescription {
        "Current settings are based on the default program. Click here to enter a description."
    };
    juce::File presetFolder { FS::defaultPresetLocation };
    juce::CriticalSection nameLock; // guards programName and programDescription

private:
    void applyNameMark();
    void pushName();

    void rememberMessageThread();
    bool onMessageThread() const noexcept;

    // The message thread as last seen by the constructor or the timer's service.
    std::atomic<juce::Thread::ThreadID> messageThreadId { nullptr };
    std::atomic<bool> nameMarkPending { false };
    std::atomic<bool> namePushPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsHandler)
};
