/*
 * Draws the editor's level displays: a peak meter, a combined wet-level and gain-reduction meter,
 * a numeric gain-reduction readout, an LFO-driven LED and a warning lamp. Each timed component
 * reads a value through a pointer its owner assigns, on every timer tick. It compares what it
 * would draw with what it last drew, and repaints only when the picture changes. paint then draws
 * from the stored fields, never from the sources. A null source pointer makes the tick do nothing,
 * and the two meters share one frame, one gradient and the -60 dB floor.
 */
#include "Meters.h"

#include "Parameters.h"

namespace
{
const juce::Colour meterBackground { 0xff121212 };
const juce::Colour meterOutline { 0xff2a2a2a };
const juce::Colour meterRed { 0xffc40000 };
const juce::Colour meterYellow { 0xffc4c400 };
const juce::Colour meterGreen { 0xff057605 };
const juce::Colour reductionBlue { 0xff00d1ff };
// The bottom of every dB scale here: levels at or under -60 dB draw no bar, and reductions are
// capped at 60 dB.
constexpr float floorDb = -60.0f;

void drawMeterFrame (juce::Graphics& g, float w, float h)
{
    constexpr float corner = 3.0f;

    // A strip that stays clear of the rounded corners (what a moving level repaints) holds
    // only the straight part of the frame: a plain fill and the outline's two sides, the
    // same pixels as the rounded shapes give there, without building them for every strip.
    const auto clip = g.getClipBounds();

    // With a 3 px corner, a strip is straight only from y 4 down to h - 4. In a 100 px meter, a
    // clip from 10 to 60 takes this path, while one reaching 97 draws the full rounded shapes.
    if ((float) clip.getY() >= corner + 1.0f && (float) clip.getBottom() <= h - corner - 1.0f)
    {
        // Paths, not rectangles: the renderer's path filler rounds the right-hand edge's
        // coverage the way it does for the rounded shapes.
        juce::Path body;
        body.addRectangle (0.0f, corner, w, h - 2.0f * corner);
        g.setColour (meterBackground);
        g.fillPath (body);

        juce::Path sides; // the 1 px outline centred on the left and right edges
        sides.addRectangle (-0.5f, corner, 1.0f, h - 2.0f * corner);
        sides.addRectangle (w - 0.5f, corner, 1.0f, h - 2.0f * corner);
        g.setColour (meterOutline);
        g.fillPath (sides);
        return;
    }

    // Clips that touch the top or bottom corners, including a full repaint, draw the real rounded
    // body and outline.
    g.setColour (meterBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (meterOutline);
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, corner, 1.0f);
}

// Red at the top, yellow at a fifth of the way down, green at the bottom.
juce::ColourGradient levelGradient (float top, float bottom)
{
    // The yellow stop's 0.2 is a proportion of the distance from top to bottom, so it scales with
    // the meter's height.
    juce::ColourGradient gradient (meterRed, 0.0f, top, meterGreen, 0.0f, bottom, false);
    gradient.addColour (0.2, meterYellow);
    return gradient;
}
} // namespace

//==============================================================================
Meter::Meter() { startTimer (16); }
Meter::~Meter() { stopTimer(); }

// Maps amplitude to pixels linearly in dB. Level 0.1 is -20 dB, and (-20 + 60) / 60 = 2/3, so a
// 200 px meter draws 133.3 px.
float Meter::barHeightFor (float levelToShow, float height)
{
    // The negated test also sends NaN and negative levels to zero before log10 could see them.
    if (! (levelToShow > 0.0f))
        return 0.0f;

    const auto db = 20.0f * std::log10 (levelToShow);

    if (! (db > floorDb))
        return 0.0f;

    // Levels above 0 dBFS clamp to the full height.
    return juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb) * height;
}

// Repaints only what a new level changes: the strip between the old and the new top of
// the bar (with its rounded corners), and the clip mark when it comes or goes. A move of
// less than half a pixel is left for a later tick.
void Meter::timerCallback()
{
    if (source == nullptr)
        return;

    const auto newLevel = source->get();
    const auto h = (float) getHeight();
    const auto oldBar = barHeightFor (level, h), newBar = barHeightFor (newLevel, h);
    const auto clipMarkChanged = (level >= 1.0f) != (newLevel >= 1.0f);

    // The level is not stored when skipped, so a slow creep adds up against the drawn level until
    // it passes half a pixel.
    if (std::abs (newBar - oldBar) < 0.5f && ! clipMarkChanged)
        return;

    level = newLevel;

    // Rows between the two bar tops, widened 3 px for the rounded corners. With h 100, old bar 40
    // and new bar 50, top = 50 - 3 = 47 and bottom = 60 + 3 = 63.
    const auto top = juce::jmax (0, (int) std::floor (h - juce::jmax (oldBar, newBar)) - 3);
    const auto bottom = juce::jmin (getHeight(), (int) std::ceil (h - juce::jmin (oldBar, newBar)) + 3);
    repaint (0, top, getWidth(), bottom - top);

    if (clipMarkChanged)
        repaint (0, 0, getWidth(), 6);
}

void Meter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    drawMeterFrame (g, w, h);

    const auto barHeight = barHeightFor (level, h);

    if (! (barHeight > 0.0f))
        return;

    // level is above zero here because barHeight is, so log10 is finite.
    const auto db = 20.0f * std::log10 (level);

    if (barHeight > 2.0f) // a lower bar has no height inside the frame
    {
        g.setGradientFill (levelGradient (0.0f, h));
        // The gradient spans the whole height, so a given row has the same colour whatever the
        // level.
        g.fillRoundedRectangle (1.0f, h - barHeight + 1.0f, w - 2.0f, barHeight - 2.0f, 2.0f);
    }

    // The same test as the timer's level >= 1, so the mark and its repaint agree.
    if (db >= 0.0f)
    {
        g.setColour (meterRed);
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, 4.0f, 2.0f);
    }
}

//==============================================================================
CompressionMeter::CompressionMeter() { startTimer (16); }
CompressionMeter::~CompressionMeter() { stopTimer(); }

// Adds the wet level and the reduction in dB, each floored at -60, and raises the bar over the
// inner height ih = height - 2. With height 62, wet 0.5 and reduction 0.5 (each about -6.02 dB),
// barTop is about 13.04 and reductionHeight about 6.02, so edgeOnBar is false.
CompressionMeter::Shape CompressionMeter::shapeFor (float wet, float gainReduction, float height)
{
    const auto ih = height - 2.0f;
    const auto wetDb = wet > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (wet)) : floorDb;
    const auto gain = 1.0f - gainReduction;
    // A gain under 0.001 counts as the floor; a negative reduction (gain above 1) counts as none.
    const auto grDb = gain < 0.001f ? floorDb : gain > 1.0f ? 0.0f : juce::jmax (floorDb, 20.0f * std::log10 (gain));
    const auto v = wetDb + grDb > floorDb ? wetDb + grDb - floorDb : 0.0f;

    Shape shape;
    shape.barTop = ih > 0.0f ? juce::jlimit (0.0f, ih, ih - ih * v / -floorDb) + 1.0f : 0.0f;
    shape.reductionHeight = ih > 0.0f ? juce::jlimit (0.0f, ih, -grDb * ih / -floorDb) : 0.0f;
    // The clip mark follows the wet level before reduction.
    shape.clipMark = wetDb >= 0.0f;
    shape.reductionShown = shape.reductionHeight > 0.0f && gainReduction > 0.001f;
    // True when the reduction reaches down to or past the bar's top, so the edge line lands on the
    // coloured bar.
    shape.edgeOnBar = shape.reductionShown && 1.0f + shape.reductionHeight >= shape.barTop;
    return shape;
}

// Repaints only when the picture changes: the bar's top or the reduction's edge moving by
// half a pixel or more, or the clip mark, the reduction or its edge line on the bar coming
// or going. A smaller move is left for a later tick (the levels shown stay the ones drawn).
void CompressionMeter::timerCallback()
{
    if (wetSource == nullptr && gainReductionSource == nullptr)
        return;

    // With one source null, that level keeps its stored value.
    const auto newWet = wetSource != nullptr ? wetSource->get() : wetLevel;
    const auto newReduction = gainReductionSource != nullptr ? gainReductionSource->get() : gainReductionLevel;
    const auto h = (float) getHeight();
    // Compares against the shape of the stored levels, so moves smaller than half a pixel add up
    // across ticks.
    const auto shown = shapeFor (wetLevel, gainReductionLevel, h), next = shapeFor (newWet, newReduction, h);

    if (std::abs (next.barTop - shown.barTop) < 0.5f && std::abs (next.reductionHeight - shown.reductionHeight) < 0.5f
        && next.clipMark == shown.clipMark && next.reductionShown == shown.reductionShown
        && next.edgeOnBar == shown.edgeOnBar)
        return;

    wetLevel = newWet;
    gainReductionLevel = newReduction;
    // The whole meter is repainted, since the bar and the reduction overlap.
    repaint();
}

void CompressionMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    drawMeterFrame (g, w, h);

    const auto iw = w - 2.0f, ih = h - 2.0f;

    if (iw <= 0.0f || ih <= 0.0f)
        return;

    juce::Path inner;
    inner.addRoundedRectangle (1.0f, 1.0f, iw, ih, 2.0f);
    // Clipping to the inner rounded rectangle gives the square fills below its corners.
    g.reduceClipRegion (inner);

    const auto shape = shapeFor (wetLevel, gainReductionLevel, h);
    const auto top = shape.barTop;

    if (ih + 1.0f - top > 0.0f)
    {
        g.setGradientFill (levelGradient (1.0f, ih + 1.0f));
        g.fillRect (1.0f, top, iw, ih + 1.0f - top);
    }

    if (shape.clipMark)
    {
        g.setColour (meterRed);
        g.fillRect (1.0f, 1.0f, iw, 4.0f);
    }

    if (shape.reductionShown)
    {
        g.setColour (reductionBlue);
        // Drawn after the bar and the clip mark, so it covers them where they overlap.
        g.fillRect (1.0f, 1.0f, iw, shape.reductionHeight);

        if (shape.edgeOnBar)
        {
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            // Rounded to a whole row so the edge line stays one crisp pixel.
            g.fillRect (1.0f, (float) juce::roundToInt (1.0f + shape.reductionHeight), iw, 1.0f);
        }
    }
}

//==============================================================================
GainReductionLabel::GainReductionLabel() { startTimer (33); }
GainReductionLabel::~GainReductionLabel() { stopTimer(); }

void GainReductionLabel::timerCallback()
{
    if (source == nullptr)
        return;

    const auto value = source->get();

    // Changes of 0.001 or less are not redrawn.
    if (std::abs (displayedReduction - value) > 0.001f)
    {
        displayedReduction = value;
        repaint();
    }
}

// A reduction of 0.5 gives -6.02 dB, shown as -6.0 dB. A reduction of 0.005 gives -0.04 dB, which
// is above -0.1 and so shows as 0.
float GainReductionLabel::reductionDb (float reduction)
{
    const auto gain = 1.0f - reduction;

    if (gain < 0.001f)
        return floorDb;
    if (gain > 1.0f)
        return 0.0f;

    const auto db = 20.0f * std::log10 (gain);

    if (db <= floorDb)
        return floorDb;
    if (db > -0.1f)
        return 0.0f;
    return db;
}

void GainReductionLabel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xff0a0a0c));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);

    const auto db = reductionDb (displayedReduction);
    // At most 12 px for the caption; the rest holds the value.
    const auto captionHeight = juce::jmin (h, 12.0f);

    g.setFont (juce::Font (9.0f));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawText ("GR", juce::Rectangle<float> (0.0f, 0.0f, w, captionHeight), juce::Justification::centredBottom, true);

    g.setFont (juce::Font (11.0f));
    // Blue while any reduction is shown, dim white at 0 dB.
    g.setColour (db < 0.0f ? reductionBlue : juce::Colours::white.withAlpha (0.3f));
    g.drawText (juce::String (db, 1) + " dB", juce::Rectangle<float> (0.0f, captionHeight, w, h - captionHeight),
                juce::Justification::centred, true);
}

//==============================================================================
LED::LED (juce::AudioProcessorValueTreeState& state)
    : depthValue (state.getRawParameterValue (Parameters::nameDelayModDepth))
{
    startTimer (16);
}

LED::~LED() { stopTimer(); }

void LED::mouseDown (const juce::MouseEvent&)
{
    // drawnLevel multiplies by isOn, so switching off draws grey 0 at once.
    isOn = ! isOn;
    repaint();
}

bool LED::hitTest (int x, int y)
{
    const auto dx = (double) (x - getWidth() / 2), dy = (double) (y - getHeight() / 2);
    // Hits fall inside a circle of radius width / 2 about the centre, using the distance truncated
    // to an int. With width 20, the point (19, 10) is 9 px out, so it hits.
    return (double) (int) std::sqrt (dx * dx + dy * dy) <= getWidth() * 0.5;
}

float LED::depthToBrightness (float depthMs)
{
    // 0.3 per ms up to 2 ms (0.6), then 0.4 more spread over the next 58 ms. For example, 31 ms
    // gives 0.6 + 29 * 0.4 / 58 = 0.8, and 60 ms or more clamps to 1.
    const auto k = depthMs < 2.0f ? 0.3f * depthMs : 0.6f + (depthMs - 2.0f) * 0.4f / 58.0f;
    return juce::jlimit (0.0f, 1.0f, k);
}

juce::String LED::liveTooltip (const juce::String& base, float lfo, float depthMs, float delayMs)
{
    if (depthMs <= 0.001f)
        return base;

    // Maps lfo 0..1 to an offset of -depth..+depth. With lfo 0.75, depth 10 and delay 100, the
    // offset is +5 ms and the shift is 12 * log2(100 / 105), about -0.84 st.
    const auto offsetMs = (lfo * 2.0f - 1.0f) * depthMs;
    // The 0.1 ms floors keep the log2 argument positive.
    const auto delay = juce::jmax (delayMs, 0.1f);
    const auto semitones = 12.0f * std::log2 (delay / juce::jmax (offsetMs + delay, 0.1f));

    return base + "   Current Depth: (" + (offsetMs >= 0.0f ? "+" : " -")
         + juce::String::formatted ("%05.2f", (double) std::abs (offsetMs)) + " ms), Vibrato: ("
         + (semitones >= 0.0f ? "+" : " -") + juce::String::formatted ("%05.2f", (double) std::abs (semitones)) + " st).";
}

void LED::timerCallback()
{
    if (lfoSource == nullptr)
        return;

    const auto lfo = lfoSource->get();
    // One-pole smoothing: each tick closes 20% of the gap to the new LFO value.
    smoothedLfo += (lfo - smoothedLfo) * 0.2f;

    const auto depth = depthValue != nullptr ? depthValue->load() : 0.0f;
    const auto delay = delayTimeSource != nullptr ? delayTimeSource->load() : 1000.0f;
    brightness = smoothedLfo * depthToBrightness (depth);

    // The raw, unsmoothed lfo is shown, and only while the LED is hovered with a base text set.
    if (isMouseOver (false) && baseTooltip.isNotEmpty())
        setTooltip (liveTooltip (baseTooltip, lfo, depth, delay));

    // Only a change of the drawn grey level is worth a repaint.
    const auto shown = drawnLevel();

    if (shown != lastDrawnLevel)
    {
        lastDrawnLevel = shown;
        repaint();
    }
}

juce::uint8 LED::drawnLevel() const
{
    const auto x = (isOn ? 1.0f : 0.0f) * juce::jlimit (0.0f, 1.0f, brightness);
    // Brightness 0.25 gives roundToInt(63.75) = 64.
    return (juce::uint8) (x <= 0.0f ? 0 : x >= 1.0f ? 255 : juce::roundToInt (255.0f * x));
}

void LED::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto levelByte = drawnLevel();
    // Records what was drawn so the timer compares against the picture on screen.
    lastDrawnLevel = levelByte;

    g.setColour (juce::Colour (levelByte, levelByte, levelByte).withAlpha (0.7f));
    g.fillEllipse (0.0f, 0.0f, w, h);
    g.setColour (juce::Colour (0xff1a1a1a));
    // Inset by half the 1.25 px stroke so the outline stays inside the bounds.
    g.drawEllipse (0.625f, 0.625f, w - 1.25f, h - 1.25f, 1.25f);
}

//==============================================================================
void WarningLED::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The lamp sits 2 px in from the edges, leaving room for the lit glow.
    const juce::Rectangle<float> lamp { 2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) };

    if (isLit)
    {
        g.setColour (juce::Colours::red);
        g.fillEllipse (lamp);
        // A radial fade from the lamp's centre to clear at its corner, filled over the whole
        // component as a glow.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffaa0101).withAlpha (0.4f), lamp.getCentreX(),
                                                 lamp.getCentreY(), juce::Colours::transparentBlack, lamp.getRight(),
                                                 lamp.getBottom(), true));
        g.fillEllipse (0.0f, 0.0f, w, h);
        return;
    }

    g.setColour (juce::Colour (0xff280a0a));
    g.fillEllipse (lamp);
    g.setColour (juce::Colours::black);
    g.drawEllipse (lamp, 1.0f);
}
