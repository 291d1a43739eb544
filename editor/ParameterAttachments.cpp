#include "ParameterAttachments.h"

#include <map>

namespace EditorAttachments
{
namespace
{
// How many holds each parameter's gesture has (message thread).
std::map<juce::AudioProcessorParameter*, int>& gestureHolds()
{
    static std::map<juce::AudioProcessorParameter*, int> holds;
    return holds;
}
} // namespace

void startUndoStep (juce::AudioProcessorValueTreeState& state)
{
    if (state.undoManager == nullptr)
        return;

    state.copyState(); // the only public way to have the pending values written to the tree
    state.undoManager->beginNewTransaction();
}

void GestureHold::setParameter (juce::AudioProcessorParameter* newParameter)
{
    if (newParameter == parameter)
        return;

    end();
    parameter = newParameter;
}

void GestureHold::begin()
{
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
    startTimer (foreignChangeIntervalMs);
}

ParameterLink::~ParameterLink()
{
    stopTimer();
    parameter.removeListener (this);
}

void ParameterLink::sendInitialUpdate() { parameterValueChanged (parameter.getParameterIndex(), parameter.getValue()); }

void ParameterLink::setValueAsCompleteGesture (float newPlainValue)
{
    const auto normalised = parameter.convertTo0to1 (newPlainValue);

    if (parameter.getValue() != normalised)
    {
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
    if (gesture.isHeld())
        return;

    if (valueTreeState != nullptr)
        startUndoStep (*valueTreeState);

    gesture.begin();
}

void ParameterLink::setValueAsPartOfGesture (float newPlainValue)
{
    const auto normalised = parameter.convertTo0to1 (newPlainValue);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::endGesture() { gesture.end(); }

// Any thread. On a foreign thread only atomics are touched.
void ParameterLink::parameterValueChanged (int, float newNormalisedValue)
{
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

    if (parameter == nullptr)
        return;

    auto& param = *parameter;
    link = std::make_unique<ParameterLink> (
        param, [this] (float f) { setValue (f); }, &state);

    slider.valueFromTextFunction = [&param] (const juce::String& text) {
        return (double) param.convertFrom0to1 (param.getValueForText (text));
    };
    slider.textFromValueFunction = [&param] (double value) {
        return param.getText (param.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider's range keeps the parameter's own mapping and snapping.
    auto range = param.getNormalisableRange();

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

    link->sendInitialUpdate();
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
    button.setToggleState (newPlainValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        link->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace EditorAttachments
