// End-to-end tests of the Windows VST3: the freshly built bundle, loaded through JUCE's
// own VST3 hosting as a DAW would, at 48 kHz in blocks of 512. The echo's cases are the
// ones every format runs (tests/support/EchoCases.h): head timing and level, host tempo,
// MIDI pitch, bypass, saved state. Beside them, what only this host shows: the bundle's
// description and the editor's life in a host window.

#include <gtest/gtest.h>

#include "EchoCases.h"
#include "HostedVst3Echo.h"
#include "MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

using namespace echoref;

namespace
{
juce::File bundlePath()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (VANTRELLE_VST3_NAME);
}

// JUCE 7's VST3 hosting on Windows takes the module inside the bundle, not the bundle.
juce::File modulePath() { return bundlePath().getChildFile ("Contents/x86_64-win").getChildFile (VANTRELLE_VST3_NAME); }

using HostedEcho = echocases::HostedVst3Echo;
const bool registered = echocases::registerCases ("Vst3Echo", [] { return std::make_unique<HostedEcho> (modulePath()); });
} // namespace

//==============================================================================
TEST (Vst3Bundle, LoadsAsTheProductWithItsBusesAndParameters)
{
    ASSERT_TRUE (modulePath().existsAsFile()) << modulePath().getFullPathName();

    HostedEcho echo (modulePath());
    EXPECT_EQ (echo.type().name, "Vantrelle_Echo");
    EXPECT_EQ (echo.type().manufacturerName, "Quorvane");
    EXPECT_EQ (echo.type().pluginFormatName, "VST3");
    EXPECT_FALSE (echo.type().isInstrument);
    EXPECT_EQ (echo.plugin().getMainBusNumInputChannels(), 2);
    EXPECT_EQ (echo.plugin().getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (echo.plugin().acceptsMidi());

    // The product's parameters reached the host under their names (the id mapping the
    // other tests rely on).
    const std::pair<const char*, const char*> names[] { { "RDW", "REV Mix" },
                                                        { "OPMODE", "Play Mode" },
                                                        { "BYPASS", "BYPASS" },
                                                        { "EAH1", "1 Out On" },
                                                        { "GDT", "Delay Time (ms)" } };
    for (auto& [id, name] : names)
    {
        auto* p = echo.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (100), name) << id;
    }
}

// The editor in a host window: created, shown while the message loop runs its timers for
// a second, and closed, with audio running through the instance the whole time.
TEST (Vst3Editor, OpensRunsItsTimersForASecondAndCloses)
{
    HostedEcho echo (modulePath());
    ASSERT_TRUE (echo.plugin().hasEditor());

    auto* editor = echo.plugin().createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    EXPECT_GT (editor->getWidth(), 100);
    EXPECT_GT (editor->getHeight(), 100);

    // About a second of the editor's life: a block of audio on each tick of a timer of the
    // test's own, started after the editor's timers, so those run between the blocks.
    struct Ticks : juce::Timer
    {
        std::atomic<int> count { 0 };
        void timerCallback() override { ++count; }
    } ticks;
    ticks.startTimer (33);
    int blocks = 0;
    for (; blocks < 30; ++blocks)
    {
        ASSERT_TRUE (message_pump::pumpUntil ([&] { return ticks.count.load() > blocks; }));
        echo.run ({ noise ((size_t) blockSize, (unsigned) blocks, 0.25f) }, (size_t) blockSize);
    }
    ticks.stopTimer();
    EXPECT_TRUE (editor->isShowing());

    echo.plugin().editorBeingDeleted (editor);
    delete editor;
    EXPECT_EQ (echo.plugin().getActiveEditor(), nullptr);

    // The instance still works after its editor is gone.
    const auto out = echo.run ({ impulseAt (100, 10, 0.5f) }, 100);
    EXPECT_GT (std::abs (out[0][10]), 0.0f);
}
