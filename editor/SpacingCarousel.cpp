/*
 * Implements the tap-spacing slider, whose value (read by paint as 1 to 9, clamped) picks one of
 * nine four-tap patterns, with fractional values blending neighbouring rows. Dragging goes through
 * the framework's own drag code, but with the pointer's offset halved and a snap to whole values.
 * Wheel input moves either smoothly or one pattern per notch, and typed text reads short digit
 * strings as decimals. paint derives everything from getValue alone, so valueChanged only has to
 * ask for a repaint.
 */
#include "SpacingCarousel.h"

#include "MyFonts.h"
#include "ValueSliders.h"

SpacingCarouselSlider::SpacingCarouselSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

const std::array<std::array<float, 4>, 9>& SpacingCarouselSlider::tapPresets()
{
    static const std::array<std::array<float, 4>, 9> presets { {
        { 0.15f, 0.30f, 0.5f, 0.8f },     // Early
        { 0.236f, 0.382f, 0.618f, 1.0f }, // Golden Ratio
        { 0.25f, 0.5f, 0.75f, 1.0f },     // Even Spacing
        { 0.293f, 0.414f, 0.707f, 1.0f }, // Silver Ratio
        { 0.333f, 0.5f, 0.666f, 1.0f },   // Triplets
        { 0.33f, 0.43f, 0.83f, 0.93f },   // Swing
        { 0.375f, 0.75f, 0.875f, 1.0f },  // Clave
        { 0.4f, 0.7f, 0.9f, 1.0f },       // Accel.
        { 0.82f, 0.88f, 0.94f, 1.0f },    // Late
    } };
    return presets;
}

const juce::StringArray& SpacingCarouselSlider::patternNames()
{
    static const juce::StringArray names { "Early", "Golden Ratio", "Even Spacing", "Silver Ratio", "Triplets",
                                           "Swing", "Clave",        "Accel.",       "Late" };
    return names;
}

void SpacingCarouselSlider::valueChanged() { repaint(); }

// Only drags snap. Within 0.1 of a whole pattern the value jumps to it, so 2.93 becomes 3 while
// 2.85 stays. A call with notDragging gets its value back unchanged.
double SpacingCarouselSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    if (dragMode == notDragging)
        return attemptedValue;

    const auto nearest = std::round (attemptedValue);
    return std::abs (attemptedValue - nearest) <= 0.1 ? nearest : attemptedValue;
}

void SpacingCarouselSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Feed the framework a position that has moved only half as far from the press.
    const auto downPos = e.getMouseDownPosition();
    // Rounds the pixels moved, divides by dragSensitivity and truncates toward zero. With the
    // default of 2, a move of 7.4 px becomes 7 / 2 = 3.5 and then 3, and -7 becomes -3.
    const auto scaledOffset = [this] (float moved) { return (float) (int) (std::round (moved) / dragSensitivity); };

    const juce::Point<float> slowed { (float) downPos.x + scaledOffset (e.position.x - (float) downPos.x),
                                      (float) downPos.y + scaledOffset (e.position.y - (float) downPos.y) };
    juce::Slider::mouseDrag (e.withNewPosition (slowed));
}

void SpacingCarouselSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The axis with the larger movement wins, so horizontal trackpad swipes move the strip too.
    const auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;

    if (delta == 0.0f)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const auto current = getValue();
    double target;

    // Trackpads, and tiny deltas that look like them, move smoothly by 2.5 per unit of delta. They
    // also stamp the time, which the next branch checks.
    if (wheel.isSmooth || std::abs (delta) < 0.05f)
    {
        lastSmoothWheelTime = now;
        target = current + 2.5 * delta;
    }
    else if (now - lastSmoothWheelTime <= 499u)
    {
        // A notch right after trackpad scrolling is part of the same gesture.
        target = current + 2.5 * delta;
    }
    else
    {
        // A plain notch goes to the next whole pattern in its direction. The 0.001 makes a value a
        // hair off a whole count as that whole: up from 2.9995 gives floor (3.0005) + 1 = 4, and
        // down from 3.0 gives ceil (2.999) - 1 = 2.
        target = delta > 0.0f ? std::floor (current + 0.001) + 1.0 : std::ceil (current - 0.001) - 1.0;
    }

    // Each step is a gesture (and an undo step) of its own, as the framework's wheel is.
    const juce::Slider::ScopedDragNotification gesture (*this);
    // Clamped to the slider's range, so a notch at either end leaves the value at that end.
    setValue (juce::jlimit (getMinimum(), getMaximum(), target), juce::sendNotificationSync);
}

double SpacingCarouselSlider::getValueFromText (const juce::String& text)
{
    const auto t = text.trim();

    // Any point or comma means an ordinary decimal, with a comma taken as the point.
    if (t.containsAnyOf (".,"))
        return TypedValue::finiteOrCurrent (*this, t.replace (",", ".").getDoubleValue());

    // Digits without a decimal point read as "d.ddd": "25" is 2.5, "125" is 1.25.
    auto value = t.getDoubleValue();
    // Only digits are counted, so a sign or letters do not change the divisor: "-25" reads -2.5.
    const auto numDigits = t.length() - t.removeCharacters ("0123456789").length();

    // A single digit stays as it is: "7" reads 7.
    if (numDigits > 1)
        value /= std::pow (10.0, numDigits - 1);

    return TypedValue::finiteOrCurrent (*this, value);
}

void SpacingCarouselSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto fw = (float) w;
    const auto topHalf = h / 2;

    // Tap markers, gliding between the two neighbouring patterns.
    const auto position = juce::jlimit (0.0, 8.0, getValue() - 1.0);
    // lower and upper are neighbouring rows, equal on a whole value. A value of 3.25 gives
    // position 2.25, rows 2 and 3, and a fraction of 0.25.
    const auto lower = (size_t) std::floor (position), upper = (size_t) std::ceil (position);
    const auto fraction = (float) (position - (double) lower);
    const auto& presets = tapPresets();

    juce::Path marker;
    marker.addTriangle (-4.0f, -8.0f, 4.0f, -8.0f, 0.0f, 0.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));

    for (size_t tap = 0; tap < 4; ++tap)
    {
        const auto ratio = presets[lower][tap] + (presets[upper][tap] - presets[lower][tap]) * fraction;
        // Maps a ratio of 0.25 to 27.5 px and 1.0 to fw - 27.5, linearly, and lower ratios land
        // further left. At a width of 255, a ratio of 0.15 lands near 0.8 px.
        const auto markerX = (fw - 27.5f) - (1.0f - ratio) * (fw - 55.0f) / 0.75f;
        // The triangle's tip is at its origin, so this puts the tip at (markerX, topHalf / 2 - 4)
        // with the body above it.
        g.fillPath (marker, juce::AffineTransform::translation (markerX, (float) (topHalf / 2 - 4)));
    }

    // The strip itself, drawn over the markers.
    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    // The track spans x from 12 to w - 12 in the top half, and the thumb follows that same span by
    // proportion.
    getLookAndFeel().drawLinearSlider (g, 12, 0, w - 24, topHalf, (float) (12.0 + (double) (w - 24) * proportion),
                                       12.0f, fw - 12.0f, getSliderStyle(), *this);

    // Pattern names: the current one full size in the middle, neighbours fading outwards.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (0, topHalf, w, h - topHalf);

    const auto& names = patternNames();

    for (int i = 0; i < names.size(); ++i)
    {
        const auto dist = (float) ((double) i - position);
        // Alpha falls by 0.8 per pattern of distance: 1 at the current pattern, 0.2 one pattern
        // away and zero at 1.25. At most three names are drawn at a time.
        const auto alpha = 1.0f - std::abs (0.8f * dist);

        if (alpha < 0.0f || alpha <= 0.01f)
            continue;

        // The font shrinks from 10 at the centre to 8.8 at alpha 0.2.
        const auto height = alpha > 1.0f ? 10.0f : (0.15f * alpha + 0.85f) * 10.0f;
        g.setFont (myFonts::getFont ("Verdana", height));
        g.setColour (juce::Colours::white.withAlpha (alpha));
        // Each name box is 100 px wide, and its centre moves 0.3 of the width per pattern of
        // distance from the middle.
        g.drawText (names[i],
                    juce::Rectangle<float> (dist * 0.3f * fw + 0.5f * fw - 50.0f, (float) topHalf, 100.0f,
                                            (float) (h - topHalf)),
                    juce::Justification::centred, true);
    }
}
