#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class VantrelleEchoAudioProcessor;

// The main panel's static background: the reverb panel, the knob captions and the
// product title. Drawn in the panel's design coordinates (700 x 400).
class PanelComponent : public juce::Component
{
public:
    PanelComponent();

    void paint (juce::Graphics&) override;

    // The captions and the title; the last step of paint.
    void drawText (juce::Graphics&);

    // Where the title's typeface comes from: the shared display typeface, made from the
    // embedded font on first use. A null result draws the title in the default bold font
    // and asks again at the next paint. Replaceable so the fallback can be shown.
    std::function<juce::Typeface::Ptr()> titleTypeface;

    // The font the title is drawn in for a given typeface (null: the fallback).
    static juce::Font titleFontFor (juce::Typeface::Ptr typeface);

    static constexpr const char* titleText = "Vantrelle Echo";

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelComponent)
};

// The signal-flow wiring drawn over the whole panel. Each wire glows with the level the
// processor publishes for its part of the signal, and the green wires show where the
// reverb sits in the chain. Takes no mouse clicks. Message thread only.
class CircuitComponent : public juce::Component, public SharedTimer
{
public:
    CircuitComponent (VantrelleEchoAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~CircuitComponent() override;

    void paint (juce::Graphics&) override;

    // Every 33 ms: reads the published levels and repaints what changed visibly.
    void timerCallback() override;

    // What one tick does, without the repaint: reads the processor's published levels and
    // the routing, stores them, and returns the area that has to be drawn again (empty
    // when nothing changed visibly; the whole component after a routing change).
    juce::RectangleList<int> updateFromProcessor();

    enum class ArrowDirection
    {
        up = 0,
        down = 1,
        left = 2,
        right = 3
    };
    enum class ArrowSide
    {
        left = 0,
        right = 1,
        top = 2,
        bottom = 3
    };

    // A shaft along the centre line of the box (x, y, w, h) pointing in `direction`, with
    // one barb on `side` (left/top: left of a vertical shaft or above a horizontal one;
    // right/bottom: the other side), lit by `level` (0..1).
    static void drawSingleSidedArrow (juce::Graphics& g, float x, float y, float w, float h, ArrowDirection direction,
                                      ArrowSide side, float level, juce::Colour colour);

    // The displayed level for a published peak: doubled and clamped to 0..1; 0 for a NaN
    // or infinite peak.
    static float displayLevel (float peak) noexcept;

    // The path of such an arrow: tail to tip, then back to the barb's end.
    static juce::Path arrowPath (float x, float y, float w, float h, ArrowDirection direction, ArrowSide side);

    static constexpr int timerIntervalMs = 33;
    static constexpr float repaintThreshold = 0.005f;

    juce::AudioProcessorValueTreeState& apvts;
    VantrelleEchoAudioProcessor& audioProcessor;

    int lastRouting = -1;

    float wireInput = 0.4f;
    float wireDry = 0.4f;
    float wireDelayInput = 0.4f;
    float wireFeedbackPre = 0.4f;
    float wireFeedbackPost = 0.4f;
    float wireEchoPre = 0.4f;
    float wireEchoPost = 0.4f;
    float wireMix = 0.4f;
    float wireOutput = 0.4f;

private:
    // The nine levels in a fixed order (the order of the members above).
    std::array<float*, 9> levels() noexcept;
    int currentRouting() const noexcept;

    std::atomic<float>* routingValue = nullptr;

    // The levels as they were when a repaint was last asked for: a level that crept by
    // less than the threshold since then is still drawn with its old value, so a later
    // repaint includes its wires too.
    std::array<float, 9> requestedLevels {};

    void updateFixedOutlines (float pixelScale);

    // Per drawing item, the outlines of its fixed-width strokes at fixedOutlinesScale.
    std::vector<std::array<juce::Path, 2>> fixedOutlines;
    float fixedOutlinesScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircuitComponent)
};

// Dims the whole panel while the plug-in is bypassed and takes every click that lands on
// it, so nothing below can be used. The panel keeps the power button in front of it.
class BypassOverlay : public juce::Component
{
public:
    BypassOverlay();

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassOverlay)
};

// The credit line: a hyperlink to the maker's support page.
class SignatureLink : public juce::Component
{
public:
    SignatureLink();

    void resized() override;

    // A constant address: the link never opens anything built from user data.
    static constexpr const char* supportAddress = "https://quorvane.com/support";
    static constexpr const char* creditText = "by Ivo Marrast::Quorvane::V1.2";

    juce::HyperlinkButton link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignatureLink)
};
