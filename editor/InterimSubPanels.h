#pragma once

// INTERIM: minimal stand-ins for the main panel's sub-panels (tape-heads section, tone box,
// advanced panel, background and wiring drawings, bypass overlay, credit line) while they
// are built elsewhere. Each has the real class's name, constructor and the members the
// main panel uses, draws only a labelled frame, and binds nothing. This file goes as soon
// as the real classes are in.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VantrelleEchoAudioProcessor;

namespace interim
{
struct Placeholder : juce::Component
{
    explicit Placeholder (juce::String label) : text (std::move (label)) {}

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::grey.withAlpha (0.6f));
        g.drawRect (getLocalBounds());
        g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
    }

    juce::String text;
};
} // namespace interim

struct BigTapeHeadButton : interim::Placeholder
{
    BigTapeHeadButton() : Placeholder ("tile") {}
    void updateTextDisplay() {}
    bool showValues = false;
};

struct TapeHeadsSectionComponent : interim::Placeholder
{
    TapeHeadsSectionComponent (VantrelleEchoAudioProcessor&, juce::AudioProcessorValueTreeState&)
        : Placeholder ("tape heads (interim)") {}

    std::array<BigTapeHeadButton, 4> outputHeads, feedbackHeads;
};

struct TapeAmpComponent : interim::Placeholder
{
    TapeAmpComponent (VantrelleEchoAudioProcessor&, juce::AudioProcessorValueTreeState&)
        : Placeholder ("delay tone (interim)") {}
};

struct AdvancedPanel : interim::Placeholder
{
    AdvancedPanel (VantrelleEchoAudioProcessor&, juce::AudioProcessorValueTreeState&)
        : Placeholder ("advanced panel (interim)") {}
};

struct PanelComponent : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1b1b1e)); }
};

struct CircuitComponent : juce::Component
{
    CircuitComponent (juce::AudioProcessorValueTreeState&, VantrelleEchoAudioProcessor&)
    {
        setInterceptsMouseClicks (false, false);
    }
};

struct BypassOverlay : juce::Component
{
    BypassOverlay() { setInterceptsMouseClicks (true, true); }
    bool hitTest (int, int) override { return true; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.6f)); }
};

struct SignatureLink : interim::Placeholder
{
    SignatureLink() : Placeholder ("by Ivo Marrast::Quorvane::V1.2") {}
};
