// The input meters are measured in the same pass that clears non-finite host samples:
// with a steady input gain they take the clean peak times the gain. They must read
// exactly what a scan of the scaled input gives, also where the gain overflows a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

using namespace processor_test;

TEST (ProcessorInputMeter, ReadsThePeakOfTheScaledCleanInput)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        float gainDb;
        float amplitude;
        float loudest;     // written at sample 37 of the left channel
        float otherOddity; // written at sample 5 of the right channel
        bool externalSidechain;
    };
    const Case cases[] {
        { "unity", 0.0f, 0.5f, 0.9f, 0.1f, false },
        { "-6 dB", -6.0f, 0.5f, 0.9f, 0.1f, false },
        { "+18 dB", 18.0f, 0.5f, 0.9f, 0.1f, true },
        { "gain off (-60 dB)", -60.0f, 0.5f, 0.9f, 0.1f, false },
        { "an infinity is silence", 12.0f, 0.5f, inf, nan, false },
        { "a NaN is silence", -3.0f, 0.5f, nan, -inf, true },
        { "a sample the gain overflows", 18.0f, 0.5f, 3.0e38f, -2.9e38f, false },
    };

    for (const auto& c : cases)
    {
        Rig rig ({ { "IG", c.gainDb }, { "EXTSC", c.externalSidechain ? 1.0f : 0.0f } }, 256);
        auto block = rig.makeBlock (256);
        juce::Random r (11);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, c.amplitude * (2.0f * r.nextFloat() - 1.0f));
        block.setSample (0, 37, c.loudest);
        block.setSample (1, 5, c.otherOddity);

        // What the road does to the main channels before metering: non-finite samples to
        // 0, then the gain (which at 0 clears and at 1 leaves the samples alone).
        const float g = DspUtils::decibelsToGain (c.gainDb, -60.0f);
        float expected[2] {};
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float x = block.getSample (ch, i);
                const float clean = std::isfinite (x) ? x : 0.0f;
                const float scaled = g == 1.0f ? clean : (g == 0.0f ? 0.0f : clean * g);
                if (std::isfinite (scaled))
                    expected[ch] = std::max (expected[ch], std::abs (scaled));
            }

        rig.process (block);
        EXPECT_EQ (rig.p.inputLevelL.get(), expected[0]) << c.name;
        EXPECT_EQ (rig.p.inputLevelR.get(), expected[1]) << c.name;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << c.name << ": channel " << ch << ", sample " << i;
    }
}
