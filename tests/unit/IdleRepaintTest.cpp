// An open editor with nothing moving asks for no repaints: the ducker's meter repaints only
// when what it draws changes, and still follows its levels when they move.
#include <gtest/gtest.h>

#include "Meters.h"
#include "RepaintRecorder.h"
#include "WidgetTestSupport.h"

namespace
{
using IdleRepaint = WidgetTest::GuiFixture;

TEST_F (IdleRepaint, TheCompressionMeterRepaintsOnlyWhenItsPictureChanges)
{
    CompressionMeter meter;
    showWithoutTimer (meter, 10, 100); // 98 px inside: 1.6 px a dB
    juce::Atomic<float> wet { 0.0f }, reduction { 0.0f };
    meter.wetSource = &wet;
    meter.gainReductionSource = &reduction;

    const struct
    {
        float wetFrom, reductionFrom, wetTo, reductionTo;
        bool repaints;
    } cases[] {
        { 0.0f, 0.0f, 0.0f, 0.0f, false },       // silence stays silence
        { 0.5f, 0.0f, 0.5f, 0.0f, false },       // a steady level
        { 0.5f, 0.2f, 0.5f, 0.2f, false },       // a steady level and reduction
        { 0.5f, 0.0f, 0.5005f, 0.0f, false },    // well under half a pixel
        { 0.0f, 0.0f, 0.0005f, 0.0f, false },    // below the floor both times
        { 0.0f, 0.0005f, 0.0f, 0.0008f, false }, // a reduction too small to show
        { 0.5f, 0.0f, 0.25f, 0.0f, true },       // -6 dB to -12 dB: about 10 px
        { 0.0f, 0.0f, 0.1f, 0.0f, true },        // from silence
        { 0.9f, 0.0f, 1.2f, 0.0f, true },        // the clip mark comes
        { 1.2f, 0.0f, 0.9f, 0.0f, true },        // and goes
        { 0.5f, 0.0f, 0.5f, 0.5f, true },        // a reduction of 6 dB appears
        { 0.5f, 0.5f, 0.5f, 0.0f, true },        // and goes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wetFrom) + ", " + juce::String (c.reductionFrom) + " -> " + juce::String (c.wetTo)
                      + ", " + juce::String (c.reductionTo));
        meter.wetLevel = c.wetFrom;
        meter.gainReductionLevel = c.reductionFrom;
        const auto before = fullPaintOf (meter);

        juce::RectangleList<int> area;
        int repaints = 0;
        meter.setCachedComponentImage (new RepaintRecorder (area, &repaints));
        repaints = 0; // installing it asks for a full repaint
        wet.set (c.wetTo);
        reduction.set (c.reductionTo);
        meter.timerCallback();
        meter.setCachedComponentImage (nullptr);

        EXPECT_EQ (repaints > 0, c.repaints);

        if (c.repaints)
        {
            // It shows the new levels.
            EXPECT_EQ (meter.wetLevel, c.wetTo);
            EXPECT_EQ (meter.gainReductionLevel, c.reductionTo);
            EXPECT_FALSE (samePixels (before, fullPaintOf (meter)));
        }
        else
        {
            // What it shows is still what it drew.
            EXPECT_TRUE (samePixels (before, fullPaintOf (meter)));
        }
    }
}

TEST_F (IdleRepaint, TheCompressionMeterCatchesUpWithASlowDrift)
{
    // Steps under half a pixel each are not lost: the level shown stays the one drawn, so
    // the difference grows until it is worth a repaint.
    CompressionMeter meter;
    showWithoutTimer (meter, 10, 100);
    juce::Atomic<float> wet { 0.5f };
    meter.wetSource = &wet;
    meter.wetLevel = 0.5f;

    juce::RectangleList<int> area;
    int repaints = 0;
    meter.setCachedComponentImage (new RepaintRecorder (area, &repaints));
    repaints = 0;

    auto level = 0.5f;
    for (int i = 0; i < 40; ++i)
    {
        level *= 0.995f; // about 0.04 dB, 0.07 px a step
        wet.set (level);
        meter.timerCallback();
    }
    meter.setCachedComponentImage (nullptr);

    EXPECT_GE (repaints, 2);
    EXPECT_LT (repaints, 40);
    EXPECT_LT (std::abs (CompressionMeter::shapeFor (meter.wetLevel, 0.0f, 100.0f).barTop
                         - CompressionMeter::shapeFor (level, 0.0f, 100.0f).barTop),
               0.5f);
}
} // namespace
