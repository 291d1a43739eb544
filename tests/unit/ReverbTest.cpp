/*
 * Tests the reverb through its setters and its process call, with fixed seeds so every run feeds
 * the same noise. A Fixture prepares it at the shared test rate and block size and applies the
 * processor's defaults. It then resets, so each test starts from settled values rather than
 * mid-glide. Tests that change a setting without a reset see the glide; tests that reset see the
 * target at once, as the line lengths and gain checks rely on. run cuts a buffer into blockSize
 * pieces and passes each through the reverb in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DspTestSupport.h"
#include "VersatileFDNReverb.h"

using namespace dsptest;

namespace
{
struct Fixture
{
    VersatileFDNReverb reverb;

    explicit Fixture (double rate = sampleRate, float mixPercent = 100.0f)
    {
        // The block size is cast to juce::uint32 because ProcessSpec holds it unsigned.
        reverb.prepare ({ rate, (juce::uint32) blockSize, 1 });
        // The parameter defaults, as the processor applies them after preparation.
        reverb.setMix (mixPercent);
        reverb.setDecayTime (2.5f);
        reverb.setDiffusion (0.7f);
        reverb.setSize (0.6f);
        reverb.setHighpassCutoff (90.0f);
        reverb.setLowpassCutoff (4800.0f);
        reverb.setModulationRate (1.0f);
        reverb.setModulationDepth (0.5f);
        // The reset comes after the setters so the reverb starts at these values; without it the
        // first blocks would glide from whatever the preparation left.
        reverb.reset();
    }

    void run (juce::AudioBuffer<float>& b)
    {
        runInBlocks (b, blockSize, [this] (juce::AudioBuffer<float>& v) {
            juce::dsp::AudioBlock<float> block (v);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        });
    }
};

// A seeded juce::Random makes the noise in -amp..amp repeatable, and a different seed gives a
// second, unrelated stretch.
void fillNoise (juce::AudioBuffer<float>& b, float amp, int seed = 1)
{
    juce::Random r (seed);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amp * (2.0f * r.nextFloat() - 1.0f));
}
} // namespace

TEST (Reverb, DecayGainFromSizeAndDecayTime)
{
    struct Case
    {
        float size, decay;
        float lengths[4];
        float gain;
    };
    // The expected gain is 10^(-3 * L / T), with L the mean of the four line lengths in seconds
    // and T the decay. Size 0 averages (7+11+13+19)/4 = 12.5 ms, so 2.5 s gives 10^(-0.015) ≈
    // 0.966. Size 1 averages 60.5 ms, so 0.1 s gives 10^(-1.815) ≈ 0.0153.
    const Case cases[] = {
        { 0.0f, 2.5f, { 7, 11, 13, 19 }, 0.966f },
        { 1.0f, 0.1f, { 43, 53, 67, 79 }, 0.0153f },
        { 0.0f, 20.0f, { 7, 11, 13, 19 }, 0.99f },     // 0.9957 held at 0.99
        { 1.0f, 50.0f, { 43, 53, 67, 79 }, 0.97932f }, // decay clamped to 20 s: 10^(-0.009075)
    };
    for (const auto& c : cases)
    {
        Fixture f;
        f.reverb.setSize (c.size);
        f.reverb.setDecayTime (c.decay);
        f.reverb.reset();
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ (f.reverb.getLineLengthMs (k), c.lengths[k]);
        EXPECT_NEAR (f.reverb.getFeedbackGain(), c.gain, 5e-4f) << c.size << " " << c.decay;
    }
    // decayGainFor takes the line length in seconds: 0.0125 is the 12.5 ms mean of size 0.
    EXPECT_FLOAT_EQ (VersatileFDNReverb::decayGainFor (0.0125f, 2.5f), std::pow (10.0f, -3.0f * 0.0125f / 2.5f));
}

TEST (Reverb, MixZeroIsIdentityAndMixOneIsWetOnly)
{
    juce::AudioBuffer<float> input (2, 9600);
    fillNoise (input, 0.5f);

    // Mix 0 must pass the input through untouched, compared exactly rather than within a
    // tolerance.
    Fixture dryOnly (sampleRate, 0.0f);
    juce::AudioBuffer<float> b (input);
    dryOnly.run (b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (ch, i), input.getSample (ch, i));

    // With mix 0.5 the output is (x + wet) / 2, so wet = 2 * out - x must equal the mix-1 output.
    Fixture wetOnly (sampleRate, 100.0f), half (sampleRate, 50.0f);
    juce::AudioBuffer<float> w (input), h (input);
    wetOnly.run (w);
    half.run (h);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < w.getNumSamples(); ++i)
            ASSERT_NEAR (w.getSample (ch, i), 2.0f * h.getSample (ch, i) - input.getSample (ch, i), 1e-5f)
                << ch << " " << i;
    // The wet-only output still carries sound in its second half, so the mix comparison above was
    // not between silences.
    EXPECT_GT (peak (w, 0, 4800, 9600), 0.05f);
}

TEST (Reverb, EqualChannelsGiveAStereoWet)
{
    Fixture f;
    juce::AudioBuffer<float> b (2, 9600);
    fillNoise (b, 0.5f);
    // Both channels get the same noise; the wet output must still differ between them by more than
    // 0.05.
    b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    f.run (b);
    float difference = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (b.getSample (0, i) - b.getSample (1, i)));
    EXPECT_GT (difference, 0.05f);
}

TEST (Reverb, MonoBlockReadsAndWritesItsOneChannel)
{
    Fixture mono, stereo;
    juce::AudioBuffer<float> m (1, 4800), s (2, 4800);
    fillNoise (m, 0.5f);
    s.copyFrom (0, 0, m, 0, 0, 4800);
    s.copyFrom (1, 0, m, 0, 0, 4800);
    // A one-channel block must give channel 0 the same samples, exactly, as a stereo block whose
    // two channels both carry that input.
    mono.run (m);
    stereo.run (s);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (m.getSample (0, i), s.getSample (0, i)) << i;
}

TEST (Reverb, GlidesEndExactlyOnTarget)
{
    Fixture f;
    f.reverb.setLowpassCutoff (1234.0f);
    f.reverb.setHighpassCutoff (321.0f);
    f.reverb.setDiffusion (0.3f);
    juce::AudioBuffer<float> b (2, 1200);
    fillNoise (b, 0.1f);
    f.run (b);
    EXPECT_GT (f.reverb.getLowpassFilterCutoff (0), 1234.0f); // halfway through the 50 ms glide
    EXPECT_LT (f.reverb.getLowpassFilterCutoff (0), 4800.0f);

    // The further 1400 samples take the run to 2600, past the glide's end. From there every line's
    // values must equal the targets exactly, not only closely.
    juce::AudioBuffer<float> rest (2, 1400);
    fillNoise (rest, 0.1f);
    f.run (rest);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (f.reverb.getLowpassFilterCutoff (k), 1234.0f);
        EXPECT_EQ (f.reverb.getHighpassFilterCutoff (k), 321.0f);
        EXPECT_EQ (f.reverb.getLineAllpassGain (k), 0.3f);
        EXPECT_EQ (f.reverb.getInputDiffuserGain (k), 0.3f);
    }
}

TEST (Reverb, ImpulseTailDecaysToExactSilence)
{
    Fixture f;
    f.reverb.setDecayTime (1.0f);
    f.reverb.reset();
    // Thirty seconds after a one-sample impulse, with a 1 s decay. No sample may be subnormal on
    // the way down, and the last 48000 samples of both channels must be exact zeros.
    juce::AudioBuffer<float> b (2, (int) sampleRate * 30);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    f.run (b);
    EXPECT_GT (peak (b, 0, 0, 48000), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_NE (std::fpclassify (b.getSample (ch, i)), FP_SUBNORMAL) << ch << " " << i;
    EXPECT_EQ (peak (b, 0, b.getNumSamples() - 48000, b.getNumSamples()), 0.0f);
    EXPECT_EQ (peak (b, 1, b.getNumSamples() - 48000, b.getNumSamples()), 0.0f);
}

TEST (Reverb, CutoffsStayBelowNyquistAtLowSampleRates)
{
    // The limit is 0.45 of the rate: at 8000 Hz that is 3600 Hz, so the 20000 Hz low-pass must be
    // held down while the 2000 Hz high-pass passes as set.
    for (double rate : { 32000.0, 22050.0, 8000.0 })
    {
        Fixture f (rate);
        f.reverb.setLowpassCutoff (20000.0f);
        f.reverb.setHighpassCutoff (2000.0f);
        juce::AudioBuffer<float> b (2, (int) rate);
        fillNoise (b, 0.5f);
        f.run (b);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_LE (f.reverb.getLowpassFilterCutoff (k), 0.45f * (float) rate);
            EXPECT_LE (f.reverb.getHighpassFilterCutoff (k), 0.45f * (float) rate);
        }
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i))) << rate << " " << i;
        EXPECT_GT (peak (b, 0, 0, b.getNumSamples()), 0.01f);
    }
}

TEST (Reverb, NonFiniteInputDoesNotLatch)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Fixture f;
        juce::AudioBuffer<float> b (2, blockSize);
        fillNoise (b, 0.3f);
        // One bad sample in channel 1 at index 17. A later, fresh stretch of noise must then come
        // out finite throughout and still be audible, so the reverb neither spreads the bad value
        // nor falls silent.
        b.setSample (1, 17, bad);
        f.run (b);

        juce::AudioBuffer<float> later (2, 48000);
        fillNoise (later, 0.3f, 2);
        f.run (later);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < later.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (later.getSample (ch, i))) << ch << " " << i;
        EXPECT_GT (peak (later, 0, 0, 48000), 0.05f);
    }
}

TEST (Reverb, PreparationWithoutRateOrBlockSizeIsIgnored)
{
    Fixture f;
    // Each of these preparations lacks a rate or a block size. Both must leave the first
    // preparation in place, as its rate and line capacity show.
    f.reverb.prepare ({ 0.0, (juce::uint32) blockSize, 1 });
    f.reverb.prepare ({ 44100.0, 0, 1 });
    EXPECT_EQ (f.reverb.getSampleRate(), 48000.0);
    EXPECT_EQ (f.reverb.getLineCapacity(), 7202);
    juce::AudioBuffer<float> b (2, 4800);
    fillNoise (b, 0.3f);
    f.run (b);
    EXPECT_GT (peak (b, 0, 0, 4800), 0.01f);
}

TEST (Reverb, MixSweepMakesNoClick)
{
    Fixture f (sampleRate, 0.0f);
    juce::AudioBuffer<float> b (2, 48000);
    fillSine (b, 200.0f, 0.3f);
    runInBlocks (
        b, blockSize,
        [&] (juce::AudioBuffer<float>& v) {
        juce::dsp::AudioBlock<float> block (v);
        f.reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        },
        24000, [&] { f.reverb.setMix (100.0f); });
    // This is the largest step per sample of a 0.3-amplitude 200 Hz sine at 48000 Hz: 0.3 * 2π *
    // 200 / 48000 ≈ 0.00785. The dry half may exceed it by at most 1 %.
    const float own = 0.3f * 2.0f * juce::MathConstants<float>::pi * 200.0f / 48000.0f;
    EXPECT_LE (largestStep (b, 0, 0, 24000), own * 1.01f);
    EXPECT_LE (largestStep (b, 0, 24000, 26400), 0.05f); // a 50 ms crossfade, no jump
}
