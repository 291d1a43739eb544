#pragma once

// Helpers of the panel tests: mouse events sent through a component's own window peer (so
// they take the framework's whole road: hit testing, drags captured by the pressed
// component, click counting), the value box of a knob, and a parameter state that holds
// only some of the plug-in's parameters.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

#include "TestHelpers.h"

namespace PanelTest
{
// Puts a component on the desktop as a window of its own and sends it mouse events at
// its own coordinates. Works without a display.
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& target) : component (target)
    {
        component.setVisible (true);
        component.addToDesktop (0);
    }

    ~PeerMouse() { component.removeFromDesktop(); }

    void move (juce::Point<float> p) { send (p, {}); }
    void press (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p) { send (p, {}); }

    // Press at `from`, drag in a few steps to `to`, release there: one gesture.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        for (int i = 1; i <= 4; ++i)
            dragTo (from + (to - from) * ((float) i / 4.0f));
        release (to);
    }

    // A click well apart in time from any earlier one, so it never counts as a double-click.
    void click (juce::Point<float> p)
    {
        time += 2000;
        press (p);
        release (p);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 20;
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The label a slider shows its value in (and takes typed text through).
inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// Types text into a knob's value box and commits it, as Return would.
inline void typeInto (juce::Slider& slider, const juce::String& text)
{
    if (auto* label = valueBoxOf (slider))
        label->setText (text, juce::sendNotificationSync);
}

// The parameter state writes parameter changes into its tree, and so into its undo
// manager, on its own timer; this does what that timer does, at once.
inline void flushToUndoHistory (juce::AudioProcessorValueTreeState& state) { state.copyState(); }

// A processor whose parameter state holds only the float parameters named, each 0..1000
// with default 1, plus an undo manager: for panels bound to a state that lacks some IDs.
class PartialStateProcessor : public testing_helpers::SilentProcessor
{
public:
    explicit PartialStateProcessor (std::initializer_list<const char*> ids)
        : state (*this, &undoManager, "PARTIAL", layoutOf (ids))
    {}

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layoutOf (std::initializer_list<const char*> ids)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto* id : ids)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (0.0f, 1000.0f),
                                                                     1.0f));
        return layout;
    }
};
} // namespace PanelTest
