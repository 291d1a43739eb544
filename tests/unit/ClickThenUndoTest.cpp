// Undo and Redo of the menu bar right after a click, as a musician makes them: real mouse
// events through the editor's own window, Undo clicked at once after the button, with no
// message served in between (the parameter state writes values into its tree, where the
// undo history records them, only on its timer). Every kind of button, many times each.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "EditorWithSettings.h"

namespace
{
class ClickThenUndo : public EditorWithSettings
{
protected:
    void SetUp() override
    {
        EditorWithSettings::SetUp();
        processor.isAdvancedPanelOpen = true; // the sidechain button lives on the advanced panel
        set ("SAFE", 0.0f);                   // Kill shows only with SAFE off
        set ("GFBL", 0.8f);                   // so that Kill changes something
        open();
        editor->setVisible (true);
        editor->addToDesktop (0);
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->composition.pluginGUI.timerCallback();
        processor.apvts.copyState();
        processor.undoManager.clearUndoHistory();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        EditorWithSettings::TearDown();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    float value (const char* id) { return parameter (id).getValue(); }
    void set (const char* id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    PluginGUI& panel() { return editor->composition.pluginGUI; }

    juce::Component& menuButton (const juce::String& name)
    {
        for (auto* child : editor->composition.menuBar.getChildren())
            if (child->getName() == name)
                return *child;

        throw std::runtime_error (("no menu button " + name).toStdString());
    }

    // A click at the middle of a control, as the window delivers it: the framework finds
    // what is under the pointer. Clicks lie a second apart, so none makes a double-click.
    void click (juce::Component& control)
    {
        const auto centre = editor->getLocalPoint (&control, control.getLocalBounds().toFloat().getCentre());
        auto* hit = editor->getComponentAt (centre.roundToInt());
        ASSERT_TRUE (hit == &control || control.isParentOf (hit)) << control.getName() << " is covered";

        time += 1000;
        send (centre, {});
        send (centre, juce::ModifierKeys::leftButtonModifier);
        send (centre, {});
    }

    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
        time += 30;
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

struct Kind
{
    const char* name;
    const char* id;
    std::function<juce::Component&(PluginGUI&)> control;
};

const Kind kinds[] {
    { "SYNC", "SYNCACTIVE", [] (PluginGUI& g) -> juce::Component& { return g.syncButton; } },
    { "SAFE", "SAFE", [] (PluginGUI& g) -> juce::Component& { return g.safeButton; } },
    { "Mode", "OPMODE", [] (PluginGUI& g) -> juce::Component& { return g.modeButton; } },
    { "Routing", "RR", [] (PluginGUI& g) -> juce::Component& { return g.routingButton; } },
    { "Kill", "GFBL", [] (PluginGUI& g) -> juce::Component& { return g.killButton; } },
    { "Power", "BYPASS", [] (PluginGUI& g) -> juce::Component& { return g.powerButton; } },
    { "Sidechain", "EXTSC", [] (PluginGUI& g) -> juce::Component& { return g.advancedPanel.sidechainButton; } },
    { "tile E1", "EAH1", [] (PluginGUI& g) -> juce::Component& { return g.tapeHeadsSection.outputHeads[0]; } },
    { "tile F3", "FBAH3", [] (PluginGUI& g) -> juce::Component& { return g.tapeHeadsSection.feedbackHeads[2]; } },
};
} // namespace

// A click on one button, a click on another, and Undo at once: the second click goes back
// and the first stays; Redo repeats the second; two more Undos take back both. The first
// click is a head tile (for the tiles: SYNC), so a tile's click is also checked as the
// step before another.
TEST_F (ClickThenUndo, UndoAndRedoAtOnceActOnTheLastClickForEveryKindOfButton)
{
    constexpr int trials = 25;
    auto& undoButton = menuButton ("Undo button");
    auto& redoButton = menuButton ("Redo button");

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        const bool isTile = juce::String (kind.name).startsWith ("tile");
        const char* firstId = isTile ? "SYNCACTIVE" : "FBAH4";
        auto& first = isTile ? static_cast<juce::Component&> (panel().syncButton)
                             : static_cast<juce::Component&> (panel().tapeHeadsSection.feedbackHeads[3]);
        auto& control = kind.control (panel());
        int right = 0;

        for (int trial = 0; trial < trials; ++trial)
        {
            const auto firstBefore = value (firstId);
            click (first);
            const auto firstAfter = value (firstId);
            ASSERT_NE (firstAfter, firstBefore);

            const auto before = value (kind.id);
            click (control);
            const auto after = value (kind.id);
            ASSERT_NE (after, before) << "the click changed nothing";

            click (undoButton);
            bool ok = value (kind.id) == before && value (firstId) == firstAfter;
            click (redoButton);
            ok = ok && value (kind.id) == after && value (firstId) == firstAfter;
            click (undoButton);
            click (undoButton);
            ok = ok && value (kind.id) == before && value (firstId) == firstBefore;
            right += ok ? 1 : 0;

            // The next trial starts from the values before this one, with no redo left.
            processor.undoManager.clearUndoHistory();
        }

        std::cout << "[ figure   ] click, then Undo at once: " << kind.name << " " << right << " of " << trials
                  << " undo the click\n";
        EXPECT_EQ (right, trials);
    }
}
