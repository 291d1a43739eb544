#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginProcessor.h"
#include "SharedTimer.h"

// Tells the editor's timers (SharedTimer) when they may rest and when to run again: its
// processor's blocks and parameter changes are the activity they follow, a mouse event
// anywhere over the editor (which also comes with a change of Shift or Ctrl) wakes them,
// and a processor that sees audio again after the editor's timers rested gets its own
// service timer running too. Message thread only.
class EditorActivity : private SharedTimer::ActivitySource, private juce::MouseListener
{
public:
    EditorActivity (juce::Component& editorToWatch, VantrelleEchoAudioProcessor& p);
    ~EditorActivity() override;

private:
    uint64_t activityCount() const noexcept override { return processor.getActivityCount(); }
    bool canMoveUnseen() const noexcept override { return processor.isPrepared(); }
    void activityResumed() override { processor.wakeService(); }

    void mouseMove (const juce::MouseEvent&) override { SharedTimer::wake(); }
    void mouseEnter (const juce::MouseEvent&) override { SharedTimer::wake(); }
    void mouseExit (const juce::MouseEvent&) override { SharedTimer::wake(); }
    void mouseDown (const juce::MouseEvent&) override { SharedTimer::wake(); }
    void mouseDrag (const juce::MouseEvent&) override { SharedTimer::wake(); }
    void mouseUp (const juce::MouseEvent&) override { SharedTimer::wake(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { SharedTimer::wake(); }

    juce::Component& editor;
    VantrelleEchoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (EditorActivity)
};
