/*
 * Tests of SmoothDucker and the shared meter rule: the meter's rise and decay, the attack and
 * release coefficients, steady gain and meter readings, depth zero, a mono sidechain, a NaN
 * sidechain and, where the SSE2 path is built, bitwise agreement of the four-lane gain pass with
 * gainFor. Most cases go through steadyGain, which feeds a wet signal of 1 with a constant
 * sidechain for many blocks. The last output sample is then the gain itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "DspTestSupport.h"
#include "SmoothDucker.h"

using namespace dsptest;

namespace
{
/** Runs the ducker for `seconds` with a constant sidechain level; returns the gain seen on
    a constant wet signal of 1 in the last block. */
float steadyGain (SmoothDucker& ducker, float sidechainLevel, int sidechainChannels = 2, double seconds = 2.0)
{
    juce::AudioBuffer<float> wet (2, blockSize), sc (sidechainChannels, blockSize);
    // Whole blocks only: 2 s gives 48000 * 2 / 256 = 375 blocks; 0.1 s gives 18.75, cut to 18.
    const int blocks = (int) (seconds * sampleRate / blockSize);
    for (int k = 0; k < blocks; ++k)
    {
        // Refilled every block, since processBlock writes the ducked signal back into wet.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 1.0f, blockSize);
        for (int ch = 0; ch < sidechainChannels; ++ch)
            juce::FloatVectorOperations::fill (sc.getWritePointer (ch), sidechainLevel, blockSize);
        ducker.processBlock (wet, sc);
    }
    // With a wet input of 1, the last sample of the last block equals the gain then applied.
    return wet.getSample (1, blockSize - 1);
}
} // namespace

TEST (Ducker, MeterRule)
{
    juce::Atomic<float> meter { 0.0f };
    const float values[] = { 0.5f, 0.2f, 0.2f };
    // A higher value is taken at once; otherwise the meter falls by 0.99 per call: 0.5, then 0.5 x
    // 0.99 = 0.495, then 0.495 x 0.99 = 0.49005, with the lower input ignored.
    const float expected[] = { 0.5f, 0.495f, 0.49005f };
    for (int i = 0; i < 3; ++i)
    {
        DspUtils::updateMeterEnvelope (values[i], meter);
        EXPECT_FLOAT_EQ (meter.get(), expected[i]);
    }
}

TEST (Ducker, Coefficients)
{
    struct Case
    {
        float attackMs, releaseMs;
        double rate;
        float attack, release;
    };
    // Each coefficient is 1 - exp(-1 / samples), where samples = ms x rate / 1000: 10 ms at 48 kHz
    // is 480 samples, 200 ms is 9600, and 1500 ms is 72000.
    const Case cases[] = {
        { 10.0f, 200.0f, 44100.0, 0.002265f, 0.00011337f },
        { 10.0f, 200.0f, 48000.0, (float) (1.0 - std::exp (-1.0 / 480.0)), (float) (1.0 - std::exp (-1.0 / 9600.0)) },
        { 0.01f, 1500.0f, 48000.0, (float) (1.0 - std::exp (-1.0 / 4.8)),
          (float) (1.0 - std::exp (-1.0 / 72000.0)) }, // raised to 0.1 ms
    };
    for (const auto& c : cases)
    {
        SmoothDucker d;
        d.prepare (c.rate);
        d.setAttack (c.attackMs);
        d.setRelease (c.releaseMs);
        // Tolerance is 0.1 % of the expected value, so the tiny release coefficients are held as
        // tightly as the larger attack ones.
        EXPECT_NEAR (d.getAttackCoefficient(), c.attack, c.attack * 1e-3f);
        EXPECT_NEAR (d.getReleaseCoefficient(), c.release, c.release * 1e-3f);
    }

    SmoothDucker d;
    d.prepare (0.0); // ignored: keeps 44.1 kHz figures
    // 0.002265 is the 10 ms attack at 44.1 kHz from the first case, reached here with no setAttack
    // call.
    EXPECT_NEAR (d.getAttackCoefficient(), 0.002265f, 1e-6f);
}

TEST (Ducker, SteadyStateReduction)
{
    struct Case
    {
        float thresholdDb, depthPercent, sidechainDb;
        float gain, meter;
    };
    // At 100 % depth the gain falls by the dB over the threshold: -12 dB is 12 dB over -24, so the
    // gain is 10^(-12/20), about 0.251, and the meter reads 1 - 0.251 = 0.749. At 50 % the cut
    // halves to 6 dB, giving about 0.501 and 0.499.
    const Case cases[] = {
        { -24.0f, 100.0f, -12.0f, std::pow (10.0f, -12.0f / 20.0f), 0.749f },
        { -24.0f, 50.0f, -12.0f, std::pow (10.0f, -6.0f / 20.0f), 0.499f },
        { -24.0f, 100.0f, -30.0f, 1.0f, 0.0f }, // below the threshold
        { -60.0f, 100.0f, 1.0f, 0.0f, 1.0f },   // 61 dB over: muted
    };
    for (const auto& c : cases)
    {
        SmoothDucker d;
        d.prepare (sampleRate);
        d.setThreshold (c.thresholdDb);
        d.setDepth (c.depthPercent);
        // Converts the sidechain level from dB to a linear amplitude for the constant fill.
        const float g = steadyGain (d, std::pow (10.0f, c.sidechainDb / 20.0f));
        EXPECT_NEAR (g, c.gain, 2e-3f) << c.thresholdDb << " " << c.depthPercent << " " << c.sidechainDb;
        // A steady peak alternates between the value and 0.99 x the value (meter rule).
        EXPECT_LE (d.gainReduction.get(), c.meter + 2e-3f);
        EXPECT_GE (d.gainReduction.get(), 0.99f * c.meter - 2e-3f);
    }
}

TEST (Ducker, DepthZeroLeavesTheWetUntouched)
{
    SmoothDucker d;
    d.prepare (sampleRate);
    // The meter is preset to show that processing without ducking only lets it decay.
    d.gainReduction.set (0.5f);
    juce::AudioBuffer<float> wet (2, blockSize), copy (2, blockSize), sc (2, blockSize);
    fillSine (wet, 500.0f, 0.7f);
    copy.makeCopyOf (wet);
    fillSine (sc, 100.0f, 1.0f);
    d.processBlock (wet, sc);
    // Exact equality: at depth zero not even rounding may alter the wet samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (wet.getSample (ch, i), copy.getSample (ch, i));
    // One block with no reduction takes the meter one decay step: 0.5 x 0.99 = 0.495.
    EXPECT_FLOAT_EQ (d.gainReduction.get(), 0.495f); // only falls
}

TEST (Ducker, MonoSidechainFeedsBothDetectors)
{
    SmoothDucker a, b;
    for (auto* d : { &a, &b })
    {
        d->prepare (sampleRate);
        d->setDepth (100.0f);
    }
    // One sidechain channel must give the same gain as two channels at the same level.
    EXPECT_EQ (steadyGain (a, 0.5f, 1, 0.1), steadyGain (b, 0.5f, 2, 0.1));
    // The second check shows that the mono sidechain does duck, not merely that both paths leave
    // the signal alone.
    EXPECT_LT (steadyGain (a, 0.5f, 1, 0.1), 0.5f);
}

TEST (Ducker, NonFiniteSidechainNeverBoostsAndRecovers)
{
    SmoothDucker d;
    d.prepare (sampleRate);
    d.setDepth (100.0f);
    juce::AudioBuffer<float> wet (2, blockSize), sc (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 0.5f, blockSize);
    sc.clear();
    // A NaN in sample 3 of both sidechain channels; the checks below require no boost and an
    // envelope back at 0.
    sc.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    sc.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
    d.processBlock (wet, sc);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_LE (std::abs (wet.getSample (0, i)), 0.5f) << i;
    // Exact 0: the NaN leaves no trace in the envelope after this block.
    EXPECT_EQ (d.getEnvelope(), 0.0f);

    EXPECT_NEAR (steadyGain (d, 0.0f, 2, 0.1), 1.0f, 1e-6f); // silent sidechain: untouched
    // 0.5 s is 93 blocks; a gain under 0.2 shows the detector works normally after the NaN.
    EXPECT_LT (steadyGain (d, 0.5f, 2, 0.5), 0.2f);          // and it ducks again
}

#if VANTRELLE_FOUR_LANES_SSE2
// The gain pass four envelopes at a time gives gainFor's bits, over envelopes from silence
// to far above full scale and the values gainFor treats apart (at and just around the
// threshold, the -60 dB floor, 0.001, NaN, infinity, negative zero), at several settings.
TEST (Ducker, GainsFourAtATimeAreGainForBitForBit)
{
    std::vector<float> envelopes;
    // A geometric sweep in steps of about 1.37 %, from far below the -60 dB floor to far above
    // full scale.
    for (float e = 1.0e-7f; e < 3000.0f; e *= 1.0137f)
        envelopes.push_back (e);
    // Values that the scalar gain treats apart, added after the sweep so they also land in the
    // four-lane groups.
    for (float e : { 0.0f, -0.0f, -1.0f, 0.001f, std::nextafter (0.001f, 1.0f), std::nextafter (0.001f, 0.0f),
                     std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() })
        envelopes.push_back (e);

    struct Setting
    {
        float thresholdDb, depth;
    };

    for (const auto [thresholdDbSetting, dep] :
         { Setting { -60.5f, 1.0f }, Setting { -30.0f, 0.25f }, Setting { -12.0f, 1.0f }, Setting { 0.0f, 0.7f } })
    {
        SCOPED_TRACE (thresholdDbSetting);
        // Settings at or below -60 dB give a linear threshold of 0, as -60.5 does; -30 dB gives
        // about 0.0316.
        const float thr = thresholdDbSetting > -60.0f ? std::pow (10.0f, thresholdDbSetting / 20.0f) : 0.0f;
        const float thresholdDb = thr > 0.0f ? std::max (20.0f * std::log10 (thr), -60.0f) : -60.0f;

        // Around the threshold itself, too.
        auto all = envelopes;
        // The threshold and its next seven floats upward; for a threshold of 0 these are the
        // smallest denormals.
        for (float e = thr, i = 0; i < 8; ++i, e = std::nextafter (e, 1.0f))
            all.push_back (e);

        std::vector<float> gains (all.size());
        float maxReduction = 0.0f;
        bool ducked = false;
        const int done = SmoothDucker::gainsFourAtATime (all.data(), gains.data(), (int) all.size(), thr, thresholdDb,
                                                         dep, maxReduction, ducked);
        // Only whole groups of four are done: 1790 values would give 1788, leaving 2 untouched by
        // this call.
        ASSERT_EQ (done, (int) all.size() / 4 * 4);

        float expectedReduction = 0.0f;
        bool expectedDucked = false;
        for (int k = 0; k < done; ++k)
        {
            const float g = SmoothDucker::gainFor (all[(size_t) k], thr, thresholdDb, dep);
            // memcmp compares bits, so NaN results are matched too and +0 and -0 are told apart,
            // which == would not do.
            EXPECT_EQ (std::memcmp (&g, &gains[(size_t) k], sizeof g), 0)
                << "envelope " << all[(size_t) k] << ": " << gains[(size_t) k] << " instead of " << g;
            // The expected reduction is the largest 1 - gain, and the block counts as ducked if
            // any gain differs from 1.
            expectedReduction = std::max (expectedReduction, 1.0f - g);
            expectedDucked = expectedDucked || g != 1.0f;
        }
        EXPECT_EQ (maxReduction, expectedReduction);
        EXPECT_EQ (ducked, expectedDucked);
    }
}
#endif
