/*
 * Builds a panel of three titled boxes: a glide knob, four LFO knobs with two LEDs, and ducking
 * controls with two meters, a gain-reduction readout and a sidechain toggle. Each control is bound
 * to a value-tree parameter only when that parameter exists. resized splits the width 10% / 32% /
 * rest into the three boxes and lays the controls out inside them. paint draws the boxes, a
 * caption above each control and a threshold marker beside the sidechain meter, and stores the
 * marker's hit area. The mouse handlers use that stored area to drag the threshold knob, and a
 * timer keeps the depth knob's tooltip showing semitone ranges while the mouse is on it.
 */
#include "AdvancedPanel.h"

#include "MyFonts.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int knobSize = 50;
constexpr int titleBandHeight = 30;
constexpr float thresholdFloorDb = -60.0f;
const juce::String depthTooltipBase { "Delay time Modulation Amount." };

// A w x h box centred in r (offsets truncated toward zero, so a box wider than r sticks
// out on both sides).
juce::Rectangle<int> centredIn (juce::Rectangle<int> r, int w, int h)
{
    // Example: r 100 wide with w 50 gives an x offset of 25; r 40 wide with w 50 gives (40 - 50) /
    // 2 = -5.
    return { r.getX() + (r.getWidth() - w) / 2, r.getY() + (r.getHeight() - h) / 2, w, h };
}

// The part of a box below its title band.
juce::Rectangle<int> belowTitle (juce::Rectangle<int> area)
{
    // The trim is capped at the box's height, so a box shorter than the 30 px band leaves an empty
    // area.
    return area.withTrimmedTop (juce::jmin (titleBandHeight, area.getHeight()));
}

ButtonTheme sidechainTheme()
{
    return { ButtonThemes::darkBase,
             juce::Colours::goldenrod.darker (0.8f),
             juce::Colour (0xff555555),
             juce::Colour (0xff2b1f00),
             juce::Colours::goldenrod.darker (0.2f),
             juce::Colours::white,
             juce::Colours::goldenrod.darker (0.4f) };
}

// Returns null when the state has no parameter with that id, which leaves the control unbound
// rather than building an attachment to a missing parameter.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& state, const juce::String& id, Control& control)
{
    if (state.getParameter (id) == nullptr)
        return nullptr;

    return std::make_unique<Attachment> (state, id, control);
}

void drawTitledBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, juce::Colour colour,
                    int panelWidth, int panelHeight)
{
    const auto a = area.toFloat();
    // Vertical fill from the given colour at the top to 20% darker at the bottom.
    g.setGradientFill (
        juce::ColourGradient (colour, a.getX(), a.getY(), colour.darker (0.2f), a.getX(), a.getBottom(), false));
    g.fillRect (area);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (myFonts::getFont ("Avenir Next", 12.0f, juce::Font::bold, 0.05f));
    // The title sits in an 18 px band at the top, inset 10 px each side; the jmax calls stop a
    // narrow or short box from giving a negative size.
    g.drawText (title,
                juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (0, area.getWidth() - 20),
                                      juce::jmax (0, juce::jmin (18, area.getHeight()))),
                juce::Justification::centred, true);

    // A faint 1 px divider on the box's right edge, 15 px from the panel's top and bottom. It is
    // drawn only when the box ends more than 10 px before the panel's right edge, so the last box
    // gets none.
    if (area.getRight() < panelWidth - 10 && panelHeight - 30 > 0)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (area.getRight(), 15, 1, panelHeight - 30);
    }
}
} // namespace

AdvancedPanel::AdvancedPanel (VantrelleEchoAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state), audioProcessor (processor), sidechainButton ("sidechain", {}, sidechainTheme())
{
    startTimer (timerPeriodMs);

    setupSlider (glideSlider, " ms", "Glide: delay portamento time during automation or MIDI/Instrument mode.",
                 SliderProperties::time.toString());
    setupSlider (lfoWaveformSlider, {}, "LFO's Waveform. May cause audio clicks if altered during playback.",
                 SliderProperties::timeModWave.toString());
    setupSlider (lfoStereoSlider, juce::String::charToString ((juce::juce_wchar) 0x00b0),
                 "Stereo Spread: LFO phase offset between Left and Right channels.",
                 SliderProperties::timeMod.toString());
    setupSlider (lfoRateSlider, " Hz",
                 "LFO speed: Low values create chorus, while high values range from tape flutter to robotic, aliased FM.",
                 SliderProperties::timeMod.toString());
    setupSlider (lfoDepthSlider, " ms", depthTooltipBase, SliderProperties::timeMod.toString());

    // The waveform knob sweeps the upper half circle, nine o'clock to three o'clock.
    lfoWaveformSlider.setRotaryParameters (1.5f * juce::MathConstants<float>::pi, 2.5f * juce::MathConstants<float>::pi,
                                           true);

    // Each LED holds raw pointers into the processor (its channel's LFO value and the current
    // delay time), so the processor has to outlive the panel.
    lfoLedL = std::make_unique<LED> (valueTreeState);
    lfoLedL->setName ("LfoLedL");
    lfoLedL->lfoSource = &audioProcessor.delay.lfoValueL;
    lfoLedL->delayTimeSource = &audioProcessor.currentDelayTime;
    lfoLedL->baseTooltip = "Delay time Modulation Amount on channel L.";
    addAndMakeVisible (*lfoLedL);

    lfoLedR = std::make_unique<LED> (valueTreeState);
    lfoLedR->setName ("LfoLedR");
    lfoLedR->lfoSource = &audioProcessor.delay.lfoValueR;
    lfoLedR->delayTimeSource = &audioProcessor.currentDelayTime;
    lfoLedR->baseTooltip = "Delay time Modulation Amount on channel R.";
    addAndMakeVisible (*lfoLedR);

    setupSlider (duckThresholdSlider, " dB",
                 "Ducking Threshold: The sidechain signal level that triggers gain reduction.",
                 SliderProperties::volume.toString());
    setupSlider (duckDepthSlider, " %", "Ducking Depth: The maximum amount of gain reduction applied to the Wet signal.",
                 SliderProperties::volume.toString());
    setupSlider (duckAttackSlider, " ms", "Ducking Attack: How quickly the Wet signal is pushed back.",
                 SliderProperties::volume.toString());
    setupSlider (duckReleaseSlider, " ms", "Ducking Release: How quickly the Wet signal volume recovers.",
                 SliderProperties::volume.toString());

    sidechainButton.offStateText = "INT";
    sidechainButton.onStateText = "EXT";
    sidechainButton.useStateTexts = true;
    sidechainButton.setTooltip (
        "Sidechain Input: Toggles between the Internal Dry signal (pre-fader) and an External DAW routing.");
    sidechainButton.setClickingTogglesState (true);
    addAndMakeVisible (sidechainButton);

    sidechainMeter.setTooltip (
        "Routing PRE: reverb>delay>compress, POST: delay>reverb>compress, END: delay>compress>>reverb.");
    // Both meters and the label read processor-owned values through raw pointers; the gain
    // reduction is shared by the compression meter and the label.
    sidechainMeter.source = &audioProcessor.sidechainLevel;
    addAndMakeVisible (sidechainMeter);

    compressionMeter.setTooltip ("Compressor Output: Wet intensity pre-fader (Green) and Gain Reduction (Blue).");
    compressionMeter.wetSource = &audioProcessor.delay.echoLevelPreFader;
    compressionMeter.gainReductionSource = &audioProcessor.ducker.gainReduction;
    addAndMakeVisible (compressionMeter);

    gainReductionLabel.source = &audioProcessor.ducker.gainReduction;
    gainReductionLabel.setTooltip ("Amount of Gain Reduction applied by the compressor.");
    addAndMakeVisible (gainReductionLabel);

    using SliderAttachment = EditorAttachments::SliderAttachment;
    using ButtonAttachment = EditorAttachments::ButtonAttachment;
    // Each attachment may be null when its parameter id is absent; the control then stays usable
    // but unbound.
    glideAttachment = attach<SliderAttachment> (valueTreeState, Parameters::nameGlideTime, glideSlider);
    lfoWaveformAttachment =
        attach<SliderAttachment> (valueTreeState, Parameters::nameDelayModWaveform, lfoWaveformSlider);
    lfoStereoAttachment =
        attach<SliderAttachment> (valueTreeState, Parameters::nameDelayModStereoOffset, lfoStereoSlider);
    lfoRateAttachment = attach<SliderAttachment> (valueTreeState, Parameters::nameDelayModRate, lfoRateSlider);
    lfoDepthAttachment = attach<SliderAttachment> (valueTreeState, Parameters::nameDelayModDepth, lfoDepthSlider);
    duckThresholdAttachment =
        attach<SliderAttachment> (valueTreeState, Parameters::nameDuckThreshold, duckThresholdSlider);
    duckDepthAttachment = attach<SliderAttachment> (valueTreeState, Parameters::nameDuckDepth, duckDepthSlider);
    duckAttackAttachment = attach<SliderAttachment> (valueTreeState, Parameters::nameDuckAttack, duckAttackSlider);
    duckReleaseAttachment = attach<SliderAttachment> (valueTreeState, Parameters::nameDuckRelease, duckReleaseSlider);
    sidechainAttachment = attach<ButtonAttachment> (valueTreeState, Parameters::nameExternalSidechain, sidechainButton);

    // The look-and-feel is a member of this panel, which is why the destructor detaches it before
    // members are destroyed.
    setLookAndFeel (&panelLookAndFeel);
}

AdvancedPanel::~AdvancedPanel()
{
    // The timer is stopped first, so no tooltip refresh can run during teardown.
    stopTimer();
    setLookAndFeel (nullptr);
}

void AdvancedPanel::setupSlider (juce::Slider& slider, juce::String suffix, juce::String tooltip, juce::String styleKey)
{
    // Tags the slider with the style key as a boolean property set to true.
    slider.getProperties().set (juce::Identifier (styleKey), true);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // A 50 x 14 text box below the knob; false leaves it editable.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
    slider.setTextValueSuffix (suffix);
    slider.setTooltip (tooltip);
    // Every knob change repaints the panel, so the threshold marker follows its knob.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

juce::String AdvancedPanel::depthTooltip (double depthMs, double delayMs)
{
    // A depth at or under 0.001 ms shows only the plain description.
    if (depthMs <= 0.001)
        return depthTooltipBase;

    // The delay is floored at 0.1 ms, and so is the shortest swing below, keeping both logs finite
    // when the depth reaches the delay. Example: 100 ms delay, 10 ms depth gives down =
    // 12*log2(100/110) ≈ -1.65 and up = 12*log2(100/90) ≈ +1.82, shown as [+1.82 st / -1.65 st].
    const auto delay = delayMs <= 0.1 ? 0.1 : delayMs;
    const auto down = 12.0 * std::log2 (delay / (delay + depthMs));
    const auto shortest = delay - depthMs <= 0.1 ? 0.1 : delay - depthMs;
    const auto up = 12.0 * std::log2 (delay / shortest);

    return juce::String::formatted ("Delay time Modulation Amount. Depth: (%.2f ms), Vibrato: [%+.2f st / %+.2f st].",
                                    depthMs, up, down);
}

void AdvancedPanel::timerCallback()
{
    // The tooltip is rebuilt only while the mouse is over the depth knob or a button is held on
    // it; the check includes the knob's children.
    if (! (lfoDepthSlider.isMouseOver (true) || lfoDepthSlider.isMouseButtonDown (true)))
        return;

    const auto text = depthTooltip (lfoDepthSlider.getValue(), (double) audioProcessor.currentDelayTime.load());
    lfoDepthSlider.setTooltip (text);

    // The number box is a child of the knob with a tooltip of its own (copied once, when
    // it was made); the description bar shows the tooltip of whatever is under the mouse.
    for (auto* child : lfoDepthSlider.getChildren())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (child))
            client->setTooltip (text);
}

void AdvancedPanel::resized()
{
    auto rest = getLocalBounds();
    const auto width = getWidth();
    // Example: a 1000 px panel gives a delay box of 100, a modulation box of 320 and a ducking box
    // of 580.
    delayArea = rest.removeFromLeft ((int) (width * 0.1));
    modulationArea = rest.removeFromLeft ((int) (width * 0.32));
    duckingArea = rest;

    glideSlider.setBounds (centredIn (belowTitle (delayArea), knobSize, knobSize));

    if (modulationArea.getWidth() > 3)
    {
        // A quarter of the box per knob: type, stereo and rate each take one column, and depth is
        // centred in what remains.
        const auto column = modulationArea.getWidth() / 4;
        auto inner = belowTitle (modulationArea);

        for (auto* knob : { static_cast<juce::Slider*> (&lfoWaveformSlider),
                            static_cast<juce::Slider*> (&lfoStereoSlider), static_cast<juce::Slider*> (&lfoRateSlider) })
            knob->setBounds (centredIn (inner.removeFromLeft (column), knobSize, knobSize));

        lfoDepthSlider.setBounds (centredIn (inner, knobSize, knobSize));
    }

    if (lfoLedL != nullptr && lfoLedR != nullptr)
    {
        // The two 12 x 12 LEDs sit in the top corners of the modulation box, 24 px in from each
        // side.
        lfoLedL->setBounds (modulationArea.getX() + 24, modulationArea.getY() + 2, 12, 12);
        lfoLedR->setBounds (modulationArea.getRight() - 36, modulationArea.getY() + 2, 12, 12);
    }

    // Example: a 580 px box gives (580 - 61) / 4.8 ≈ 108 per knob column. The four knobs, the 5 px
    // gap, the two 8 px meters and the 45 px label use 498 px, leaving 82 px for the button.
    const auto column = (int) ((duckingArea.getWidth() - 61) / 4.8);

    // A box too narrow for any column skips the ducking layout entirely, so those controls keep
    // their previous bounds.
    if (column <= 0)
        return;

    auto inner = belowTitle (duckingArea);
    // The meters stop 10 px short of the area below the title, keeping their top edge.
    const auto meterHeight = inner.getHeight() - juce::jmin (10, inner.getHeight());
    const auto placeMeter = [&] (juce::Component& meter) {
        meter.setBounds (inner.removeFromLeft (8).withHeight (meterHeight));
    };

    duckThresholdSlider.setBounds (centredIn (inner.removeFromLeft (column), knobSize, knobSize));
    inner.removeFromLeft (5);
    placeMeter (sidechainMeter);
    duckDepthSlider.setBounds (centredIn (inner.removeFromLeft (column), knobSize, knobSize));
    gainReductionLabel.setBounds (centredIn (inner.removeFromLeft (45), 41, 28).translated (-10, 0));
    placeMeter (compressionMeter);
    duckAttackSlider.setBounds (centredIn (inner.removeFromLeft (column), knobSize, knobSize));
    duckReleaseSlider.setBounds (centredIn (inner.removeFromLeft (column), knobSize, knobSize).translated (-10, 0));
    sidechainButton.setBounds (centredIn (inner, 48, 25).translated (-10, -7));
}

void AdvancedPanel::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();

    drawTitledBox (g, delayArea, "DELAY", juce::Colour (0x70b74e00), width, height);
    drawTitledBox (g, modulationArea, "TIME MODULATION", juce::Colour (0xffff2a0a).withAlpha (0.1f), width, height);
    drawTitledBox (g, duckingArea, "WET DUCKING", juce::Colours::white.withAlpha (0.1f), width, height);

    g.setFont (myFonts::getFont ("Futura", 11.5f));
    g.setColour (juce::Colours::white.withAlpha (0.7f));

    const std::pair<const juce::Component*, const char*> captions[] {
        { &glideSlider, "Glide" },     { &lfoWaveformSlider, "Type" },  { &lfoStereoSlider, "Stereo" },
        { &lfoRateSlider, "Rate" },    { &lfoDepthSlider, "Depth" },    { &duckThresholdSlider, "Threshold" },
        { &duckDepthSlider, "Depth" }, { &duckAttackSlider, "Attack" }, { &duckReleaseSlider, "Release" },
        { &sidechainMeter, "Source" }, { &compressionMeter, "Output" }, { &sidechainButton, "SC Source" },
    };

    for (const auto& [control, caption] : captions)
    {
        // Each caption is 60 x 12, centred on its control and placed 14 px above the control's
        // top.
        const auto b = control->getBounds();
        g.drawText (caption, b.getX() + b.getWidth() / 2 - 30, b.getY() - 14, 60, 12, juce::Justification::centredTop,
                    true);
    }

    // The threshold marker: -60..0 dB over the sidechain meter's height, one pixel inside
    // its bottom and top.
    const auto meter = sidechainMeter.getBounds().toFloat();
    // Clamped so thresholds outside -60..0 dB pin to the ends. Example: -30 dB gives t = (-30 +
    // 60) / 60 = 0.5, placing the marker at the middle of the meter's travel.
    const auto t =
        juce::jlimit (0.0f, 1.0f, ((float) duckThresholdSlider.getValue() - thresholdFloorDb) / -thresholdFloorDb);
    const auto y = meter.getBottom() - 1.0f - (meter.getHeight() - 2.0f) * t;
    const auto x = meter.getX();

    juce::Path marker;
    // A right-pointing triangle, 5 px wide and 7 px tall, with its tip on the meter's left edge.
    marker.addTriangle (x, y, x - 5.0f, y - 3.5f, x - 5.0f, y + 3.5f);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.fillPath (marker);

    // The hit area is stored during paint, so the mouse handlers test against the marker's last
    // drawn position.
    thresholdMarkerArea = { x - 11.0f, y - 8.0f, 16.0f, 16.0f };
}

void AdvancedPanel::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (thresholdMarkerArea.contains (e.position) ? juce::MouseCursor::UpDownResizeCursor
                                                              : juce::MouseCursor::NormalCursor);
}

void AdvancedPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! thresholdMarkerArea.contains (e.position))
        return;

    isDraggingThreshold = true;
    thresholdDragGesture.reset(); // a second button pressed mid-drag ends the first gesture before the next
    // Brackets the drag as one gesture on the threshold knob, so its drag listeners see a start
    // and an end; mouseUp releases it.
    thresholdDragGesture = std::make_unique<juce::Slider::ScopedDragNotification> (duckThresholdSlider);
}

void AdvancedPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDraggingThreshold)
        return;

    const auto meter = sidechainMeter.getBounds().toFloat();
    const auto bottom = meter.getBottom() - 1.0f;
    const auto top = meter.getY() + 1.0f;

    // A meter two pixels high (or collapsed to that) leaves no travel to map onto.
    if (top - bottom == 0.0f)
        return;

    // This is the inverse of paint's mapping: t is 0 at the bottom and 1 at the top. Example:
    // meter bounds 40..140 give bottom 139 and top 41; the mouse at y 90 gives t = 0.5, so 60 *
    // 0.5 - 60 = -30 dB.
    const auto t = (e.position.y - bottom) / (top - bottom);
    const auto db = t < 0.0f ? thresholdFloorDb : t > 1.0f ? 0.0f : -thresholdFloorDb * t + thresholdFloorDb;
    // The synchronous notification runs onValueChange at once, repainting so the marker follows
    // the drag.
    duckThresholdSlider.setValue (db, juce::sendNotificationSync);
}

void AdvancedPanel::mouseUp (const juce::MouseEvent&)
{
    isDraggingThreshold = false;
    thresholdDragGesture.reset();
}
