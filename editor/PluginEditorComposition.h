#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorActivity.h"
#include "MenuBar.h"
#include "PluginGUI.h"
#include "PluginProcessor.h"

// The whole user interface in design pixels, 700 wide and 455 high (550 with the advanced
// panel open): the menu bar, the main panel and the description bar below it. The editor
// scales it as one piece.
//
// The description bar shows the tooltip of the control under the mouse, else the preset's
// description, which the user can edit in place; while the plug-in is bypassed it says so.
// A 200 ms timer keeps it current (resting with the editor's other timers while nothing
// moves). Message thread only.
class PluginEditorComposition : public juce::Component, public SharedTimer
{
public:
    PluginEditorComposition (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~PluginEditorComposition() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int designWidth = 700, closedHeight = 455, openHeight = 550;
    static constexpr int menuBarHeight = 30, descriptionBarHeight = 25;
    static constexpr int timerIntervalMs = 200;

    static inline const juce::Colour tooltipTextColour { 0xa0ffffff };
    static inline const juce::Colour descriptionTextColour { 0x90ffffff };
    static inline const juce::String bypassedText { "This plugin is currently bypassed." };

    PluginGUI pluginGUI;
    VantrelleEchoAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    MenuBar menuBar;
    juce::TextEditor descriptionBar;

private:
    void showFromStart (const juce::String& text);

    // Lets the editor's timers rest while nothing moves (made after the panels, so it
    // goes before them).
    EditorActivity activity { *this, processor };

    // Only compared with the next tick's, never used to reach the component.
    juce::Component* lastComponentUnderMouse = nullptr;
    juce::String lastText; // what the bar was last given

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorComposition)
};
