#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <atomic>
#include <functional>

// Slider and button attachments for the editor's controls, made like the framework's
// (same construction, same gestures, same undo steps in the parameter state's undo
// manager), but safe to notify from the audio thread.
//
// A host may automate a parameter on the audio thread (the LV2 wrapper delivers every
// parameter change inside run()). The framework's attachments then ask
// MessageManager::isThisTheMessageThread(), which locks a mutex in this framework version,
// and post a message (a lock, and an allocation when the queue grows). These only store
// the value and raise an atomic flag there; a timer on the message thread moves the
// control. A change made on the message thread (the control itself, undo, a state load
// there) moves the control at once, as with the framework's attachments.
namespace EditorAttachments
{
// Starts a new undo step for the change that follows. The parameter state writes
// parameter values into its tree (where the undo manager records them) lazily, on a
// timer; the values changed so far are written first, so that they stay in the step
// before even when the next gesture follows within that timer's interval. Message thread.
//
// A click's step that is held back (below) is recorded first, as a step of its own.
void startUndoStep (juce::AudioProcessorValueTreeState& state, const juce::String& name = {});

// Undo and redo for the editor: every path that takes back or repeats a step comes here.
// The values of the last gesture may not have reached the tree yet (a click followed at
// once by Undo), and a held-back click is not recorded yet; both are recorded first, so
// the step taken back is always the last one the musician made. Message thread.
bool undo (juce::AudioProcessorValueTreeState& state);
bool redo (juce::AudioProcessorValueTreeState& state);

// A click on a head tile may be the first half of a double-click, which opens the tile's
// text field and must leave the head and the history as they were. Its value is set at
// once (the head switches without delay), but its undo step is held back for the
// double-click time: recorded as a step of its own by the next startUndoStep, undo or
// redo, or when that time has passed; withdrawn, with the old value put back, when the
// double-click comes. One held-back step per parameter state; holding another records
// the one before. Message thread.
void holdBackStep (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                   float normalisedValueBefore);
bool isStepHeldBack (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter);
// Holds the step back for another double-click time (the second press has come).
void keepStepHeldBack (juce::AudioProcessorValueTreeState& state);
void recordHeldBackStep (juce::AudioProcessorValueTreeState& state);
// Puts the old value back as a gesture and drops the step; false if none was held.
bool withdrawHeldBackStep (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter);

// One control's hold on a parameter's change gesture. begin() while held and end() while
// not held do nothing, so a control whose events arrive unpaired (a double-click inside
// a press, a release without a press, a press from a second pointer) never begins a
// gesture twice nor ends one that never began. Controls that share a parameter are
// counted together: the host sees the gesture begin with the first hold and end with
// the last. The destructor ends a gesture still held. Message thread.
class GestureHold
{
public:
    GestureHold() = default;
    explicit GestureHold (juce::AudioProcessorParameter* p) : parameter (p) {}
    ~GestureHold() { end(); }

    // Ends a held gesture on the old parameter first.
    void setParameter (juce::AudioProcessorParameter* newParameter);

    void begin();
    void end();
    bool isHeld() const noexcept { return held; }

private:
    juce::AudioProcessorParameter* parameter = nullptr;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (GestureHold)
};

// Sets a parameter as one complete gesture of its own (begin, value, end). While another
// control holds a gesture on it, the value joins that gesture instead.
void setAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue);

// One parameter's link to a control: the control's side starts and ends gestures and
// sets values, the parameter's side calls setValue (in plain units) on the message thread.
class ParameterLink : private juce::AudioProcessorParameter::Listener, private SharedTimer
{
public:
    // state: where undo steps are started (may be null: no undo steps).
    ParameterLink (juce::RangedAudioParameter& parameter, std::function<void (float)> setValue,
                   juce::AudioProcessorValueTreeState* state);
    ~ParameterLink() override;

    void sendInitialUpdate();

    // One complete undoable step (a click).
    void setValueAsCompleteGesture (float newPlainValue);

    // A drag: begin starts a new undo step and tells the host. Unpaired calls are ignored
    // (see GestureHold); the link ends a gesture still open when it goes.
    void beginGesture();
    void setValueAsPartOfGesture (float newPlainValue);
    void endGesture();

    // Moves the control to a value that changed on another thread, if one did. The timer
    // calls it; message thread only.
    void serviceForeignChange();

    bool hasForeignChangePending() const noexcept { return foreignChangePending.load(); }

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    static constexpr int foreignChangeIntervalMs = 16;

private:
    void parameterValueChanged (int, float newNormalisedValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { serviceForeignChange(); }

    void apply();

    juce::RangedAudioParameter& parameter;
    juce::AudioProcessorValueTreeState* const valueTreeState;
    GestureHold gesture { &parameter };
    const std::function<void (float)> setValue;

    // The thread that built the link: the message thread, where controls live.
    const juce::Thread::ThreadID ownerThread;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> foreignChangePending { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

// Binds a slider to a parameter: the slider takes the parameter's range, text functions
// and default (for double-click), and a drag is one gesture.
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

    // Null when the parameter ID is unknown (the slider is then left unbound).
    ParameterLink* getLink() const noexcept { return link.get(); }

private:
    void setValue (float newPlainValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    std::unique_ptr<ParameterLink> link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderAttachment)
};

// Binds a toggle button to a parameter: on is 1, off is 0, a click is one gesture.
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& button);
    ~ButtonAttachment() override;

    ParameterLink* getLink() const noexcept { return link.get(); }

private:
    void setValue (float newPlainValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    std::unique_ptr<ParameterLink> link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonAttachment)
};
} // namespace EditorAttachments
