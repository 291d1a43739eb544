// The meters and LEDs repaint only what a new value changes, and what they repaint gives
// the same picture as a full repaint.
#include <gtest/gtest.h>

#include "Meters.h"
#include "PluginProcessor.h"
#include "RepaintRecorder.h"
#include "TestHelpers.h"
#include "WidgetTestSupport.h"

namespace
{
using MeterRepaint = WidgetTest::GuiFixture;

TEST_F (MeterRepaint, AMeterRepaintsOnlyTheStripItsLevelMovedAndTheResultMatchesAFullPaint)
{
    Meter meter;
    showWithoutTimer (meter, 10, 310);
    juce::Atomic<float> source { 0.0f };
    meter.source = &source;

    const struct
    {
        float from, to;
        bool repaints;
    } cases[] {
        { 0.5f, 0.5f, false },   { 0.5f, 0.5005f, false }, // well under half a pixel
        { 0.5f, 0.25f, true },                             // -6 dB to -12 dB: a strip of about 31 px
        { 0.1f, 0.0f, true },                              // to silence
        { 0.9f, 1.2f, true },                              // the clip mark comes
        { 1.2f, 0.9f, true },                              // and goes
        { 0.0f, 0.001f, false },                           // below the floor both times
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        source.set (c.from);
        meter.level = c.from;
        auto shown = fullPaintOf (meter);

        juce::RectangleList<int> area;
        meter.setCachedComponentImage (new RepaintRecorder (area));
        area.clear(); // installing it asks for a full repaint
        source.set (c.to);
        meter.timerCallback();
        meter.setCachedComponentImage (nullptr);

        EXPECT_EQ (! area.isEmpty(), c.repaints);
        area.clipTo (meter.getLocalBounds());
        const auto moved = std::abs (Meter::barHeightFor (c.to, 310.0f) - Meter::barHeightFor (c.from, 310.0f));
        EXPECT_LE ((float) area.getBounds().getHeight(), c.repaints ? moved + 8.0f : 0.0f); // the strip, not the meter
        if (c.to >= 1.0f || c.from >= 1.0f)
        {
            EXPECT_TRUE (area.containsRectangle ({ 0, 0, 10, 6 })) << "the clip mark";
        }

        // Painting only the recorded area over the old picture gives the new picture.
        for (const auto& r : area)
            shown.clear (r);
        {
            juce::Graphics g (shown);
            g.reduceClipRegion (area);
            meter.paintEntireComponent (g, true);
        }
        if (c.repaints)
        {
            EXPECT_TRUE (samePixels (shown, fullPaintOf (meter)));
        }
    }
}

TEST_F (MeterRepaint, AnLedRepaintsOnlyWhenItsDrawnLevelChanges)
{
    VantrelleEchoAudioProcessor processor;
    LED led (processor.apvts);
    showWithoutTimer (led, 12, 12);
    juce::Atomic<float> lfo { 0.0f };
    led.lfoSource = &lfo;
    testing_helpers::setPlain (processor, "DMD", 30.0f);

    juce::RectangleList<int> area;
    led.setCachedComponentImage (new RepaintRecorder (area));
    area.clear(); // installing it asks for a full repaint

    led.timerCallback(); // dark and staying dark
    EXPECT_TRUE (area.isEmpty());

    lfo.set (1.0f);
    led.timerCallback(); // brightens
    EXPECT_FALSE (area.isEmpty());

    // Held at full brightness the smoothing settles and the repaints stop.
    for (int i = 0; i < 200; ++i)
        led.timerCallback();
    area.clear();
    led.timerCallback();
    EXPECT_TRUE (area.isEmpty());
    led.setCachedComponentImage (nullptr);
}
} // namespace
