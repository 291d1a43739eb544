#include "PanelDrawing.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "MyFonts.h"
#include "Parameters.h"
#include "PluginProcessor.h"

//==============================================================================
// Background

namespace
{
struct Caption
{
    const char* text;
    int x, y, width, height;
};

// Knob captions in the caption font, then the smaller reverb captions and the meter letters.
constexpr Caption knobCaptions[] {
    { "Delay", 462, 38, 80, 15 },  { "Level", 462, 50, 80, 15 },    { "Delay", 100, 38, 75, 15 },
    { "Time", 100, 50, 75, 15 },   { "Feedback", 99, 295, 75, 15 }, { "DRY", 462, 191, 80, 15 },
    { "Level", 462, 203, 80, 15 },
};

constexpr Caption smallCaptions[] {
    { "Mix", 560, 63, 80, 15 },    { "Decay", 560, 126, 80, 15 },   { "Diffuse", 555, 190, 50, 15 },
    { "Size", 595, 190, 50, 15 },  { "Damping", 560, 254, 80, 15 }, { "Rate", 554, 318, 50, 15 },
    { "Depth", 594, 318, 50, 15 }, { "L", 10, 63, 10, 15 },         { "R", 25, 63, 10, 15 },
    { "L", 665, 63, 10, 15 },      { "R", 680, 63, 10, 15 },
};

const juce::Rectangle<float> reverbPanel { 558.0f, 18.0f, 85.0f, 372.0f };
constexpr float reverbPanelCorner = 12.0f;

// Adds the stops in the order given (the gradient's own end colours stay in place).
void addStops (juce::ColourGradient& gradient, std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, colour);
}

// The translucent green reverb panel with its bands of light and its outline.
void drawReverbPanel (juce::Graphics& g)
{
    const juce::Colour base (0x2268d85c);
    const auto light = base.brighter (0.1f);
    const auto dark = base.darker (1.0f);
    const auto clear = base.withAlpha (0.0f);
    const auto shade = dark.darker (0.6f).withAlpha (0.2f);
    const auto sheen = light.brighter (0.0f).withAlpha (0.2f);

    const auto fillPanel = [&] (const juce::ColourGradient& gradient) {
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (reverbPanel, reverbPanelCorner);
    };

    // Bands of light and dark down the panel...
    juce::ColourGradient bands (base, 587.75f, 18.0f, base, 613.25f, 352.8f, false);
    addStops (bands, { { 0.0, light }, { 0.2, dark }, { 0.4, light }, { 0.6, dark }, { 0.8, light }, { 1.0, dark } });
    fillPanel (bands);

    // ...rings of shade from the top edge...
    juce::ColourGradient rings (clear, 592.0f, 18.0f, clear, 609.0f, 390.0f, true);
    addStops (rings, { { 0.0, shade }, { 0.25, sheen }, { 0.5, shade }, { 0.75, sheen }, { 1.0, sheen } });
    fillPanel (rings);

    // ...and a diagonal sheen from the bottom right.
    juce::ColourGradient diagonal (clear, 643.0f, 390.0f, clear, 558.0f, 18.0f, false);
    addStops (diagonal,
              { { 0.0, shade }, { 0.2, sheen }, { 0.4, shade }, { 0.6, sheen }, { 0.8, shade }, { 1.0, sheen } });
    fillPanel (diagonal);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (reverbPanel, reverbPanelCorner, 2.0f);
}

// Text in its box, drawn only when the box meets the area being drawn again, and clipped
// to the box with a margin that holds every glyph's ink.
void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, bool useEllipses)
{
    const auto inkBounds = box.expanded (4);

    if (! g.clipRegionIntersects (inkBounds))
        return;

    const juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (inkBounds);
    g.drawText (text, box, juce::Justification::centred, useEllipses);
}
} // namespace

PanelComponent::PanelComponent() : titleTypeface ([] { return myFonts::getCustomTypeface(); }) {}

void PanelComponent::paint (juce::Graphics& g)
{
    // Only what lies in the area being drawn again, each part clipped to its own bounds:
    // the wiring over this panel repaints scattered areas, and the software renderer is
    // much quicker with one small clip rectangle than with a list spread over the panel.
    const auto panelBounds = reverbPanel.expanded (2.0f).getSmallestIntegerContainer();

    if (g.clipRegionIntersects (panelBounds))
    {
        const juce::Graphics::ScopedSaveState savedState (g);
        g.reduceClipRegion (panelBounds);
        drawReverbPanel (g);
    }

    drawText (g);
}

juce::Font PanelComponent::titleFontFor (juce::Typeface::Ptr typeface)
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (40.0f);

    return juce::Font (40.0f, juce::Font::bold);
}

void PanelComponent::drawText (juce::Graphics& g)
{
    const auto drawCaptions = [&g] (const auto& captions) {
        for (const auto& c : captions)
            drawTextInBox (g, c.text, { c.x, c.y, c.width, c.height }, true);
    };

    g.setColour (juce::Colours::white);

    g.setFont (myFonts::getFont ("Avenir Next", 12.0f, juce::Font::bold, 0.05f));
    drawTextInBox (g, "REVERB", { 558, 25, 85, 15 }, true);

    g.setFont (myFonts::getFont ("Futura", 12.0f));
    drawCaptions (knobCaptions);

    g.setFont (myFonts::getFont ("Futura", 11.0f));
    drawCaptions (smallCaptions);

    // The title with a drop shadow 3 px right and 2 px down.
    g.setFont (titleFontFor (titleTypeface != nullptr ? titleTypeface() : nullptr));
    g.setColour (juce::Colours::black);
    drawTextInBox (g, titleText, { 203, 5, 250, 45 }, false);
    g.setColour (juce::Colours::white);
    drawTextInBox (g, titleText, { 200, 3, 250, 45 }, false);
}

//==============================================================================
// Signal-flow wiring

namespace
{
using Direction = CircuitComponent::ArrowDirection;
using Side = CircuitComponent::ArrowSide;

// Indices into CircuitComponent::levels().
enum Level
{
    input,
    dry,
    delayInput,
    feedbackPre,
    feedbackPost,
    echoPre,
    echoPost,
    mix,
    output,
    numLevels
};

enum class Hue
{
    grey,
    blue,
    purple,
    orange,
    inputRoute, // green while the reverb comes first (PRE)
    echoRoute,  // green while the reverb follows the delay (POST)
    mixRoute    // green while the reverb is on the whole mix (END)
};

enum class Kind
{
    wire,
    arrow,
    dot
};

// One item of the drawing: a wire from (a, b) to (c, d), an arrow in the box (a, b, c, d),
// or a junction dot whose disc is the 6 px square at (a, b).
struct Item
{
    Kind kind;
    float a, b, c, d;
    Level level;
    Hue hue;
    Direction direction = Direction::right;
    Side side = Side::top;
};

// In drawing order: later items draw over earlier ones.
constexpr Item items[] {
    { Kind::wire, 35, 185, 45, 185, input, Hue::grey },
    { Kind::wire, 45, 185, 45, 390, input, Hue::grey },
    { Kind::arrow, 107, 181.5f, 22, 2, input, Hue::inputRoute, Direction::right, Side::top },
    { Kind::wire, 45, 185, 138, 185, input, Hue::inputRoute },
    { Kind::arrow, 107, 386.5f, 22, 2, input, Hue::grey, Direction::right, Side::top },
    { Kind::wire, 45, 390, 463, 390, input, Hue::grey },
    { Kind::wire, 463, 390, 463, 252, input, Hue::grey },
    { Kind::wire, 463, 252, 485, 252, input, Hue::grey },
    { Kind::wire, 495, 252, 545, 252, dry, Hue::grey },
    { Kind::wire, 545, 252, 545, 185, dry, Hue::grey },
    { Kind::arrow, 541.5f, 210, 2, 22, dry, Hue::grey, Direction::up, Side::left },
    { Kind::wire, 138, 185, 190, 185, delayInput, Hue::blue },
    { Kind::wire, 180, 185, 180, 100, delayInput, Hue::blue },
    { Kind::wire, 180, 100, 190, 100, delayInput, Hue::blue },
    { Kind::arrow, 148, 181.5f, 22, 2, delayInput, Hue::blue, Direction::right, Side::top },
    { Kind::arrow, 176.5f, 134, 2, 22, delayInput, Hue::blue, Direction::up, Side::left },
    { Kind::wire, 193, 252, 162, 252, feedbackPre, Hue::purple },
    { Kind::wire, 193, 252, 193, 207, feedbackPre, Hue::purple },
    { Kind::arrow, 169, 253.5f, 22, 2, feedbackPre, Hue::purple, Direction::left, Side::bottom },
    { Kind::wire, 138, 252, 138, 187, feedbackPost, Hue::purple },
    { Kind::arrow, 134.5f, 193, 2, 22, feedbackPost, Hue::purple, Direction::up, Side::left },
    { Kind::wire, 450, 100, 500, 100, echoPre, Hue::orange },
    { Kind::wire, 485, 100, 545, 100, echoPost, Hue::echoRoute },
    { Kind::wire, 545, 185, 545, 100, echoPost, Hue::echoRoute },
    { Kind::arrow, 541.5f, 137, 2, 22, echoPost, Hue::echoRoute, Direction::down, Side::left },
    { Kind::wire, 545, 185, 557, 185, mix, Hue::mixRoute },
    { Kind::wire, 643, 185, 665, 185, output, Hue::mixRoute },
    { Kind::dot, 42, 182, 0, 0, input, Hue::grey },
    { Kind::dot, 135, 182, 0, 0, delayInput, Hue::blue },
};

constexpr float dotSize = 6.0f;

const juce::Colour grey { 0xffc7c7c7 };
const juce::Colour blue { 0xff0e4b6c };
const juce::Colour purple { 0xff65008b };
const juce::Colour green { 0xff3d9738 };

juce::Colour orange() { return juce::Colours::orange.darker (0.4f); }

juce::Colour colourOf (Hue hue, int routing)
{
    switch (hue)
    {
        case Hue::grey: return grey;
        case Hue::blue: return blue;
        case Hue::purple: return purple;
        case Hue::orange: return orange();
        case Hue::inputRoute: return routing == 0 ? green : grey;
        case Hue::echoRoute: return routing == 1 ? green : orange();
        case Hue::mixRoute: return routing == 2 ? green : grey.interpolatedWith (orange(), 0.5f);
    }

    return grey;
}

// Every pixel an item can touch at any level, with room for antialiasing: the widest glow
// of a wire is 4.5 px, so it reaches 2.25 px beside the wire's whole-pixel line (and its
// round caps as far past the ends), inside the 3 px margin; an arrow's barb sits 4 px
// beside its shaft and its stroke is 2 px wide.
juce::Rectangle<int> boundsOf (const Item& item)
{
    switch (item.kind)
    {
        case Kind::wire:
            return juce::Rectangle<float> (juce::Point<float> (item.a, item.b), juce::Point<float> (item.c, item.d))
                .expanded (3.0f)
                .getSmallestIntegerContainer();
        case Kind::arrow:
            return juce::Rectangle<float> (item.a, item.b, item.c, item.d).expanded (6.0f).getSmallestIntegerContainer();
        case Kind::dot:
            return juce::Rectangle<float> (item.a, item.b, dotSize, dotSize).expanded (2.0f).getSmallestIntegerContainer();
    }

    return {};
}

const juce::PathStrokeType wireCore (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);

juce::Path wirePath (float x1, float y1, float x2, float y2)
{
    juce::Path path;
    path.startNewSubPath (x1, y1);
    path.lineTo (x2, y2);
    return path;
}

// The glow's width follows the level; the core's outline (`core`, wireCore stroked) is
// the same in every frame.
void drawWire (juce::Graphics& g, float x1, float y1, float x2, float y2, float level, juce::Colour colour,
               const juce::Path& core)
{
    g.setColour (colour.withAlpha (0.05f + 0.4f * level));
    g.strokePath (wirePath (x1, y1, x2, y2), juce::PathStrokeType (1.5f + 3.0f * level, juce::PathStrokeType::mitered,
                                                                   juce::PathStrokeType::rounded));

    g.setColour (colour.darker (0.8f).interpolatedWith (colour, level));
    g.fillPath (core);
}

const juce::PathStrokeType arrowStroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
const juce::PathStrokeType arrowHighlight (0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);

// An arrow lit by `level`, from its two outlines (arrowStroke and arrowHighlight stroked).
void fillArrow (juce::Graphics& g, const juce::Path& stroke, const juce::Path& highlight, float level, juce::Colour colour)
{
    g.setColour (colour.withAlpha (level).brighter (level));
    g.fillPath (stroke);

    g.setColour (juce::Colours::white.withAlpha (0.7f * level));
    g.fillPath (highlight);
}

void drawDot (juce::Graphics& g, float x, float y, float level, juce::Colour colour)
{
    g.setColour (colour.darker (0.8f).interpolatedWith (colour, level));
    g.fillEllipse (x, y, dotSize, dotSize);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (x + 1.0f, y + 1.0f, dotSize - 2.0f, dotSize - 2.0f, 0.5f);
}
} // namespace

CircuitComponent::CircuitComponent (VantrelleEchoAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : apvts (state), audioProcessor (processor), routingValue (state.getRawParameterValue (Parameters::nameRevRouting))
{
    for (auto i = 0; i < numLevels; ++i)
        requestedLevels[(size_t) i] = *levels()[(size_t) i];

    setInterceptsMouseClicks (false, false);
    startTimer (timerIntervalMs);
}

CircuitComponent::~CircuitComponent() { stopTimer(); }

std::array<float*, 9> CircuitComponent::levels() noexcept
{
    return { &wireInput,   &wireDry,      &wireDelayInput, &wireFeedbackPre, &wireFeedbackPost,
             &wireEchoPre, &wireEchoPost, &wireMix,        &wireOutput };
}

int CircuitComponent::currentRouting() const noexcept
{
    // The parameter holds a choice index, so its raw value is always a whole number.
    return routingValue != nullptr ? (int) routingValue->load (std::memory_order_relaxed) : 0;
}

float CircuitComponent::displayLevel (float peak) noexcept
{
    if (! std::isfinite (peak))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, 2.0f * peak);
}

void CircuitComponent::timerCallback()
{
    for (const auto& area : updateFromProcessor())
        repaint (area);
}

juce::RectangleList<int> CircuitComponent::updateFromProcessor()
{
    auto& p = audioProcessor;
    const auto in = (p.inputLevelL.get() + p.inputLevelR.get()) * 0.5f;
    const auto feedbackPost = p.delay.feedbackLevelPostFader.get();

    // Same order as levels().
    const std::array<float, numLevels> next {
        displayLevel (in),
        displayLevel (p.getDryGainTarget() * in),
        displayLevel (in + feedbackPost),
        displayLevel (p.delay.feedbackLevelPreFader.get()),
        displayLevel (feedbackPost),
        displayLevel (p.delay.echoLevelPreFader.get()),
        displayLevel (p.delay.echoLevelPostFader.get()),
        displayLevel (p.mixLevel.get()),
        displayLevel ((p.outputLevelL.get() + p.outputLevelR.get()) * 0.5f),
    };

    const auto routing = currentRouting();
    const bool routingChanged = routing != lastRouting;
    bool levelStepped = false;

    auto current = levels();

    for (size_t i = 0; i < next.size(); ++i)
    {
        levelStepped = levelStepped || std::abs (next[i] - *current[i]) > repaintThreshold;
        *current[i] = next[i];
    }

    lastRouting = routing;

    juce::RectangleList<int> area;

    if (routingChanged)
    {
        area.add (getLocalBounds());
    }
    else if (levelStepped)
    {
        // Every wire whose level moved since the last repaint, creeping ones included, so
        // the picture is the same as a repaint of the whole component would give.
        for (const auto& item : items)
            if (next[(size_t) item.level] != requestedLevels[(size_t) item.level])
                area.add (boundsOf (item).getIntersection (getLocalBounds()));
    }

    if (routingChanged || levelStepped)
        requestedLevels = next;

    return area;
}

// The outlines of the strokes whose width never changes, made once per pixel scale (a
// stroke's curves are flattened for the scale it is drawn at): filling them gives the
// pixels stroking the paths would, without stroking them again in every frame.
void CircuitComponent::updateFixedOutlines (float pixelScale)
{
    if (pixelScale == fixedOutlinesScale && ! fixedOutlines.empty())
        return;

    fixedOutlinesScale = pixelScale;
    fixedOutlines.assign (std::size (items), {});

    for (size_t i = 0; i < std::size (items); ++i)
    {
        const auto& item = items[i];
        auto& outlines = fixedOutlines[i];

        if (item.kind == Kind::wire)
        {
            wireCore.createStrokedPath (outlines[0], wirePath (item.a, item.b, item.c, item.d), {}, pixelScale);
        }
        else if (item.kind == Kind::arrow)
        {
            const auto path = arrowPath (item.a, item.b, item.c, item.d, item.direction, item.side);
            arrowStroke.createStrokedPath (outlines[0], path, {}, pixelScale);
            arrowHighlight.createStrokedPath (outlines[1], path, {}, pixelScale);
        }
    }
}

void CircuitComponent::paint (juce::Graphics& g)
{
    const auto routing = currentRouting();
    const auto current = levels();
    updateFixedOutlines (g.getInternalContext().getPhysicalPixelScaleFactor());

    for (const auto& item : items)
    {
        // Items outside the area being drawn again would not change a pixel in it. Each
        // item is drawn clipped to its own bounds (which hold every pixel it touches): the
        // software renderer then works on a small clip instead of the whole repainted
        // area, which matters when that area is a list of scattered wire bounds.
        const auto bounds = boundsOf (item);

        if (! g.clipRegionIntersects (bounds))
            continue;

        const juce::Graphics::ScopedSaveState savedState (g);
        g.reduceClipRegion (bounds);

        const auto level = *current[(size_t) item.level];
        const auto colour = colourOf (item.hue, routing);

        const auto& outlines = fixedOutlines[(size_t) (&item - items)];

        switch (item.kind)
        {
            case Kind::wire: drawWire (g, item.a, item.b, item.c, item.d, level, colour, outlines[0]); break;
            case Kind::arrow: fillArrow (g, outlines[0], outlines[1], level, colour); break;
            case Kind::dot: drawDot (g, item.a, item.b, level, colour); break;
        }
    }
}

juce::Path CircuitComponent::arrowPath (float x, float y, float w, float h, ArrowDirection direction, ArrowSide side)
{
    constexpr float barbLength = 8.0f, barbSpread = 4.0f;

    const auto cx = x + w * 0.5f, cy = y + h * 0.5f;
    const bool vertical = direction == ArrowDirection::up || direction == ArrowDirection::down;

    juce::Point<float> tail, tip, back; // back: the point one barb length behind the tip

    switch (direction)
    {
        case ArrowDirection::up:
            tail = { cx, y + h };
            tip = { cx, y };
            back = { cx, y + barbLength };
            break;
        case ArrowDirection::down:
            tail = { cx, y };
            tip = { cx, y + h };
            back = { cx, y + h - barbLength };
            break;
        case ArrowDirection::left:
            tail = { x + w, cy };
            tip = { x, cy };
            back = { x + barbLength, cy };
            break;
        case ArrowDirection::right:
            tail = { x, cy };
            tip = { x + w, cy };
            back = { x + w - barbLength, cy };
            break;
    }

    // Left and top put the barb on the left of a vertical shaft or above a horizontal one.
    const auto towards = (side == ArrowSide::left || side == ArrowSide::top) ? -barbSpread : barbSpread;
    const auto barb = vertical ? back.translated (towards, 0.0f) : back.translated (0.0f, towards);

    juce::Path path;
    path.startNewSubPath (tail);
    path.lineTo (tip);
    path.lineTo (barb);
    return path;
}

void CircuitComponent::drawSingleSidedArrow (juce::Graphics& g, float x, float y, float w, float h,
                                             ArrowDirection direction, ArrowSide side, float level, juce::Colour colour)
{
    const auto path = arrowPath (x, y, w, h, direction, side);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    juce::Path stroke, highlight;
    arrowStroke.createStrokedPath (stroke, path, {}, scale);
    arrowHighlight.createStrokedPath (highlight, path, {}, scale);
    fillArrow (g, stroke, highlight, level, colour);
}

//==============================================================================
// Bypass overlay

BypassOverlay::BypassOverlay() { setInterceptsMouseClicks (true, true); }

bool BypassOverlay::hitTest (int, int) { return true; }

void BypassOverlay::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x99)); }

//==============================================================================
// Credit line

// The address is given at construction: the framework's URL assignment copies an empty
// block through memcpy with a null source (undefined behaviour), its copy constructor does not.
SignatureLink::SignatureLink() : link (creditText, juce::URL (supportAddress))
{
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colours::lightgrey);
    link.setFont (juce::Font (9.0f, juce::Font::plain), false, juce::Justification::centredLeft);
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    link.setTooltip ("Enjoying Vantrelle Echo? Support its developer on the Quorvane website.");
    addAndMakeVisible (link);
}

void SignatureLink::resized() { link.setBounds (0, 0, getWidth(), getHeight()); }
