#pragma once

// A tape-heads section on a real processor, put on the desktop (headless) so that mouse
// input goes through the framework's whole event pipeline: hit testing, drag tracking,
// double-click detection, global mouse listeners.

#include "WidgetTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

#include "MessagePump.h"
#include "PluginProcessor.h"
#include "TapeHeadsSection.h"

namespace TapeHeadTest
{
using Mods = juce::ModifierKeys;
constexpr int shift = Mods::shiftModifier, ctrl = Mods::ctrlModifier, alt = Mods::altModifier;

// Records the host-visible change gestures ("WLH1+" for a begin, "WLH1-" for an end) and
// every parameter ID the processor reported a change of.
struct GestureLog : juce::AudioProcessorListener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.push_back (idOf (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.push_back (idOf (index) + "+");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.push_back (idOf (index) + "-");
    }

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;
        return "?";
    }

    void clear()
    {
        gestures.clear();
        changed.clear();
    }

    juce::AudioProcessor& processor;
    std::vector<juce::String> gestures;
    std::vector<juce::String> changed;
};

// True when, per parameter, the logged gestures alternate begin, end, ... and the last
// one ended: none began twice, none ended without beginning, none was left open.
inline bool gesturesAreBalanced (const std::vector<juce::String>& gestures)
{
    std::map<juce::String, bool> open;

    for (const auto& g : gestures)
    {
        const auto id = g.dropLastCharacters (1);
        const auto begins = g.endsWithChar ('+');

        if (open[id] == begins)
            return false;

        open[id] = begins;
    }

    for (const auto& [id, isOpen] : open)
        if (isOpen)
            return false;

    return true;
}

// Counts the repaint requests a component makes (its own and its children's). Installed
// as the component's cached image, so the component stops painting while it is in place.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

class SectionFixture : public WidgetTest::GuiFixture
{
protected:
    SectionFixture()
    {
        Mods::currentModifiers = {};
        section.setBounds (0, 0, 260, 195);
        section.setVisible (true);
        section.timerCallback();
    }

    ~SectionFixture() override { Mods::currentModifiers = {}; }

    // Puts the section on the desktop; the mouse helpers below need it there.
    void showOnDesktop()
    {
        section.addToDesktop (0);
        ASSERT_NE (section.getPeer(), nullptr);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    float value (const char* id) { return parameter (id).getValue(); }
    void set (const char* id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    BigTapeHeadButton& e (int head) { return section.outputHeads[(size_t) head - 1]; }
    BigTapeHeadButton& f (int head) { return section.feedbackHeads[(size_t) head - 1]; }

    // A point of a tile in section (= peer) coordinates.
    juce::Point<float> at (BigTapeHeadButton& tile, float x = 27.0f, float y = 27.0f)
    {
        return tile.getPosition().toFloat() + juce::Point<float> (x, y);
    }

    // Raw pointer input, as the windowing system would deliver it. `keys` are the keyboard
    // modifiers held; times advance so that separate clicks never count as double-clicks.
    void send (juce::Point<float> position, int keys, bool buttonDown)
    {
        const auto mods = Mods (keys | (buttonDown ? Mods::leftButtonModifier : 0));
        Mods::currentModifiers = mods;
        section.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, now);
        now += 10;
    }

    void press (juce::Point<float> position, int keys = 0)
    {
        now += 1000;
        send (position, keys, false);
        send (position, keys, true);
    }

    void dragTo (juce::Point<float> position, int keys = 0) { send (position, keys, true); }
    void release (juce::Point<float> position, int keys = 0) { send (position, keys, false); }

    void click (juce::Point<float> position, int keys = 0)
    {
        press (position, keys);
        release (position, keys);
    }

    void drag (juce::Point<float> from, juce::Point<float> to, int keys = 0)
    {
        press (from, keys);
        dragTo (from + (to - from) * 0.5f, keys);
        dragTo (to, keys);
        release (to, keys);
    }

    void doubleClick (juce::Point<float> position)
    {
        now += 1000;
        send (position, 0, false);
        send (position, 0, true);
        send (position, 0, false);
        send (position, 0, true);
        send (position, 0, false);
    }

    void wheel (juce::Point<float> position, float deltaY, bool smooth, int keys = 0)
    {
        send (position, keys, false);
        auto details = WidgetTest::wheel (deltaY, smooth);
        section.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, now, details);
        now += 10;
    }

    // Keys typed into a tile's inline editor (the editor's own key handling).
    static void type (BigTapeHeadButton& tile, const juce::String& text)
    {
        for (auto c : text)
            tile.valueEditor.keyPressed (juce::KeyPress ((int) c, {}, c));
    }

    static bool pressKey (BigTapeHeadButton& tile, int keyCode)
    {
        return tile.valueEditor.keyPressed (juce::KeyPress (keyCode));
    }

    // Return or Escape in an open inline editor; the editor reports both keys through a
    // posted message, so this waits for the editor to close.
    static bool finishEditing (BigTapeHeadButton& tile, int keyCode)
    {
        return pressKey (tile, keyCode) && message_pump::pumpUntil ([&tile] { return ! tile.isEditing(); });
    }

    VantrelleEchoAudioProcessor processor;
    TapeHeadsSectionComponent section { processor, processor.apvts };
    juce::int64 now = juce::Time::currentTimeMillis();
};
} // namespace TapeHeadTest
