// End-to-end tests of the Windows VST3: the freshly built bundle, loaded through JUCE's
// own VST3 hosting as a DAW would, at 48 kHz in blocks of 512. The echo's cases are the
// ones every format runs (tests/support/EchoCases.h): head timing and level, host tempo,
// MIDI pitch, bypass, saved state. Beside them, what only this host shows: the bundle's
// description, the editor's life in a host window and what a click in it shows on screen.

#include <gtest/gtest.h>

#include "EchoCases.h"
#include "HostedVst3Echo.h"
#include "MessagePump.h"
#include "WindowsDesktop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// What a user sees of the editor in a host window: a click on Mode, and then one on the
// advanced panel's opener, change the pixels on screen where they land (the button's text;
// the opener's arrow, and the panel where the description bar was) within seconds. The
// screen is read back as it shows the windows. Each click is posted, as the button's down
// and up messages, to the window under the point (the plug-in's own window inside the
// host's), the messages the system sends that window for a user's click.
TEST (Vst3Editor, ClicksChangeTheScreenWhereTheyLand)
{
    // The editor opens at its default size: its size setting comes from a folder of this
    // test's own, not from whatever an earlier run left.
    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vantrelle-editor-settings", "", false);
    ASSERT_TRUE (settings.createDirectory());
    desktop::setEnvironmentVariable ("VANTRELLE_EDITOR_SETTINGS_DIR", settings.getFullPathName().toStdString());

    HostedEcho echo (modulePath());
    auto* mode = echo.parameter ("OPMODE");
    ASSERT_NE (mode, nullptr);

    auto* editor = echo.plugin().createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    // Where things are in the editor at its default size (scale 1), in its pixels: the
    // menu bar is 30 px high and the panel below it holds Mode at (48, 68), 50 x 20, and the
    // opener at (477, 363), 70 x 30; the description bar is the bottom 25 px of 455.
    struct Region
    {
        const char* name;
        desktop::Area area;
    };
    const Region modeRegion { "Mode", { 44, 94, 58, 28 } };
    const Region openerRegion { "the opener", { 473, 389, 78, 38 } };
    const Region statusRegion { "the description bar", { 10, 430, 660, 25 } };
    const juce::Point<int> modeCentre { 73, 108 }, openerCentre { 512, 408 };

    // The plug-in's window: the one under Mode once the host's window is on screen, not the
    // host's own, the editor's size.
    const auto hostWindow = reinterpret_cast<std::uintptr_t> (editor->getPeer()->getNativeHandle());
    desktop::Area plugin;
    std::uintptr_t pluginWindow = 0;
    const auto modeOnScreen = editor->getScreenPosition() + modeCentre;
    const auto found = message_pump::pumpUntil ([&] {
        pluginWindow = desktop::windowAt (modeOnScreen.x, modeOnScreen.y);
        plugin = desktop::clientArea (pluginWindow);
        return pluginWindow != 0 && pluginWindow != hostWindow && plugin.width == 700 && plugin.height == 455;
    });
    EXPECT_TRUE (found) << "no window of the editor's size under Mode: " << plugin.width << " x " << plugin.height;

    const auto look = [&plugin] (const Region& r) {
        return desktop::screenPixels ({ plugin.x + r.area.x, plugin.y + r.area.y, r.area.width, r.area.height });
    };
    const auto colours = [] (const std::vector<std::uint32_t>& pixels) {
        return std::set<std::uint32_t> (pixels.begin(), pixels.end()).size();
    };

    // Everything posted so far delivered (a marker posted now arrives after it).
    const auto deliverPendingMessages = [] {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
        return message_pump::pumpUntil ([delivered] { return delivered->load(); });
    };

    // Painted (many colours), with no message pending that could paint the window again (the
    // host's and the plug-in's own, such as the ones that set the window's scale) and no part
    // of the window waiting to be painted, and looking the same in two such looks in a row.
    // Only then is a change on screen the click's.
    const auto settled = [&] (std::initializer_list<Region> regions) {
        std::vector<std::vector<std::uint32_t>> before;
        const auto painted = message_pump::pumpUntil ([&] {
            if (! deliverPendingMessages() || desktop::hasAreaToPaint (pluginWindow))
                return false;
            std::vector<std::vector<std::uint32_t>> now;
            bool enough = true;
            for (const auto& r : regions)
            {
                now.push_back (look (r));
                enough = enough && colours (now.back()) >= 16;
            }
            const auto same = now == before;
            before = std::move (now);
            return enough && same;
        });
        EXPECT_TRUE (painted) << "the editor was not painted, or kept changing";
        return before;
    };

    // Clicks at the point, and waits until the click has reached the plug-in and each region
    // shows something else than before.
    const auto click =
        [&] (juce::Point<int> where, std::initializer_list<Region> regions, const std::function<bool()>& reached) {
        const auto before = settled (regions);
        if (before.size() != regions.size())
            return;
        ASSERT_TRUE (desktop::clickAt (plugin.x + where.x, plugin.y + where.y));
        ASSERT_TRUE (message_pump::pumpUntil (reached)) << "the click did not reach the plug-in";

        size_t i = 0;
        for (const auto& r : regions)
        {
            const auto& old = before[i++];
            EXPECT_TRUE (message_pump::pumpUntil ([&] { return look (r) != old; }, 10000))
                << r.name << ": the screen did not change within 10 s of the click";
        }
    };

    if (found)
    {
        const auto modeBefore = mode->getValue();
        click (modeCentre, { modeRegion }, [&] { return mode->getValue() != modeBefore; });

        const auto heightBefore = editor->getHeight();
        click (openerCentre, { openerRegion, statusRegion }, [&] { return editor->getHeight() > heightBefore; });
    }

    echo.plugin().editorBeingDeleted (editor);
    delete editor;
    desktop::setEnvironmentVariable ("VANTRELLE_EDITOR_SETTINGS_DIR", {});
    settings.deleteRecursively();
}
