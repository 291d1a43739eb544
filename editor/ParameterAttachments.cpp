/*
 * Links editor controls to processor parameters and keeps their edits undoable. ParameterLink
 * listens to one parameter and passes each change to its control: at once on the thread that made
 * the link, otherwise through a pending flag. Edits are wrapped in host change gestures counted
 * per parameter, so overlapping holds share one begin and one end, and each gesture start opens an
 * undo transaction. One step per state can instead be held back: its value goes quietly into the
 * tree and is recorded as a single action when its timer runs out or before the next undo step,
 * undo or redo, or it is withdrawn to restore the old value.
 */
#include "ParameterAttachments.h"

#include <map>
#include <memory>

namespace EditorAttachments
{
namespace
{
// How many holds each parameter's gesture has (message thread).
std::map<juce::AudioProcessorParameter*, int>& gestureHolds()
{
    // Keyed by parameter; an entry lives from the first begin to the last end. Example: two holds
    // begin (count 1 calls beginChangeGesture, count 2 does nothing); the first end leaves 1 and
    // the second erases the entry and calls endChangeGesture.
    static std::map<juce::AudioProcessorParameter*, int> holds;
    return holds;
}
} // namespace

//==============================================================================
namespace
{
// The parameter state's tree entry of a parameter and the value it holds there (the
// state's own names for them).
juce::ValueTree treeEntryOf (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter)
{
    // An invalid tree results when no child's "id" matches, which holdBackStep treats as nothing
    // to hold back.
    return state.state.getChildWithProperty ("id", parameter.paramID);
}

const juce::Identifier treeValueId { "value" };

// Writes a value into a tree entry the way the state's own undo does, without recording
// anything; the state moves the parameter to it.
void writeQuietly (juce::ValueTree entry, float plainValue) { entry.setProperty (treeValueId, plainValue, nullptr); }

// A value change recorded after the fact: its value is in the tree already.
class RecordedChange : public juce::UndoableAction
{
public:
    // The entry shares the state's tree, so undo and redo write straight into the live parameter
    // state.
    RecordedChange (juce::ValueTree treeEntry, float before, float after)
        : entry (std::move (treeEntry)), valueBefore (before), valueAfter (after)
    {}

    // Runs once inside UndoManager::perform, where it rewrites the value the tree already holds.
    bool perform() override
    {
        writeQuietly (entry, valueAfter);
        return true;
    }

    bool undo() override
    {
        writeQuietly (entry, valueBefore);
        return true;
    }

private:
    juce::ValueTree entry;
    const float valueBefore, valueAfter;
};

// One pending undo step for one parameter: the change is already applied, but its recording waits
// on a timer so a quick follow-up, such as the second press of a double-click, can withdraw it.
class HeldBackStep : private juce::Timer
{
public:
    HeldBackStep (juce::AudioProcessorValueTreeState& s, juce::RangedAudioParameter& p, float normalisedBefore)
        : state (s), parameter (p), entry (treeEntryOf (s, p)), before (normalisedBefore), after (p.getValue())
    {
        // With the tree already holding the new value, the state's own timer records nothing.
        writeQuietly (entry, plain (after));
        // Timer runs out, then timerCallback records the step through recordHeldBackStep, which
        // also removes it from the map.
        keep();
    }

    ~HeldBackStep() override { stopTimer(); }

    // Called again while the step is pending, this restarts the countdown; with a 400 ms
    // double-click time the step waits 500 ms.
    void keep()
    {
        // A little past the double-click time, which counts from the first press.
        startTimer (juce::MouseEvent::getDoubleClickTimeout() + 100);
    }

    void record()
    {
        auto* undoManager = state.undoManager;

        // Not when the state was replaced meanwhile (a loaded state drops the history).
        if (undoManager == nullptr || entry.getParent() != state.state)
            return;

        undoManager->beginNewTransaction();
        // A new transaction of its own keeps this change from merging into whatever was recorded
        // before.
        undoManager->perform (new RecordedChange (entry, plain (before), plain (after)));
    }

    void withdraw()
    {
        // The parameter goes back through a host gesture first; the quiet tree write then keeps
        // the state from recording the restore as a change.
        setAsGesture (parameter, before);
        writeQuietly (entry, plain (before));
    }

    const juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    float plain (float normalised) const { return parameter.convertFrom0to1 (normalised); }
    void timerCallback() override { recordHeldBackStep (state); }

    juce::AudioProcessorValueTreeState& state;
    juce::RangedAudioParameter& parameter;
    juce::ValueTree entry;
    const float before, after;
};

std::map<juce::AudioProcessorValueTreeState*, std::unique_ptr<HeldBackStep>>& heldBackSteps()
{
    // At most one held-back step per state; a new one replaces the old only after the old was
    // recorded.
    static std::map<juce::AudioProcessorValueTreeState*, std::unique_ptr<HeldBackStep>> steps;
    return steps;
}

HeldBackStep* heldBackStepOf (juce::AudioProcessorValueTreeState& state)
{
    const auto found = heldBackSteps().find (&state);
    return found != heldBackSteps().end() ? found->second.get() : nullptr;
}
} // namespace

void holdBackStep (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                   float normalisedValueBefore)
{
    // Any step still pending for this state is recorded first, so it is neither lost nor merged
    // with the new one.
    recordHeldBackStep (state);

    // Nothing is held back without an undo manager, without a tree entry, or when the value did
    // not move.
    if (state.undoManager == nullptr || ! treeEntryOf (state, parameter).isValid()
        || parameter.getValue() == normalisedValueBefore)
        return;

    heldBackSteps()[&state] = std::make_unique<HeldBackStep> (state, parameter, normalisedValueBefore);
}

bool isStepHeldBack (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter)
{
    const auto* step = heldBackStepOf (state);
    return step != nullptr && &step->getParameter() == &parameter;
}

void keepStepHeldBack (juce::AudioProcessorValueTreeState& state)
{
    if (auto* step = heldBackStepOf (state))
        step->keep();
}

void recordHeldBackStep (juce::AudioProcessorValueTreeState& state)
{
    const auto found = heldBackSteps().find (&state);

    if (found == heldBackSteps().end())
        return;

    // Taken out of the map before recording, so anything reached from record that asks for the
    // held-back step finds none and cannot record it twice; the step is destroyed when this
    // function returns.
    const auto step = std::move (found->second);
    heldBackSteps().erase (found);
    step->record();
}

bool withdrawHeldBackStep (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter)
{
    // False means nothing was held back for this parameter, and any step for another parameter
    // stays pending.
    if (! isStepHeldBack (state, parameter))
        return false;

    const auto found = heldBackSteps().find (&state);
    const auto step = std::move (found->second);
    heldBackSteps().erase (found);
    step->withdraw();
    return true;
}

//==============================================================================
void startUndoStep (juce::AudioProcessorValueTreeState& state, const juce::String& name)
{
    recordHeldBackStep (state);

    if (state.undoManager == nullptr)
        return;

    // Flushing first lets the new transaction start from the tree's current values rather than
    // pick up older pending ones.
    state.copyState(); // the only public way to have the pending values written to the tree
    state.undoManager->beginNewTransaction (name);
}

bool undo (juce::AudioProcessorValueTreeState& state)
{
    recordHeldBackStep (state);

    if (state.undoManager == nullptr)
        return false;

    state.copyState();
    // The result is the undo manager's: false when there was nothing to undo.
    return state.undoManager->undo();
}

bool redo (juce::AudioProcessorValueTreeState& state)
{
    recordHeldBackStep (state);

    if (state.undoManager == nullptr)
        return false;

    state.copyState();
    return state.undoManager->redo();
}

void GestureHold::setParameter (juce::AudioProcessorParameter* newParameter)
{
    // Switching parameters ends any hold on the old one; the new parameter starts unheld.
    if (newParameter == parameter)
        return;

    end();
    parameter = newParameter;
}

void GestureHold::begin()
{
    // Repeated begin calls on one hold count once, so one end balances them.
    if (held || parameter == nullptr)
        return;

    held = true;

    if (++gestureHolds()[parameter] == 1)
        parameter->beginChangeGesture();
}

void GestureHold::end()
{
    if (! held)
        return;

    held = false;
    auto& holds = gestureHolds();
    const auto entry = holds.find (parameter);

    // No entry left means the count was already settled, so no second endChangeGesture is sent.
    if (entry == holds.end())
        return;

    if (--entry->second <= 0)
    {
        holds.erase (entry);
        parameter->endChangeGesture();
    }
}

void setAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // The hold is begun around the change; if another hold already holds this parameter, no second
    // beginChangeGesture reaches the host.
    GestureHold hold (&parameter);
    hold.begin();
    parameter.setValueNotifyingHost (normalisedValue);
}

//==============================================================================
ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> setter,
                              juce::AudioProcessorValueTreeState* state)
    : parameter (p), valueTreeState (state), setValue (std::move (setter)),
      ownerThread (juce::Thread::getCurrentThreadId())
{
    parameter.addListener (this);
    // The timer is stopped first in the destructor so nothing is serviced after the listener is
    // gone.
    startTimer (foreignChangeIntervalMs);
}

ParameterLink::~ParameterLink()
{
    stopTimer();
    parameter.removeListener (this);
}

// Goes through the listener path, so on the owner thread the control receives the current value at
// once.
void ParameterLink::sendInitialUpdate() { parameterValueChanged (parameter.getParameterIndex(), parameter.getValue()); }

void ParameterLink::setValueAsCompleteGesture (float newPlainValue)
{
    const auto normalised = parameter.convertTo0to1 (newPlainValue);

    if (parameter.getValue() != normalised)
    {
        // Inside a running gesture (a drag) the change joins it instead of opening another gesture
        // and undo step.
        if (gesture.isHeld())
        {
            parameter.setValueNotifyingHost (normalised);
            return;
        }

        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture();
    }
}

void ParameterLink::beginGesture()
{
    // The undo transaction starts only with the outermost begin, so one drag gives one undo step.
    if (gesture.isHeld())
        return;

    if (valueTreeState != nullptr)
        startUndoStep (*valueTreeState);

    gesture.begin();
}

void ParameterLink::setValueAsPartOfGesture (float newPlainValue)
{
    const auto normalised = parameter.convertTo0to1 (newPlainValue);

    // No gesture or undo step is opened here; it relies on beginGesture having been called.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::endGesture() { gesture.end(); }

// Any thread. On a foreign thread only atomics are touched.
void ParameterLink::parameterValueChanged (int, float newNormalisedValue)
{
    // Stored before either branch so a later serviceForeignChange applies the newest value, not
    // the first one flagged.
    lastValue.store (newNormalisedValue);

    if (juce::Thread::getCurrentThreadId() == ownerThread)
    {
        foreignChangePending.store (false);
        apply();
    }
    else
    {
        foreignChangePending.store (true);
    }
}

void ParameterLink::serviceForeignChange()
{
    // exchange clears the flag as it reads it: several foreign changes between two checks give one
    // apply, with the latest value.
    if (foreignChangePending.exchange (false))
        apply();
}

void ParameterLink::apply()
{
    if (setValue != nullptr)
        setValue (parameter.convertFrom0to1 (lastValue.load()));
}

//==============================================================================
SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                    juce::Slider& s)
    : slider (s)
{
    auto* parameter = state.getParameter (parameterID);

    // Unknown ID: no link and no listener, and the destructor skips removeListener to match.
    if (parameter == nullptr)
        return;

    auto& param = *parameter;
    link = std::make_unique<ParameterLink> (
        param, [this] (float f) { setValue (f); }, &state);

    // Text is parsed by the parameter itself and converted to the slider's plain scale.
    slider.valueFromTextFunction = [&param] (const juce::String& text) {
        return (double) param.convertFrom0to1 (param.getValueForText (text));
    };
    slider.textFromValueFunction = [&param] (double value) {
        // The 0 passes no length limit to the parameter's text.
        return param.getText (param.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider's range keeps the parameter's own mapping and snapping.
    auto range = param.getNormalisableRange();

    // Each lambda takes the slider's current start and end into a copy of the parameter's range,
    // so the parameter's own mapping still applies if the slider bounds change.
    auto from0To1 = [range] (double start, double end, double normalised) mutable {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertFrom0to1 ((float) normalised);
    };
    auto to0To1 = [range] (double start, double end, double mapped) mutable {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertTo0to1 ((float) mapped);
    };
    auto snap = [range] (double start, double end, double mapped) mutable {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.snapToLegalValue ((float) mapped);
    };

    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end, std::move (from0To1),
                                                  std::move (to0To1), std::move (snap) };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // This happens before the listener is added, so setting the initial value does not echo back
    // to the parameter.
    link->sendInitialUpdate();
    // Called by hand so the slider updates what depends on its value; the synchronous notification
    // above reached no listener yet.
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    if (link != nullptr)
        slider.removeListener (this);
}

void SliderAttachment::setValue (float newPlainValue)
{
    // Guard held during the synchronous notification so the slider's change is not sent back to
    // the parameter as a user edit.
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
    slider.setValue (newPlainValue, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        link->setValueAsPartOfGesture ((float) slider.getValue());
}

void SliderAttachment::sliderDragStarted (juce::Slider*) { link->beginGesture(); }
void SliderAttachment::sliderDragEnded (juce::Slider*) { link->endGesture(); }

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                    juce::Button& b)
    : button (b)
{
    auto* parameter = state.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    link = std::make_unique<ParameterLink> (
        *parameter, [this] (float f) { setValue (f); }, &state);
    link->sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    if (link != nullptr)
        button.removeListener (this);
}

void ButtonAttachment::setValue (float newPlainValue)
{
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
    // The plain value is split at 0.5: for example 0.4 shows off and 0.5 shows on.
    button.setToggleState (newPlainValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // A click sends 1 or 0 as one complete gesture, opening its own undo step.
    if (! ignoreCallbacks)
        link->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace EditorAttachments
