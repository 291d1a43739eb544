/*
 * Holds the shared knob-drawing steps and the look-and-feels built on them. KnobPainter turns the
 * slider's box and position into a Geometry, and every step after that draws from it: body and
 * rim, value arc, pointer, tick dots. MyLookAndFeel picks each knob's arc colour and tick count
 * from boolean properties on the slider. It draws linear sliders marked as time spacing as a
 * custom strip. ModeButtonLookAndFeel colours a text button by words in its label.
 */
#include "LookAndFeels.h"

#include "MyFonts.h"

namespace KnobPainter
{
namespace
{
const juce::Colour bodyTop { 0xff2b2d31 };
const juce::Colour bodyBottom { 0xff101014 };
} // namespace

Geometry makeGeometry (int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                       float rotaryEndAngle)
{
    Geometry geo;
    // The radius is 85 % of half the smaller side, less half the 1.5 px rim stroke. A 60 by 80 box
    // gives 30 × 0.85 − 0.75 = 24.75.
    geo.radius = (float) juce::jmin (width, height) * 0.5f * 0.85f - 0.75f;
    geo.centreX = (float) x + (float) width * 0.5f;
    geo.centreY = (float) y + (float) height * 0.5f;
    geo.box = { geo.centreX - geo.radius, geo.centreY - geo.radius, 2.0f * geo.radius, 2.0f * geo.radius };
    // The pointer angle interpolates linearly between the rotary ends. At position 0.5 it lies
    // halfway between them.
    geo.angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    return geo;
}

void drawBodyAndRim (juce::Graphics& g, const Geometry& geo)
{
    const auto& box = geo.box;

    g.setGradientFill (
        juce::ColourGradient (bodyTop, box.getX(), box.getY(), bodyBottom, box.getX(), box.getBottom(), false));
    g.fillEllipse (box);

    // The rim uses a radial gradient from the centre, bright inside and dark toward the lower
    // right corner. It is stroked over the body's edge.
    g.setGradientFill (juce::ColourGradient (bodyTop.brighter (0.7f), geo.centreX, geo.centreY,
                                             bodyBottom.darker (0.9f), box.getRight(), box.getBottom(), true));
    g.drawEllipse (box, 1.5f);
}

void drawValueArc (juce::Graphics& g, const Geometry& geo, float rotaryStartAngle,
                   std::optional<juce::Colour> arcStartColour)
{
    const auto r = geo.radius, cx = geo.centreX, cy = geo.centreY;
    const auto arcRadius = 0.75f * r;

    juce::Path arc;
    // A tiny box can give a zero or negative radius. The arc is then left empty, and both strokes
    // below draw nothing.
    if (arcRadius > 0.0f)
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, geo.angle, true);

    // With no colour, the first stroke uses the fill left in the context. After drawBodyAndRim,
    // that is the rim's radial gradient.
    if (arcStartColour.has_value())
        g.setGradientFill (juce::ColourGradient (*arcStartColour, cx - r + 0.6f * r, cy - r,
                                                 juce::Colour (0xcc100000).darker (0.2f), cx, cy - r + 1.4f * r, false));

    // The stroke is a quarter of the radius wide with rounded ends, so the arc reads as a thick
    // band inside the rim.
    const juce::PathStrokeType stroke (0.25f * r, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    g.strokePath (arc, stroke);

    // A second pass lays a faint light gradient over the same arc. It fades from the lower right
    // to transparent toward the upper left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x46dddddd), cx + r, cy + r, juce::Colours::transparentBlack,
                                             cx - r, cy - r + 0.8f * r, true));
    g.strokePath (arc, stroke);
}

void drawPointer (juce::Graphics& g, const Geometry& geo, juce::Colour colour)
{
    juce::Path pointer;
    // The bar is 2 px wide and runs from the rim to half the radius along the upward axis. It is
    // then rotated to the pointer angle and moved to the knob centre.
    pointer.addRectangle (-1.0f, -geo.radius, 2.0f, 0.5f * geo.radius);
    pointer.applyTransform (juce::AffineTransform::rotation (geo.angle).translated (geo.centreX, geo.centreY));

    g.setGradientFill (juce::ColourGradient (colour, geo.box.getX(), geo.box.getY(), colour.darker (0.2f),
                                             geo.box.getX(), geo.box.getBottom(), false));
    g.fillPath (pointer);
}

void drawTickDots (juce::Graphics& g, const Geometry& geo, int numTicks, double skew, float rotaryStartAngle,
                   float rotaryEndAngle)
{
    if (numTicks <= 0)
        return;

    juce::Path dot;
    // Dots sit at radius / 0.85, just outside the body. A radius of 24.75 puts them about 29.1 px
    // from the centre.
    dot.addEllipse (-0.75f, -geo.radius / 0.85f, 1.5f, 1.5f);
    g.setColour (juce::Colours::lightgrey);

    for (int i = 0; i < numTicks; ++i)
    {
        // A single dot sits at the start.
        const auto valueStep = numTicks > 1 ? (double) i / (double) (numTicks - 1) : 0.0;
        const auto angle = rotaryStartAngle + (float) std::pow (valueStep, skew) * (rotaryEndAngle - rotaryStartAngle);
        g.fillPath (dot, juce::AffineTransform::rotation (angle).translated (geo.centreX, geo.centreY));
    }
}

juce::Label* createValueBox (juce::Slider& slider, float fontHeight)
{
    // The label is returned to the slider, which takes ownership of it as its text box.
    auto* label = new juce::Label();
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (fontHeight, juce::Font::plain));
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // The outline colour for editing is transparent, so editing the value draws no box around the
    // text.
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    return label;
}
} // namespace KnobPainter

//==============================================================================
MyLookAndFeel::MyLookAndFeel()
{
    // This is the same darkened violet that the feedback arcs start from, so menus and combo boxes
    // match them.
    const auto violet = juce::Colours::violet.darker (0.6f);
    setColour (juce::PopupMenu::backgroundColourId, violet.darker (0.4f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, violet.darker (0.8f));
    setColour (juce::ComboBox::backgroundColourId, violet.darker (0.4f));
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
}

std::optional<juce::Colour> MyLookAndFeel::arcColourFor (const juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    // A missing property reads as false. The first key that is set in this order decides the
    // colour, and an unmarked slider gets no arc colour.
    const auto has = [&props] (const juce::Identifier& key) { return (bool) props.getWithDefault (key, false); };

    namespace key = SliderProperties;
    if (has (key::volume))
        return juce::Colours::white;
    if (has (key::reverb))
        return juce::Colours::lightgreen;
    if (has (key::time))
        return juce::Colour (0xffff2a0a).brighter (0.4f);
    if (has (key::timeSpace))
        return juce::Colour (0xffff2a0a).brighter (0.4f);
    if (has (key::timeMod))
        return juce::Colours::red;
    if (has (key::timeModWave))
        return juce::Colours::red;
    if (has (key::feedback))
        return juce::Colours::violet.darker (0.6f);
    if (has (key::echoVolume))
        return juce::Colour (0xffb9800d);
    if (has (key::filter))
        return juce::Colour (0xff438bd3);
    return std::nullopt;
}

int MyLookAndFeel::tickCountFor (const juce::Slider& slider) const
{
    const auto& props = slider.getProperties();
    const auto has = [&props] (const juce::Identifier& key) { return (bool) props.getWithDefault (key, false); };

    // Keys are checked in this order, so a slider marked both time and time spacing gets 12 dots.
    // Unmarked sliders get defaultTickCount.
    if (has (SliderProperties::time))
        return 12;
    if (has (SliderProperties::timeModWave))
        return 5;
    if (has (SliderProperties::timeSpace))
        return 9;
    return defaultTickCount;
}

void MyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto geo =
        KnobPainter::makeGeometry (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    KnobPainter::drawBodyAndRim (g, geo);
    KnobPainter::drawValueArc (g, geo, rotaryStartAngle, arcColourFor (slider));
    KnobPainter::drawPointer (g, geo, juce::Colours::white);
    KnobPainter::drawTickDots (g, geo, tickCountFor (slider), slider.getSkewFactor(), rotaryStartAngle, rotaryEndAngle);
}

void MyLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    // Here the mere presence of the time-spacing property selects the strip, whatever its value.
    // The rotary checks above read the value as a boolean.
    if (slider.getProperties().contains (SliderProperties::timeSpace))
        drawSpacingStrip (g, x, y, width, height, sliderPos);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

void MyLookAndFeel::drawSpacingStrip (juce::Graphics& g, int x, int y, int width, int height, float sliderPos)
{
    const auto left = (float) x, w = (float) width;
    // The track is a 4 px rounded bar centred vertically. A faint 1 px line along its lower edge
    // gives it depth.
    const auto trackTop = (float) y + (float) height * 0.5f - 2.0f;

    g.setColour (juce::Colour (0xff08080a));
    g.fillRoundedRectangle (left, trackTop, w, 4.0f, 2.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawLine (left, trackTop + 4.0f, left + w, trackTop + 4.0f, 1.0f);

    // Seven marks divide the width into eighths. On a 160 px strip they fall at 20, 40 … 140, with
    // the second one (at 40) drawn brighter.
    for (int k = 1; k <= 7; ++k)
    {
        const auto markX = left + (float) k / 8.0f * w;
        g.setColour (juce::Colours::white.withAlpha (k == 2 ? 0.6f : 0.2f));
        g.fillEllipse (markX - 1.5f, trackTop + 2.0f - 1.5f, 3.0f, 3.0f);
    }

    const juce::Colour thumbColour { 0xff2a2a2d };
    const auto thumbTop = (float) y + (float) height * 0.5f - 7.0f;
    // The thumb is a 20 by 14 block centred on the slider position. It can extend 10 px past
    // either end of the track.
    const juce::Rectangle<float> thumb { sliderPos - 10.0f, thumbTop, 20.0f, 14.0f };

    g.setGradientFill (juce::ColourGradient (thumbColour.brighter (0.2f), sliderPos, thumbTop,
                                             thumbColour.darker (0.4f), sliderPos, thumbTop + 14.0f, false));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);

    const auto grip = juce::Colours::white.withAlpha (0.7f);
    g.setColour (grip);
    // A bright 2 px grip line is drawn first, then a wider, fainter bar over it as a soft halo.
    g.fillRect (sliderPos - 1.0f, thumbTop + 3.0f, 2.0f, 8.0f);
    g.setColour (grip.withAlpha (0.15f));
    g.fillRect (sliderPos - 2.0f, thumbTop + 3.0f, 4.0f, 8.0f);
}

juce::Label* MyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Sliders narrower than 40 px get 9 pt text and others 10 pt. The box has no border and the
    // slider's text box background.
    auto* label = KnobPainter::createValueBox (slider, slider.getWidth() < 40 ? 9.0f : 10.0f);
    label->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

//==============================================================================
juce::Colour ModeButtonLookAndFeel::accentFor (const juce::String& buttonText)
{
    // "Instr." is tested first, so a label holding both words is magenta. A label with neither is
    // grey.
    if (buttonText.contains ("Instr."))
        return juce::Colours::magenta;
    if (buttonText.contains ("MIDI"))
        return juce::Colours::cyan;
    return juce::Colour (0xff888888);
}

void ModeButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto accent = accentFor (button.getButtonText());
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const juce::Rectangle<float> body { 0.0f, 0.0f, w, h };
    // The outline is inset half a pixel so a 1 px stroke falls on whole pixels. jmax keeps it from
    // getting a negative size on a zero-sized button.
    const juce::Rectangle<float> outline { 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) };
    const auto base = juce::Colours::black.darker (0.2f);

    juce::Colour fill, line;
    float thickness = 1.0f;

    // The down state takes priority over the highlight. It fills with the accent colour and
    // thickens the outline to 1.5 px.
    if (shouldDrawButtonAsDown)
    {
        fill = accent.withAlpha (0.7f);
        line = accent.brighter (0.4f);
        thickness = 1.5f;
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        fill = base.brighter (0.1f);
        line = accent.withAlpha (0.6f);
    }
    else
    {
        fill = base;
        line = accent.withAlpha (0.7f);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (line);
    g.drawRoundedRectangle (outline, 4.0f, thickness);
}

void ModeButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto accent = accentFor (button.getButtonText());
    // Pressed text is white so it stands out on the accent fill. Hovered text is a brighter
    // accent, and otherwise the plain accent.
    const auto colour = shouldDrawButtonAsDown        ? juce::Colours::white
                      : shouldDrawButtonAsHighlighted ? accent.brighter (0.2f)
                                                      : accent;

    g.setColour (colour);
    g.setFont (myFonts::getFont ("Courier New", 12.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, true);
}
