// The panel's drawings: the signal-flow wiring bound to a real processor (colours per
// routing, when it repaints and what, silent and lit wires, non-finite levels), the arrow
// shape, the bypass overlay's click shield and the title's font.

#include "WidgetTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

#include "Buttons.h"
#include "MyFonts.h"
#include "PanelDrawing.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

using WidgetTest::pixelAt;

namespace
{
// Non-finite levels for the cases below: each must draw exactly like silence, and a NaN where the
// level is already 0 must ask for no repaint.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The plain wire colour at full level; silence is expected as `grey.darker (0.8f)`, and levels in
// between as the interpolation of the two.
const juce::Colour grey { 0xffc7c7c7 };

// The peaks the processor publishes, as the audio thread would leave them.
struct Peaks
{
    // The field order matters: `all` and brace lists such as `{ 0.31f, 0.12f, ... }` fill them by
    // position (inL, inR, outL, outR, mix, echoPre, echoPost, feedbackPre, feedbackPost). A
    // default `Peaks` is silence.
    float inL = 0, inR = 0, outL = 0, outR = 0, mix = 0, echoPre = 0, echoPost = 0, feedbackPre = 0, feedbackPost = 0;

    static Peaks all (float v) { return { v, v, v, v, v, v, v, v, v }; }

    // Writes each peak into the processor's atomics. The wiring reads them only on its next tick,
    // so a publish has no visible effect until `tick()` or `timerCallback()` runs.
    void publish (VantrelleEchoAudioProcessor& p) const
    {
        p.inputLevelL.set (inL);
        p.inputLevelR.set (inR);
        p.outputLevelL.set (outL);
        p.outputLevelR.set (outR);
        p.mixLevel.set (mix);
        p.delay.echoLevelPreFader.set (echoPre);
        p.delay.echoLevelPostFader.set (echoPost);
        p.delay.feedbackLevelPreFader.set (feedbackPre);
        p.delay.feedbackLevelPostFader.set (feedbackPost);
    }
};

// The largest difference of any byte of two ARGB images of the same size (premultiplied
// channels), and the pixel where it is.
std::pair<int, juce::Point<int>> largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Callers must pass images of equal size and format: `sameImage` checks this first, and the
    // wiring test asserts it before comparing.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // Starting at 0 means identical images give `{ 0, (0, 0) }`. Since only a strictly larger
    // difference replaces it, ties keep the first pixel in row order.
    std::pair<int, juce::Point<int>> largest { 0, {} };

    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* p = da.getLinePointer (y);
        const auto* q = db.getLinePointer (y);

        // Walks bytes, not pixels: `width * pixelStride` bytes per line, so any padding past the
        // last pixel of a line is never compared. The pixel's x is the byte index over the stride,
        // e.g. byte 10 at a stride of 4 is pixel 2.
        for (int i = 0; i < a.getWidth() * da.pixelStride; ++i)
            if (const auto d = std::abs ((int) p[i] - (int) q[i]); d > largest.first)
                largest = { d, { i / da.pixelStride, y } };
    }

    return largest;
}

// The largest byte difference of two ARGB images of the same size outside and inside an
// area (design coordinates, images rendered at `scale`).
std::pair<int, int> largestDifferenceOutsideAndInside (const juce::Image& a, const juce::Image& b,
                                                       const juce::RectangleList<int>& area, float scale)
{
    // A mask of the area in device pixels, zeroed on creation. Each rectangle is scaled and
    // rounded outward, so at 2x `{ 560, 193, 20, 6 }` marks `{ 1120, 386, 40, 12 }`, and pixels an
    // edge only partly covers count as inside.
    juce::Image mask (juce::Image::SingleChannel, a.getWidth(), a.getHeight(), true);
    for (const auto& r : area)
        mask.clear ((r.toFloat() * scale).getSmallestIntegerContainer(), juce::Colours::white);

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly),
        dm (mask, juce::Image::BitmapData::readOnly);
    // Two running maxima; every pixel's bytes go into exactly one of them, chosen by the mask.
    int outside = 0, inside = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = da.getPixelPointer (x, y);
            const auto* q = db.getPixelPointer (x, y);
            // Binds to whichever maximum this pixel belongs to, so the loop below needs no branch.
            auto& largest = *dm.getPixelPointer (x, y) != 0 ? inside : outside;

            for (int i = 0; i < da.pixelStride; ++i)
                largest = std::max (largest, std::abs ((int) p[i] - (int) q[i]));
        }

    return { outside, inside };
}

// Exact equality of every byte. Images of different bounds or format are unequal without
// comparison and leave `firstDifference` untouched.
bool sameImage (const juce::Image& a, const juce::Image& b, juce::String* firstDifference = nullptr)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const auto [difference, where] = largestDifference (a, b);

    // The message names the pixel with the largest difference and both colours there; on a match
    // the caller's string stays as it was.
    if (difference != 0 && firstDifference != nullptr)
        *firstDifference = where.toString() + ": " + a.getPixelAt (where.x, where.y).toString() + " vs "
                         + b.getPixelAt (where.x, where.y).toString();

    return difference == 0;
}

// Every channel, alpha included, may differ by at most `tolerance` out of 255; the dry-wire checks
// tighten it to 2.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// An arrow is drawn brightened, so its exact colour is not compared: mostly opaque, with green
// above red and blue by more than 30, counts as green.
bool looksGreen (juce::Colour c)
{
    return c.getAlpha() > 150 && c.getGreen() > c.getRed() + 30 && c.getGreen() > c.getBlue() + 30;
}

// A processor and its wiring component, rebuilt for every test. `processor` is declared before
// `circuit` so it is constructed first; the wiring is handed the processor and its `apvts` in its
// initialiser.
class CircuitTest : public WidgetTest::GuiFixture
{
protected:
    CircuitTest()
    {
        // Every probe coordinate in these tests is in this 700 x 400 design space.
        circuit.setBounds (0, 0, 700, 400);
        // Without this a tick could run between a publish and a check, and the repaint areas the
        // tests compare would depend on timing.
        circuit.stopTimer(); // ticks are driven by the test
    }

    // Sets the "RR" parameter by its plain value; the wiring notices it only at its next tick.
    void setRouting (int routing) { testing_helpers::setPlain (processor, "RR", (float) routing); }

    // One tick of the wiring's timer, without the repaint it asks for.
    juce::RectangleList<int> tick() { return circuit.updateFromProcessor(); }

    // Publish, tick so the wiring takes the levels in, then render; at the default 2x, `pixelAt
    // (image, x, y, 2.0f)` reads design point (x, y).
    juce::Image renderWith (const Peaks& peaks, float scale = 2.0f)
    {
        peaks.publish (processor);
        // The repaint area is not needed here, only the updated levels.
        tick();
        return WidgetTest::render (circuit, scale);
    }

    VantrelleEchoAudioProcessor processor;
    CircuitComponent circuit { processor, processor.apvts };
};
} // namespace

//==============================================================================
TEST_F (CircuitTest, RoutingColoursTheWiresAtTheNextTickWithoutALevelChange)
{
    // The expected colour of each route per routing: the active route green, orange for the echo
    // route, and the mix route halfway between grey and orange unless it is active.
    const juce::Colour green (0xff3d9738), orange = juce::Colours::orange.darker (0.4f),
                                           greyOrange = grey.interpolatedWith (orange, 0.5f);

    // Points on single items (design px). At full level a wire's core is its colour
    // exactly; an arrow is its colour brightened, so only green or not is checked there.
    struct Probe
    {
        const char* name;
        juce::Point<float> at;
        bool isArrow;
    };
    // Each probe sits on one item only, so its pixel shows that item's colour and not a blend with
    // a neighbour.
    const Probe arrow3 { "arrow 3", { 112.0f, 181.6f }, true }, wire4 { "wire 4", { 70.0f, 185.0f }, false },
        wire23 { "wire 23", { 520.0f, 100.0f }, false }, wire24 { "wire 24", { 545.0f, 120.0f }, false },
        arrow25 { "arrow 25", { 541.9f, 145.0f }, true }, wire26 { "wire 26", { 551.0f, 185.0f }, false },
        wire27 { "wire 27", { 655.0f, 185.0f }, false };

    struct Case
    {
        int routing;
        juce::Colour inputRoute, echoRoute, mixRoute;
    };
    // The last case returns to routing 0 from 2, so going back is checked as well as each routing
    // reached from the one before.
    const Case cases[] {
        { 0, green, orange, greyOrange },
        { 1, grey, green, greyOrange },
        { 2, grey, orange, green },
        { 0, green, orange, greyOrange },
    };

    // Levels are set and taken in once before the loop and never change again, so every repaint in
    // the loop comes from the routing alone; this first tick also absorbs the full repaint any
    // first tick asks for.
    Peaks::all (0.5f).publish (processor);
    tick();

    for (const auto& c : cases)
    {
        setRouting (c.routing);
        const auto area = tick();
        EXPECT_TRUE (area.containsRectangle (circuit.getLocalBounds()))
            << "routing " << c.routing << ": a routing change alone repaints the whole wiring";
        // The routing change is consumed by the tick that repainted it; with unchanged levels the
        // next tick has nothing to draw.
        EXPECT_TRUE (tick().isEmpty()) << "and the tick after it repaints nothing";

        const auto image = WidgetTest::render (circuit, 2.0f);
        const std::pair<const Probe*, juce::Colour> expected[] { { &arrow3, c.inputRoute }, { &wire4, c.inputRoute },
                                                                 { &wire23, c.echoRoute },  { &wire24, c.echoRoute },
                                                                 { &arrow25, c.echoRoute }, { &wire26, c.mixRoute },
                                                                 { &wire27, c.mixRoute } };
        for (const auto& [probe, colour] : expected)
        {
            const auto seen = pixelAt (image, probe->at.x, probe->at.y, 2.0f);
            if (probe->isArrow)
                EXPECT_EQ (looksGreen (seen), colour == green)
                    << "routing " << c.routing << ", " << probe->name << ": " << seen.toString();
            else
                EXPECT_TRUE (near (seen, colour)) << "routing " << c.routing << ", " << probe->name << ": "
                                                  << seen.toString() << ", expected " << colour.toString();
        }
    }
}

TEST_F (CircuitTest, RepaintsOnlyOnARoutingChangeOrALevelStepAboveTheThreshold)
{
    // Design points on single wires, checked for being inside or outside each step's repaint area.
    const juce::Point<int> inputWire { 45, 300 }, mixWire { 551, 185 }, echoWire { 520, 100 }, dryWire { 520, 252 };

    // The three outcomes a tick's area is checked against: empty, covering the whole bounds, or
    // non-empty yet smaller than the bounds.
    enum class Expect
    {
        nothing,
        everything,
        part
    };
    struct Step
    {
        const char* what;
        std::function<void (Peaks&)> change;
        Expect expect;
        std::vector<juce::Point<int>> inside, outside;
    };

    // One set of peaks shared by all the steps: each change only edits some fields, so earlier
    // values stay, e.g. the input stays at 0.004 from its second creep onward.
    Peaks peaks;
    // With the display doubling peaks, the input creeps 0.004 per tick and draws nothing, while
    // the mix's 0.006 step draws and takes the crept input wires with it. The later steps check an
    // echo step both ways, a NaN read as the 0 already drawn, and a full-scale output step that
    // leaves the echo wire alone.
    const Step steps[] {
        { "first tick after construction", [] (Peaks&) {}, Expect::everything, {}, {} },
        { "nothing changed", [] (Peaks&) {}, Expect::nothing, {}, {} },
        // A peak change of x moves the display level by 2x.
        { "input creeps by 0.004", [] (Peaks& p) { p.inL = p.inR = 0.002f; }, Expect::nothing, {}, {} },
        { "input creeps on by 0.004", [] (Peaks& p) { p.inL = p.inR = 0.004f; }, Expect::nothing, {}, {} },
        { "mix steps by 0.006: its wire and the crept input wires",
          [] (Peaks& p) { p.mix = 0.003f; },
          Expect::part,
          { mixWire, inputWire, dryWire },
          { echoWire } },
        { "echo steps by 0.2", [] (Peaks& p) { p.echoPost = 0.1f; }, Expect::part, { echoWire }, { mixWire, inputWire } },
        { "step down by 0.2", [] (Peaks& p) { p.echoPost = 0.0f; }, Expect::part, { echoWire }, {} },
        { "a NaN where the level was already 0", [] (Peaks& p) { p.feedbackPre = notANumber; }, Expect::nothing, {}, {} },
        { "a full-scale peak from silence",
          [] (Peaks& p) { p.outL = p.outR = 1.0f; },
          Expect::part,
          { { 655, 185 } },
          { echoWire } },
    };

    for (const auto& step : steps)
    {
        // The order is change, publish, tick: the area returned reflects exactly this step's
        // levels.
        step.change (peaks);
        peaks.publish (processor);
        const auto area = tick();

        switch (step.expect)
        {
            case Expect::nothing: EXPECT_TRUE (area.isEmpty()) << step.what; break;
            case Expect::everything:
                EXPECT_TRUE (area.containsRectangle (circuit.getLocalBounds())) << step.what;
                break;
            case Expect::part:
                EXPECT_FALSE (area.isEmpty()) << step.what;
                // Non-empty and not the whole bounds, i.e. a partial repaint.
                EXPECT_FALSE (area.containsRectangle (circuit.getLocalBounds())) << step.what << ": only part of it";
                break;
        }

        for (const auto p : step.inside)
            EXPECT_TRUE (area.containsPoint (p)) << step.what << ": " << p.toString() << " is drawn again";
        for (const auto p : step.outside)
            EXPECT_FALSE (area.containsPoint (p)) << step.what << ": " << p.toString() << " is left alone";
    }

    setRouting (0);
    // After all the level steps, setting the routing is still expected to repaint the whole
    // wiring.
    EXPECT_TRUE (tick().containsRectangle (circuit.getLocalBounds())) << "routing change";
}

TEST_F (CircuitTest, RepaintingTheChangedWiresGivesTheSamePictureAsAWholeRepaint)
{
    struct Case
    {
        const char* what;
        Peaks from;
        std::vector<Peaks> ticks;
    };

    Peaks echoOnly, everything;
    echoOnly.echoPost = 0.3f;
    // Every field different from `Peaks::all (0.1f)`, so each wire moves at once.
    everything = { 0.31f, 0.12f, 0.2f, 0.4f, 0.05f, 0.33f, 0.17f, 0.22f, 0.09f };

    // The input creeps up by 0.0045 per tick (below the threshold) for 12 ticks, then the
    // feedback steps: the crept wires have to be drawn again with it.
    std::vector<Peaks> creepThenStep;
    // 0.00225 peak per tick is a display move of 0.0045, under the threshold each time; after 12
    // ticks the input peak is 0.027 with nothing redrawn.
    for (int i = 1; i <= 12; ++i)
    {
        Peaks p;
        p.inL = p.inR = 0.00225f * (float) i;
        creepThenStep.push_back (p);
    }
    // The 13th tick repeats the last input levels and adds only the feedback step, so the input
    // does not move in the tick that repaints.
    creepThenStep.push_back (creepThenStep.back());
    creepThenStep.back().feedbackPre = 0.25f;

    // Each case starts from `from`, then applies its ticks in order; the fourth puts 0.4 in the
    // mix field only.
    const Case cases[] {
        { "echo level alone", {}, { echoOnly } },
        { "input creeping below the threshold, then a feedback step", {}, creepThenStep },
        { "every level at once", Peaks::all (0.1f), { everything } },
        { "mix level alone, under the reverb captions", {}, { Peaks { 0, 0, 0, 0, 0.4f, 0, 0, 0, 0 } } },
        { "everything falls to silence", everything, { Peaks {} } },
        { "full scale to half", Peaks::all (1.0f), { Peaks::all (0.25f) } },
    };

    // The wiring over the background, as the main panel stacks them: the background's
    // captions and reverb panel are drawn again under the wires too.
    juce::Component stack;
    // The background is added before the wiring, so painting the stack draws it first and the
    // wires on top, as a partial repaint of the window would.
    PanelComponent background;
    stack.setBounds (circuit.getBounds());
    background.setBounds (circuit.getBounds());
    stack.addAndMakeVisible (background);
    stack.addAndMakeVisible (circuit);

    // Both scales, because rounding the area's edges outward to device pixels differs between 1x
    // and 2x.
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto& c : cases)
        {
            // Routing goes to 1 and then to 2, each followed by a tick. Each case ends at 2, so
            // setting 2 alone would be no change for the next case; passing through 1 makes a real
            // routing change, which takes `from` in with a whole repaint.
            c.from.publish (processor);
            setRouting (1);
            tick();
            setRouting (2);
            tick();
            // The screen as the window last showed it: a whole render at the starting levels.
            auto screen = WidgetTest::render (stack, scale);
            juce::RectangleList<int> repainted;

            // What the window would show: after each tick only the area it asked for is
            // cleared and painted again.
            for (const auto& peaks : c.ticks)
            {
                peaks.publish (processor);
                const auto area = tick();
                // The union of all the ticks' areas is what the final comparison treats as
                // repainted.
                repainted.add (area);

                // Cleared with the same outward rounding as the mask, so the cleared pixels and
                // the inside of the comparison match.
                for (const auto& r : area)
                    screen.clear ((r.toFloat() * scale).getSmallestIntegerContainer());

                // A new `Graphics` each tick, scaled to the device and clipped to this tick's area
                // in design coordinates, so only the requested part of the stack is painted over
                // the old picture.
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.reduceClipRegion (area);
                stack.paintEntireComponent (g, true);
            }

            // The reference is a full repaint at the final levels; the assertions below guarantee
            // the size and format the byte comparison relies on.
            const auto whole = WidgetTest::render (stack, scale);
            ASSERT_EQ (screen.getBounds(), whole.getBounds());
            ASSERT_EQ (screen.getFormat(), whole.getFormat());
            const auto [outside, inside] = largestDifferenceOutsideAndInside (screen, whole, repainted, scale);

            // Outside the repainted area nothing may differ: a difference there is a wire
            // left stale. Inside, where the edge of the area cuts through a shape that did
            // not change, the framework's rasteriser rounds that shape's coverage a few
            // steps differently at the cut (the translucent reverb panel, three fills deep).
            EXPECT_EQ (outside, 0) << c.what << " at " << scale << "x";
            // The allowance of 4 is for the coverage rounding explained above; a stale wire would
            // differ outside, or by more.
            EXPECT_LE (inside, 4) << c.what << " at " << scale << "x";
        }
    }
}

TEST_F (CircuitTest, EveryArrowShowsItsBarbInFull)
{
    // A point a quarter of the way from each barb's outer end to its tip, clear of any wire.
    const std::pair<const char*, juce::Point<float>> barbs[] {
        { "arrow 3", { 123.0f, 179.5f } },  { "arrow 5", { 123.0f, 384.5f } },  { "arrow 11", { 539.5f, 216.0f } },
        { "arrow 15", { 164.0f, 179.5f } }, { "arrow 16", { 174.5f, 140.0f } }, { "arrow 19", { 175.0f, 257.5f } },
        { "arrow 21", { 132.5f, 199.0f } }, { "arrow 25", { 539.5f, 153.0f } },
    };

    // All wires lit at 0.5, at 2x.
    const auto image = renderWith (Peaks::all (0.5f));

    // Above 200 alpha means the barb is drawn nearly opaque at that point and not cut off.
    for (const auto& [name, at] : barbs)
        EXPECT_GT (pixelAt (image, at.x, at.y, 2.0f).getAlpha(), 200) << name;
}

TEST_F (CircuitTest, SilentAndFullWiresAtAFewCoordinates)
{
    // Pixels at 2x, where a 1.5 px core line on a whole-pixel coordinate covers two device
    // rows entirely: on the bottom wire (6), 1.5 px below it (glow only), and on the dry wire (9).
    struct Case
    {
        const char* what;
        Peaks peaks;
        juce::Colour core, dryCore;
        int glowAlphaMin, glowAlphaMax;
    };

    // Unequal channels whose mean is 0.5, to check the input wires use the mean of the two.
    Peaks meanHalf;
    meanHalf.inL = 0.8f;
    meanHalf.inR = 0.2f;

    // Silence shows the dark core on both wires and no glow; full level shows plain grey with glow
    // alpha between 105 and 125.
    const Case cases[] {
        { "silence", Peaks {}, grey.darker (0.8f), grey.darker (0.8f), 0, 0 },
        { "full scale", Peaks::all (1.0f), grey, grey, 105, 125 },
        // Channels 0.8 and 0.2: a mean of 0.5 already lights the input wires fully.
        { "mean input peak 0.5", meanHalf, grey, grey, 105, 125 },
    };

    for (const auto& c : cases)
    {
        const auto image = renderWith (c.peaks);
        // The core of the bottom wire (6).
        EXPECT_TRUE (near (pixelAt (image, 300.0f, 390.0f, 2.0f), c.core))
            << c.what << ": " << pixelAt (image, 300.0f, 390.0f, 2.0f).toString();
        // The core of the dry wire (9).
        EXPECT_TRUE (near (pixelAt (image, 520.0f, 252.0f, 2.0f), c.dryCore))
            << c.what << ": " << pixelAt (image, 520.0f, 252.0f, 2.0f).toString();

        // 1.5 px below the core line, where only glow reaches.
        const auto glow = pixelAt (image, 300.0f, 391.5f, 2.0f);
        EXPECT_GE (glow.getAlpha(), c.glowAlphaMin) << c.what;
        EXPECT_LE (glow.getAlpha(), c.glowAlphaMax) << c.what;
    }
}

TEST_F (CircuitTest, DryWireFollowsTheDryLevelTarget)
{
    Peaks quarter;
    // The input display of 0.5 is the base the dry wire's level is taken from.
    quarter.inL = quarter.inR = 0.25f; // display 0.5 on the input wires

    struct Case
    {
        float dryDb;
        float dryLevel; // what the dry wire shows
    };
    // The levels fit the input display times the "GDL" gain, capped at 1: 0 dB gives 0.5; +12 dB
    // is about 3.98 x 0.5, capped to 1.0; -60 dB is 0.001 x 0.5 = 0.0005.
    const Case cases[] { { 0.0f, 0.5f }, { 12.0f, 1.0f }, { -60.0f, 0.0005f } };

    for (const auto& c : cases)
    {
        testing_helpers::setPlain (processor, "GDL", c.dryDb);
        const auto image = renderWith (quarter);
        // The dry wire's core colour at that level: from the silent colour toward full grey.
        const auto expected = grey.darker (0.8f).interpolatedWith (grey, c.dryLevel);
        EXPECT_TRUE (near (pixelAt (image, 520.0f, 252.0f, 2.0f), expected, 2))
            << c.dryDb << " dB: " << pixelAt (image, 520.0f, 252.0f, 2.0f).toString();
        // The input wire stays at 0.5 whatever the dry gain.
        EXPECT_TRUE (near (pixelAt (image, 300.0f, 390.0f, 2.0f), grey.darker (0.8f).interpolatedWith (grey, 0.5f), 2))
            << "the input wire does not follow the dry level";
    }
}

TEST_F (CircuitTest, NonFiniteLevelsDrawSilentWires)
{
    // A fixed routing for the reference and every case, so only the levels can differ.
    setRouting (2);
    // The reference at 1x, where exact byte equality is checked.
    const auto silent = renderWith (Peaks {}, 1.0f);

    struct Case
    {
        const char* what;
        std::function<void (Peaks&)> set;
    };
    const Case cases[] {
        { "input L NaN", [] (Peaks& p) { p.inL = notANumber; } },
        { "input R +infinity", [] (Peaks& p) { p.inR = infinity; } },
        { "output L +infinity", [] (Peaks& p) { p.outL = infinity; } },
        { "mix NaN", [] (Peaks& p) { p.mix = notANumber; } },
        { "echo pre +infinity", [] (Peaks& p) { p.echoPre = infinity; } },
        { "echo post NaN", [] (Peaks& p) { p.echoPost = notANumber; } },
        { "feedback pre NaN", [] (Peaks& p) { p.feedbackPre = notANumber; } },
        { "feedback post +infinity", [] (Peaks& p) { p.feedbackPost = infinity; } },
    };

    for (const auto& c : cases)
    {
        Peaks::all (0.3f).publish (processor); // lit first, so a stale level would show
        tick();
        // A fresh silent set per case, so exactly one field is non-finite and all others are 0;
        // the render must then equal silence byte for byte.
        Peaks peaks;
        c.set (peaks);
        juce::String difference;
        EXPECT_TRUE (sameImage (renderWith (peaks, 1.0f), silent, &difference)) << c.what << ": " << difference;
    }
}

TEST_F (CircuitTest, RealAudioLightsTheWiresItFlowsThrough)
{
    // The baseline is taken before any audio has been processed.
    const auto silent = renderWith (Peaks {});

    processor.prepareToPlay (48000.0, 512);
    // `processBlock` works in place, so the buffer needs as many channels as the larger of the
    // input and output counts.
    juce::AudioBuffer<float> block (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                    512);
    juce::MidiBuffer midi;
    // Carried across blocks so the sine runs on without a jump at each block boundary.
    double phase = 0.0;

    // 0.75 s of a 0.4 peak sine: the first echo (500 ms) has come back.
    for (int n = 0; n < 48000 * 3 / 4; n += 512)
    {
        // Clearing first leaves any channel past the first two silent, as only channels 0 and 1
        // are written.
        block.clear();
        for (int i = 0; i < 512; ++i, phase += 0.03)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.4f * (float) std::sin (phase));
        processor.processBlock (block, midi);
    }

    // The real timer path, not `tick()`, so the levels are read exactly as the running timer reads
    // them.
    circuit.timerCallback();
    const auto image = WidgetTest::render (circuit, 2.0f);

    const std::pair<const char*, juce::Point<float>> litWires[] {
        { "input (wire 6)", { 300.0f, 390.0f } },        { "dry (wire 9)", { 520.0f, 252.0f } },
        { "delay input (wire 12)", { 160.0f, 185.0f } }, { "echo (wire 23)", { 520.0f, 100.0f } },
        { "output (wire 27)", { 655.0f, 185.0f } },
    };

    for (const auto& [name, at] : litWires)
        EXPECT_GT (pixelAt (image, at.x, at.y, 2.0f).getBrightness(), pixelAt (silent, at.x, at.y, 2.0f).getBrightness() + 0.1f)
            << name;
}

//==============================================================================
class ArrowTest : public WidgetTest::GuiFixture
{};

TEST_F (ArrowTest, ShaftPointsTheWayAndTheBarbSitsOnItsSideAtTheTip)
{
    using Direction = CircuitComponent::ArrowDirection;
    using Side = CircuitComponent::ArrowSide;
    // A 40 x 40 canvas at 4x, so a pixel at a design coordinate covers a 4 x 4 device block.
    constexpr float scale = 4.0f;

    // A 30 px shaft through the middle of a 40 x 40 canvas.
    struct Case
    {
        Direction direction;
        Side side;
        juce::Point<float> barbMiddle, mirrored, tailMiddle; // where a barb would be at the tip / the tail
    };
    // The shaft spans x 19..21 or y 19..21 from 5 to 35; the barb is 1 px off it near the tip end.
    // For vertical arrows `top` is expected to act like `left` and `bottom` like `right`; for
    // horizontal arrows `left` acts like `top` and `right` like `bottom`.
    const Case cases[] {
        { Direction::up, Side::left, { 18, 9 }, { 22, 9 }, { 18, 31 } },
        { Direction::up, Side::top, { 18, 9 }, { 22, 9 }, { 18, 31 } },
        { Direction::up, Side::right, { 22, 9 }, { 18, 9 }, { 22, 31 } },
        { Direction::up, Side::bottom, { 22, 9 }, { 18, 9 }, { 22, 31 } },
        { Direction::down, Side::left, { 18, 31 }, { 22, 31 }, { 18, 9 } },
        { Direction::down, Side::right, { 22, 31 }, { 18, 31 }, { 22, 9 } },
        { Direction::left, Side::top, { 9, 18 }, { 9, 22 }, { 31, 18 } },
        { Direction::left, Side::left, { 9, 18 }, { 9, 22 }, { 31, 18 } },
        { Direction::left, Side::bottom, { 9, 22 }, { 9, 18 }, { 31, 22 } },
        { Direction::left, Side::right, { 9, 22 }, { 9, 18 }, { 31, 22 } },
        { Direction::right, Side::top, { 31, 18 }, { 31, 22 }, { 9, 18 } },
        { Direction::right, Side::bottom, { 31, 22 }, { 31, 18 }, { 9, 22 } },
    };

    for (const auto& c : cases)
    {
        const bool vertical = c.direction == Direction::up || c.direction == Direction::down;
        juce::Image image (juce::Image::ARGB, (int) (40 * scale), (int) (40 * scale), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            // The vertical box is 2 wide and 30 tall at (19, 5), the horizontal one 30 wide and 2
            // tall at (5, 19); both pass through (20, 20).
            if (vertical)
                CircuitComponent::drawSingleSidedArrow (g, 19, 5, 2, 30, c.direction, c.side, 1.0f, juce::Colours::blue);
            else
                CircuitComponent::drawSingleSidedArrow (g, 5, 19, 30, 2, c.direction, c.side, 1.0f, juce::Colours::blue);
        }

        // More than half opacity counts as drawn.
        const auto lit = [&] (juce::Point<float> p) { return pixelAt (image, p.x, p.y, scale).getAlpha() > 128; };
        // The failure label gives the direction and side as their enum numbers.
        const auto where = juce::String ((int) c.direction) + "/" + juce::String ((int) c.side);
        EXPECT_TRUE (lit ({ 20, 20 })) << where << ": the shaft runs through the centre";
        EXPECT_TRUE (lit (c.barbMiddle)) << where << ": barb";
        EXPECT_FALSE (lit (c.mirrored)) << where << ": one barb only";
        EXPECT_FALSE (lit (c.tailMiddle)) << where << ": the barb is at the tip, not the tail";
    }

    // At level 0 nothing shows.
    juce::Image dark (juce::Image::ARGB, 40, 40, true);
    {
        // At 1x with level 0, even the shaft's centre must stay fully transparent.
        juce::Graphics g (dark);
        CircuitComponent::drawSingleSidedArrow (g, 5, 19, 30, 2, Direction::right, Side::top, 0.0f, juce::Colours::blue);
    }
    EXPECT_EQ (dark.getPixelAt (20, 20).getAlpha(), 0);
}

//==============================================================================
class BypassOverlayTest : public WidgetTest::GuiFixture
{};

namespace
{
// Counts presses the overlay receives, by listening to it from outside.
struct DownCounter : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};

// A left click at `at` (peer coordinates) through the peer, as the window system sends it.
void click (juce::ComponentPeer& peer, juce::Point<float> at, juce::int64& time)
{
    using Source = juce::MouseInputSource;
    // A move, then a left press, then a release, all at the same point. `time` is shared across
    // calls by reference, so each click's events come after the previous click's, 500 ms later.
    peer.handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys(), Source::defaultPressure,
                           Source::defaultOrientation, time += 500);
    peer.handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                           Source::defaultPressure, Source::defaultOrientation, time += 10);
    peer.handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys(), Source::defaultPressure,
                           Source::defaultOrientation, time += 10);
}
} // namespace

TEST_F (BypassOverlayTest, SwallowsEveryClickButThePowerButtonsInFrontOfIt)
{
    // The panel stands in for the plugin's main window: it is added to the desktop so clicks go
    // through a real peer.
    juce::Component panel;
    panel.setBounds (0, 0, 700, 400);

    juce::TextButton underneath;
    int underneathClicks = 0;
    underneath.onClick = [&] { ++underneathClicks; };
    underneath.setBounds (300, 300, 80, 30);

    BypassOverlay overlay;
    overlay.setBounds (panel.getLocalBounds());
    DownCounter overlayDowns;
    overlay.addMouseListener (&overlayDowns, false);

    PowerButton power;
    power.setClickingTogglesState (true);
    power.setBounds (54, 18, 36, 36);

    // Adding order sets the z-order: the control at the bottom, the overlay over it, the power
    // button on top.
    panel.addAndMakeVisible (underneath);
    panel.addAndMakeVisible (overlay);
    panel.addAndMakeVisible (power);
    panel.setVisible (true); // an invisible window has nothing under the mouse
    // Gives the panel a real peer, so clicks can be sent the way the window system sends them.
    panel.addToDesktop (0);
    ASSERT_NE (panel.getPeer(), nullptr);
    auto& peer = *panel.getPeer();
    // The clocks' starting point; every click advances it.
    auto time = juce::Time::currentTimeMillis();

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        bool overlayShown;
        int underneathClicksAfter, overlayDownsAfter;
        bool powerOnAfter;
    };
    // Counts and toggle state are cumulative over the cases: the overlay takes the first two
    // clicks, the power button toggles on then off without the overlay seeing it, and once hidden
    // the overlay lets the control below get its click.
    const Case cases[] {
        { "on the control below the overlay", { 340, 315 }, true, 0, 1, false },
        { "on an empty corner", { 2, 398 }, true, 0, 2, false },
        { "on the power button", { 72, 36 }, true, 0, 2, true },
        { "on the power button again", { 60, 50 }, true, 0, 2, false },
        { "on the control with the overlay hidden", { 340, 315 }, false, 1, 2, false },
    };

    for (const auto& c : cases)
    {
        overlay.setVisible (c.overlayShown);
        click (peer, c.at, time);
        EXPECT_EQ (underneathClicks, c.underneathClicksAfter) << c.what;
        EXPECT_EQ (overlayDowns.downs, c.overlayDownsAfter) << c.what;
        EXPECT_EQ (power.getToggleState(), c.powerOnAfter) << c.what;
    }

    // The listener is removed and the peer closed before these locals are destroyed.
    overlay.removeMouseListener (&overlayDowns);
    panel.removeFromDesktop();
}

TEST_F (BypassOverlayTest, HitsEveryPointAndDimsTheWholePanel)
{
    BypassOverlay overlay;
    overlay.setBounds (0, 0, 700, 400);

    // The four corners and the centre: every point of the bounds hits.
    for (const auto p : { juce::Point<int> { 0, 0 }, { 699, 0 }, { 0, 399 }, { 699, 399 }, { 350, 200 } })
        EXPECT_TRUE (overlay.hitTest (p.x, p.y)) << p.toString();

    const auto image = WidgetTest::render (overlay);
    // Same colour at corners and centre: the whole panel is covered by one uniform fill.
    for (const auto p : { juce::Point<float> { 0, 0 }, { 699, 399 }, { 350, 200 } })
        EXPECT_EQ (pixelAt (image, p.x, p.y), juce::Colour (0x99000000)) << p.toString();
}

//==============================================================================
class PanelBackgroundTest : public WidgetTest::GuiFixture
{
protected:
    // The typeface is shared by every test, so it is cleared here and the next test starts without
    // it.
    ~PanelBackgroundTest() override { myFonts::customTypeface = nullptr; }

    // The title's area of a 700 x 400 render: the two strings and nothing else.
    static juce::Image titleArea (const juce::Image& full)
    {
        // The copy is independent of the full render it was cut from.
        return full.getClippedImage ({ 195, 0, 265, 55 }).createCopy();
    }

    static juce::Image titleDrawnWith (const juce::Font& font)
    {
        // The title drawn as the panel is expected to draw it: a black copy offset by 3 and 2 px
        // under a white one, both centred in their boxes.
        juce::Image image (juce::Image::ARGB, 700, 400, true);
        juce::Graphics g (image);
        g.setFont (font);
        g.setColour (juce::Colours::black);
        g.drawText (PanelComponent::titleText, juce::Rectangle<int> (203, 5, 250, 45), juce::Justification::centred,
                    false);
        g.setColour (juce::Colours::white);
        g.drawText (PanelComponent::titleText, juce::Rectangle<int> (200, 3, 250, 45), juce::Justification::centred,
                    false);
        return titleArea (image);
    }
};

TEST_F (PanelBackgroundTest, TitleUsesTheEmbeddedFontAndFallsBackToTheDefaultBoldWithoutIt)
{
    PanelComponent panel;
    panel.setBounds (0, 0, 700, 400);

    // Cleared so the first paint has to create the typeface.
    myFonts::customTypeface = nullptr;
    const auto embedded = titleArea (WidgetTest::render (panel));
    ASSERT_NE (myFonts::customTypeface, nullptr) << "the first paint makes the display typeface";
    // The name checks that the embedded typeface was loaded rather than some other.
    EXPECT_EQ (myFonts::customTypeface->getName(), "Quicksand");

    const auto embeddedReference = titleDrawnWith (juce::Font (myFonts::customTypeface).withHeight (40.0f));
    const auto fallbackReference = titleDrawnWith (juce::Font (40.0f, juce::Font::bold));
    // If both fonts gave the same pixels, the checks below could not tell which one the panel
    // used.
    ASSERT_FALSE (sameImage (embeddedReference, fallbackReference)) << "the two fonts must be told apart";

    juce::String difference;
    EXPECT_TRUE (sameImage (embedded, embeddedReference, &difference)) << difference;

    // A typeface that cannot be made: the default bold at 40, and another try next paint.
    int asked = 0;
    // Fails on the first call and succeeds after, to check both the fallback and that a later
    // paint asks again.
    panel.titleTypeface = [&asked]() -> juce::Typeface::Ptr {
        ++asked;
        return asked == 1 ? nullptr : myFonts::getCustomTypeface();
    };

    // A failed typeface gives the default bold at 40, and the next paint asks again and gets the
    // embedded one; `asked` of 2 shows one request per paint.
    EXPECT_TRUE (sameImage (titleArea (WidgetTest::render (panel)), fallbackReference, &difference)) << difference;
    EXPECT_TRUE (sameImage (titleArea (WidgetTest::render (panel)), embeddedReference, &difference)) << difference;
    EXPECT_EQ (asked, 2);
}

TEST_F (PanelBackgroundTest, RepaintingPartOfTheBackgroundGivesTheSamePicture)
{
    PanelComponent panel;
    panel.setBounds (0, 0, 700, 400);

    // Areas through a caption ("Diffuse"), the title and the edge of the reverb panel,
    // alone and as one scattered list.
    const juce::Rectangle<int> throughCaption { 560, 193, 20, 6 }, throughTitle { 300, 20, 30, 15 },
        throughPanelEdge { 630, 100, 30, 30 };
    // The three areas alone, then as one list of scattered rectangles.
    const juce::RectangleList<int> areas[] { throughCaption, throughTitle, throughPanelEdge, [&] {
                                                juce::RectangleList<int> all (throughCaption);
                                                all.add (throughTitle);
                                                all.add (throughPanelEdge);
                                                return all;
                                            }() };

    for (const auto scale : { 1.0f, 2.0f })
    {
        // One full render per scale is the reference for every area.
        const auto whole = WidgetTest::render (panel, scale);

        for (const auto& area : areas)
        {
            // A copy of the full picture with only the area cleared and repainted, as the window
            // would do.
            auto screen = whole.createCopy();
            for (const auto& r : area)
                screen.clear ((r.toFloat() * scale).getSmallestIntegerContainer());

            {
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.reduceClipRegion (area);
                panel.paintEntireComponent (g, true);
            }

            // At the cut the rasteriser may round a few steps differently (see the wiring's test).
            const auto [outside, inside] = largestDifferenceOutsideAndInside (screen, whole, area, scale);
            // Outside the area the copy must keep the full render's pixels exactly.
            EXPECT_EQ (outside, 0);
            EXPECT_LE (inside, 4) << area.getBounds().toString() << " at " << scale << "x";
        }
    }
}

//==============================================================================
class SignatureLinkTest : public WidgetTest::GuiFixture
{};

TEST_F (SignatureLinkTest, LinkFillsTheLineAndOpensAConstantSecureAddress)
{
    SignatureLink signature;
    // The signature is 200 x 15, placed at x 420 in its parent.
    signature.setBounds (420, 0, 200, 15);

    // The link fills the signature exactly, in its local coordinates.
    EXPECT_EQ (signature.link.getBounds(), juce::Rectangle<int> (0, 0, 200, 15));
    // The text shown is fixed.
    EXPECT_EQ (signature.link.getButtonText(), "by Ivo Marrast::Quorvane::V1.2");
    // Only the scheme is checked, so the address itself can change while this still holds.
    EXPECT_TRUE (signature.link.getURL().toString (true).startsWith ("https://"));
    // No query parameters, so nothing such as user or session data is added to the address.
    EXPECT_TRUE (signature.link.getURL().getParameterNames().isEmpty()) << "nothing appended to the address";
    EXPECT_FALSE (signature.link.getTooltip().isEmpty());
    // The link's text colour is set explicitly, not left to the look-and-feel.
    EXPECT_EQ (signature.link.findColour (juce::HyperlinkButton::textColourId), juce::Colours::lightgrey);
}
