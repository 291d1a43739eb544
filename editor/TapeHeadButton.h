#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ParameterAttachments.h"
#include "SharedTimer.h"

#include <functional>

// Global mouse listener that reports a press anywhere in the application outside one
// component (and outside that component's children).
class EditorFocusTracker : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component* trackedComponent = nullptr;
    std::function<void()> onClickOutside;
};

// One tile of the tape-heads section: the on/off toggle of one head's output or feedback,
// a two-axis control (drag up for level, right for pan), a small meter of what the head
// plays, and, after a double-click, a text field in which level and pan can be typed.
//
// All level and pan values here are the parameters' normalised values (0..1); the texts
// show them in the parameters' own units (level 0..100, pan -50..50).
//
// The toggle state is bound by the owner (a button attachment). Level and pan are written
// directly: a press starts an undo step and opens a change gesture on each axis it may
// move, and the release closes them; a wheel step and a typed entry are each an undo
// step and a gesture of their own (a wheel step during a press joins the press's). So
// every gesture is undone by itself, never together with the click or drag before it.
//
// A click switches the head at once, but its undo step is held back for the double-click
// time: a double-click opens the text field and leaves the head and the undo history as
// they were (the head is off between the two clicks; nothing can tell a single click
// from the first of two before the second comes). Message thread.
class BigTapeHeadButton : public juce::ToggleButton, public SharedTimer
{
public:
    BigTapeHeadButton (juce::Colour colour, juce::String label);
    ~BigTapeHeadButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    juce::MouseCursor getMouseCursor() override;
    void resized() override;
    void inputAttemptWhenModal() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    // Refreshes the value text: shown while showValues is set, hidden otherwise; leaves an
    // open inline editor alone.
    void updateTextDisplay();

    // Ends the inline editor; with applyValues the typed numbers are written first (the
    // first number is the level, the second the pan). Does nothing unless editing.
    void closeEditor (bool applyValues);

    // True while the inline editor is open for typing.
    bool isEditing() const;

    // The text of the value display for a normalised level and pan.
    static juce::String valueText (float level, float pan);

    static constexpr float dragPixelsForFullRange = 77.5f;
    static constexpr int dragThresholdPixels = 4;
    static constexpr float smoothWheelFactor = 1.2f, steppedWheelFactor = 0.215f;
    static constexpr int cursorRefreshMs = 33;

    juce::Colour headColour;
    juce::String label; // "E1" .. "F4"; kept with the tile, not drawn
    juce::TextEditor valueEditor;
    EditorFocusTracker focusTracker;
    float displayedLevel = 1.0f;
    float displayedPan = 0.5f;
    float meterLevel = 0.0f;
    juce::RangedAudioParameter* levelParameter = nullptr;
    juce::RangedAudioParameter* panParameter = nullptr;
    juce::AudioProcessorValueTreeState* undoState = nullptr; // where undo steps start; may be null
    juce::RangedAudioParameter* switchParameter = nullptr;   // the on/off the toggle is bound to; may be null
    float dragStartLevel = 0.0f;
    float dragStartPan = 0.0f;
    bool isDragging = false;
    bool editLevel = true;
    bool editPan = true;
    bool showValues = false;
    EditorAttachments::GestureHold levelGesture, panGesture;

private:
    void startUndoStep();
    void beginGestures (bool level, bool pan);
    void endOpenGestures();
    void setEditorPassive();

    bool isSecondPressOfDoubleClick (const juce::MouseEvent&) const;
    void startDeferredUndoStep();

    bool trackerRegistered = false;
    bool pressIgnored = false; // the current press arrived while the inline editor was open

    // The current press is the second of a double-click after a click that switched the
    // head: it toggles nothing, and the double-click takes the first click back. Its own
    // undo step starts only if it turns into something else (a drag, an Alt reset).
    bool secondPressOfDoubleClick = false;
    bool undoStepDeferred = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigTapeHeadButton)
};
