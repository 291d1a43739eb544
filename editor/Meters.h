#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <atomic>

// Vertical peak meter on a -60..0 dBFS scale, with a clip mark at full scale.
class Meter : public juce::Component, public SharedTimer, public juce::SettableTooltipClient
{
public:
    Meter();
    ~Meter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Height in pixels of the bar for a level in a meter of the given height.
    static float barHeightFor (float levelToShow, float height);

    float level = 0.0f; // linear amplitude, 1 = 0 dBFS
    const juce::Atomic<float>* source = nullptr;
};

// The ducker's output in one bar: the wet level after the reduction rising from the bottom
// and the gain reduction hanging from the top.
class CompressionMeter : public juce::Component, public SharedTimer, public juce::SettableTooltipClient
{
public:
    CompressionMeter();
    ~CompressionMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // What a wet level and a reduction draw in a meter of the given height: the top of
    // the level bar, the height of the reduction hanging from the top, the clip mark,
    // whether the reduction shows at all and whether its edge line meets the bar.
    struct Shape
    {
        float barTop = 0.0f, reductionHeight = 0.0f;
        bool clipMark = false, reductionShown = false, edgeOnBar = false;
    };
    static Shape shapeFor (float wet, float gainReduction, float height);

    float wetLevel = 0.0f, gainReductionLevel = 0.0f;
    const juce::Atomic<float>* wetSource = nullptr;
    const juce::Atomic<float>* gainReductionSource = nullptr;
};

// The gain reduction as text in dB.
class GainReductionLabel : public juce::Component, public juce::SettableTooltipClient, public SharedTimer
{
public:
    GainReductionLabel();
    ~GainReductionLabel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The reduction in dB shown for a reduction value (1 minus the applied gain).
    static float reductionDb (float reduction);

    float displayedReduction = 0.0f;
    const juce::Atomic<float>* source = nullptr;
};

// Round LED whose brightness follows the delay-time LFO, scaled by the modulation depth.
// A click switches it dark and back. While hovered its tooltip shows the current
// modulation offset and the resulting pitch shift.
class LED : public juce::Component, public juce::SettableTooltipClient, public SharedTimer
{
public:
    explicit LED (juce::AudioProcessorValueTreeState& state);
    ~LED() override;

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;

    // The hover tooltip for an LFO value (0..1), a depth and a delay time in ms.
    static juce::String liveTooltip (const juce::String& base, float lfo, float depthMs, float delayMs);
    // Brightness scale for a modulation depth in ms.
    static float depthToBrightness (float depthMs);

    // The grey level (0..255) the LED draws for its state.
    juce::uint8 drawnLevel() const;

    bool isOn = true;
    float smoothedLfo = 0.0f;
    float brightness = 0.0f;
    juce::String baseTooltip;
    std::atomic<float>* depthValue = nullptr;
    const juce::Atomic<float>* lfoSource = nullptr;
    juce::uint8 lastDrawnLevel = 0;
    const std::atomic<float>* delayTimeSource = nullptr; // delay time in ms, as the processor publishes it
};

// Red lamp for a self-oscillating feedback setting; its owner sets isLit and repaints.
class WarningLED : public juce::Component, public juce::SettableTooltipClient
{
public:
    void paint (juce::Graphics&) override;

    bool isLit = false;
};
