// The plug-in's editor as JUCE-based hosts show it: created through the VST3 and the LV2
// format wrappers (the LV2 one reaches the processor through the host's instance-access
// feature), on screen for at least a second of its timers while a host thread processes
// audio, resized by the host, and destroyed before the instance. Faults that only the
// wrappers show (an editor outliving what it uses, a timer after the editor is gone)
// surface here; the asan stage runs this under AddressSanitizer.
//
// Needs an X display (run through scripts/with-xvfb.sh).
#include <gtest/gtest.h>

#include "HostedPluginTestSupport.h"
#include "MessagePump.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace
{
// Runs the message loop until everything posted so far has been delivered (messages are
// delivered in order: a marker posted now arrives after them).
bool deliverPendingMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return message_pump::pumpUntil ([delivered] { return delivered->load(); });
}

// The framework's hosting embeds a plug-in's window in a juce::XEmbedComponent, which (in
// JUCE 7.0.5) answers each ConfigureNotify of the embedded window with an asynchronous
// call on itself; deleted before that call arrives, it is used after being freed (a
// host-side fault: seen here under ASan after a resize). As a careful host would, this one
// detaches the embedded windows first, so no new call is posted, and lets the posted ones
// arrive before it deletes the editor.
void detachEmbeddedWindows (juce::Component& component)
{
#if JUCE_LINUX
    if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (&component))
        embedded->removeClient();
#endif
    for (auto* child : component.getChildren())
        detachEmbeddedWindows (*child);
}

// The plug-in keeps its window scale in a settings file; each hosted editor here gets a
// folder of its own (the plug-in reads the variable when an editor opens), so one test's
// resize never decides the next one's starting size.
struct FreshEditorSettings
{
    FreshEditorSettings()
    {
        folder.createDirectory();
        ::setenv ("VANTRELLE_EDITOR_SETTINGS_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~FreshEditorSettings()
    {
        ::unsetenv ("VANTRELLE_EDITOR_SETTINGS_DIR");
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vantrelle-editor-settings", "", false);
};

void exerciseEditor (juce::AudioPluginFormat& format, const juce::String& path)
{
    const FreshEditorSettings settings;
    juce::String error;
    auto plugin = hosted::load (format, path, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getWidth(), 0);
    ASSERT_GT (editor->getHeight(), 0);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    // The audio thread plays like a sound card: one block each block period, so the editor's
    // timers live through as much time as the audio that has been played.
    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };
    const int blocksPerSecond = (int) std::ceil (hosted::rate / hosted::blockSize);
    std::thread audio ([&] {
        std::mt19937 rng (5);
        juce::AudioBuffer<float> buffer (hosted::channelsFor (*plugin), hosted::blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (hosted::blockSize / hosted::rate);
        auto due = std::chrono::steady_clock::now();
        while (! stop.load())
        {
            hosted::fillNoise (buffer, rng, 0.5f);
            plugin->processBlock (buffer, midi);
            blocksDone.fetch_add (1);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    });

    // A second of audio with the editor open; the deadline only catches a stalled plug-in.
    const bool ran = message_pump::pumpUntil ([&] { return blocksDone.load() >= blocksPerSecond; }, 60000);

    // The host resizes the window; the editor may keep its own proportions, but it must
    // follow and stay usable.
    const auto before = editor->getBounds();
    editor->setSize (before.getWidth() * 5 / 4, before.getHeight() * 5 / 4);
    const int resizedAt = blocksDone.load();
    message_pump::pumpUntil ([&] { return blocksDone.load() >= resizedAt + blocksPerSecond / 4; }, 60000);
    const auto after = editor->getBounds();

    stop.store (true);
    audio.join();

    EXPECT_TRUE (ran) << "a second of audio not processed within a minute";
    EXPECT_NE (after, before) << "the editor did not follow the host's resize";
    EXPECT_GT (after.getWidth(), 0);
    EXPECT_GT (after.getHeight(), 0);

    // Editor first, then the instance, as hosts do.
    detachEmbeddedWindows (*editor);
    EXPECT_TRUE (deliverPendingMessages());
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_TRUE (deliverPendingMessages()); // whatever the plug-in left queued arrives
    plugin->releaseResources();
    plugin.reset();
}
} // namespace

TEST (HostedEditor, Vst3EditorLivesThroughTimersAudioAndAResize)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;
    exerciseEditor (format, hosted::vst3Bundle());
}

TEST (HostedEditor, Lv2EditorLivesThroughTimersAudioAndAResize)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    juce::LV2PluginFormat format;
    exerciseEditor (format, hosted::lv2Bundle());
}
