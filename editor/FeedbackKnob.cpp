/*
 * Draws the global feedback knob and lets its travel shrink to the safe range. updateSafeLimit is
 * the only entry point that changes the SAFE state. It stores that state and the limit in the
 * slider, and the SAFE flag also in the slider's own look-and-feel. While SAFE is on, limitedRange
 * drives both proportion conversions. While it is off, the painter reads safeProportion to split
 * the travel into a green part and a red part.
 */
#include "FeedbackKnob.h"

#include "LookAndFeels.h"
#include "ValueSliders.h"

void DynamicFeedbackLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPosProportional, float rotaryStartAngle,
                                                   float rotaryEndAngle, juce::Slider& slider)
{
    // A slider that is not a DynamicSlider gets proportion 1, so its whole travel is green and no
    // red pie is drawn.
    const auto* dynamicSlider = dynamic_cast<const DynamicSlider*> (&slider);
    const auto safeProportion = dynamicSlider != nullptr ? dynamicSlider->safeProportion : 1.0f;

    const auto geo =
        KnobPainter::makeGeometry (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    KnobPainter::drawBodyAndRim (g, geo);
    KnobPainter::drawValueArc (g, geo, rotaryStartAngle, juce::Colours::violet.darker (0.6f));

    if (! safeModeActive)
    {
        // Half the gap at the bottom, so the pies close the circle there.
        const auto halfGap = (juce::MathConstants<float>::twoPi - (rotaryEndAngle - rotaryStartAngle)) / 2.0f;
        const auto limitAngle = rotaryStartAngle + safeProportion * (rotaryEndAngle - rotaryStartAngle);
        const auto r = geo.radius;
        const juce::Rectangle<float> pieBox { geo.centreX - 0.4f * r, geo.centreY - 0.4f * r, 0.8f * r, 0.8f * r };

        juce::Path safePie;
        // The green pie runs to the limit angle when the limit cuts the travel, and otherwise all
        // the way round. The extra 0.01 rad lets it overlap the start of the red pie.
        safePie.addPieSegment (pieBox, rotaryStartAngle - halfGap,
                               (safeProportion < 1.0f ? limitAngle : rotaryEndAngle + halfGap) + 0.01f, 0.0f);
        g.setColour (juce::Colour (0xff006a00).withAlpha (0.2f));
        g.fillPath (safePie);

        if (safeProportion < 1.0f)
        {
            juce::Path unsafePie;
            unsafePie.addPieSegment (pieBox, limitAngle, rotaryEndAngle + halfGap, 0.0f);
            g.setColour (juce::Colour (0xffaa0101).withAlpha (0.2f));
            g.fillPath (unsafePie);
        }
    }

    // The pointer turns red only while SAFE is off and the knob sits beyond the safe proportion.
    const auto pastLimit = ! safeModeActive && sliderPosProportional > safeProportion;
    KnobPainter::drawPointer (g, geo, pastLimit ? juce::Colour (0xffaa0101) : juce::Colours::white);
    KnobPainter::drawTickDots (g, geo, 11, slider.getSkewFactor(), rotaryStartAngle, rotaryEndAngle);
}

juce::Label* DynamicFeedbackLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return KnobPainter::createValueBox (slider, 10.0f);
}

//==============================================================================
DynamicSlider::DynamicSlider() { setLookAndFeel (&feedbackLookAndFeel); }

DynamicSlider::~DynamicSlider() { setLookAndFeel (nullptr); }

std::optional<juce::NormalisableRange<double>> DynamicSlider::limitedRange() const
{
    const auto start = getMinimum();
    // The limit never reaches past the range (1.2 x 100 in float is a hair above 120).
    const auto limit = juce::jmin ((double) (safeThreshold * 100.0f), getMaximum());

    // Written as !(x > 0) so that a NaN threshold also falls back to the full range. A limit at or
    // below the range start does the same.
    if (! safeModeActive || ! (safeThreshold > 0.0f) || ! (start < limit))
        return std::nullopt;

    return juce::NormalisableRange<double> (start, limit, getInterval(), getSkewFactor());
}

// The proportion is clamped to 0..1, mapped through the limited range with the slider's interval
// and skew, and clipped to it. On a linear 0 to 80 range, 0.5 gives 40.
double DynamicSlider::proportionOfLengthToValue (double proportion)
{
    if (const auto range = limitedRange())
        return range->getRange().clipValue (range->convertFrom0to1 (juce::jlimit (0.0, 1.0, proportion)));

    return juce::Slider::proportionOfLengthToValue (proportion);
}

double DynamicSlider::valueToProportionOfLength (double value)
{
    // A value above the limit is clipped first, so it maps to proportion 1 and the thumb rests at
    // the end of the travel.
    if (const auto range = limitedRange())
        return range->convertTo0to1 (range->getRange().clipValue (value));

    return juce::Slider::valueToProportionOfLength (value);
}

void DynamicSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // fullRangeThreshold sits a hair below 1.2, so a stored 1.2 counts as full range and the
    // default double-click applies. A limit of 0.9 instead jumps to 90, clamped to the range.
    if (safeThreshold < fullRangeThreshold)
    {
        const ScopedDragNotification gesture (*this); // a gesture, as the framework's double-click is
        setValue (juce::jlimit (getMinimum(), getMaximum(), (double) (safeThreshold * 100.0f)),
                  juce::sendNotificationSync);
        return;
    }

    juce::Slider::mouseDoubleClick (e);
}

double DynamicSlider::getValueFromText (const juce::String& text)
{
    // The parameter's own parser would clamp an infinite number to the range end, so the
    // text is checked as typed as well as the value it gives.
    if (! std::isfinite (text.getDoubleValue()))
        return getValue();

    return TypedValue::finiteOrCurrent (*this, juce::Slider::getValueFromText (text));
}

void DynamicSlider::updateSafeLimit (bool safeOn, float feedbackSafeThreshold)
{
    safeModeActive = safeOn;
    feedbackLookAndFeel.safeModeActive = safeOn;
    safeThreshold = feedbackSafeThreshold;

    // The proportion is the limit's share of the largest ratio. A limit of 0.6 gives about 0.5, so
    // the green pie covers half the travel.
    const auto proportion = juce::jlimit (0.0f, 1.0f, feedbackSafeThreshold / fullRangeThreshold);

    if (proportion != safeProportion)
        safeProportion = proportion;

    // Repaints even when the proportion is unchanged, because the SAFE state alone changes the
    // pies and the travel.
    repaint();
}
