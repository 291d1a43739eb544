/*
 * Exercises the delay engine on its own, outside the processor. Each test builds a Fixture, which
 * prepares the delay at the suite's rate and block size, then changes settings through the
 * setters. Many tests call prepare again after a change so that the heads take their new delays at
 * once instead of gliding to them. Buffers then go through processBlock in host-sized blocks, and
 * the tests check exact sample positions, peaks over windows, the largest step between samples, or
 * the engine's getters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DspTestSupport.h"
#include "TarvosaDelay.h"

using namespace dsptest;

namespace
{
// Each test builds a fresh Fixture, so no ring content, ramp or LFO phase carries over from one
// test or case to the next.
struct Fixture
{
    TarvosaDelay delay;
    explicit Fixture (double rate = sampleRate) { delay.prepare (rate, blockSize); }

    // Splits the buffer into blocks of `block` samples and processes them in order in place, so
    // the buffer ends up holding the delay's output.
    void run (juce::AudioBuffer<float>& b, int block = blockSize)
    {
        runInBlocks (b, block, [this] (juce::AudioBuffer<float>& v) { delay.processBlock (v); });
    }
};

// Gives the index of the first sample that is not exactly zero, or -1 if the whole channel is
// silent. The delay tests use it to find when the first echo arrives.
int firstNonZero (const juce::AudioBuffer<float>& b, int ch)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (ch, i) != 0.0f)
            return i;
    return -1;
}
} // namespace

// At 48 kHz the ramp lengths come out to 20 ms (959 or 960 samples) and 200 ms (9600 samples). The
// two filter coefficients match w / (1 + w) with w = 2π·f / 48000, for 4500 Hz and 80 Hz. For 4500
// Hz, w = 0.589, which gives 0.3707.
TEST (TapeDelay, PreparationSetsTheRampsAndRing)
{
    Fixture f;
    EXPECT_EQ (f.delay.getWetLevelRampSamples(), 959);
    EXPECT_EQ (f.delay.getGlobalFeedbackRampSamples(), 959);
    EXPECT_EQ (f.delay.getLfoRateRampSamples(), 960);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (f.delay.getHeadDelayRampSamples (k), 9600);
    EXPECT_EQ (f.delay.getRingLength(), 1 << 20);
    EXPECT_DOUBLE_EQ (f.delay.getLfoPhase(), 0.0);
    EXPECT_NEAR (f.delay.getLowpassCoefficient(), 0.370693f, 1e-6f);
    EXPECT_NEAR (f.delay.getHighpassCoefficient(), 0.0103635f, 1e-7f);
}

// Each call has a rate or block size that is zero or negative. The earlier 48 kHz preparation must
// survive all of them, with the same ring length and the same head-4 target (the default 500 ms,
// which is 24000 samples).
TEST (TapeDelay, PreparationWithoutRateOrBlockSizeIsIgnored)
{
    Fixture f;
    f.delay.prepare (0.0, 256);
    f.delay.prepare (44100.0, 0);
    f.delay.prepare (-1.0, -1);
    EXPECT_EQ (f.delay.getSampleRate(), 48000.0);
    EXPECT_EQ (f.delay.getRingLength(), 1 << 20);
    EXPECT_FLOAT_EQ (f.delay.getHead (3).targetDelaySamples.load(), 24000.0f);
}

TEST (TapeDelay, HeadDelaysFollowTheSpacingTable)
{
    struct Case
    {
        float spacing;
        float ratios[4];
    };
    // The expected ratios are rows of the spacing table, or blends of neighbouring rows. Spacing
    // 1.5 sits halfway between two rows. Spacing 6.25 weights the lower row 3:1 against the upper
    // one. Spacing 9 gives the last row unchanged.
    const Case cases[] = {
        { 3.0f, { 0.25f, 0.5f, 0.75f, 1.0f } },
        { 1.5f, { 0.193f, 0.341f, 0.559f, 0.9f } }, // mean of rows 1 and 2
        { 9.0f, { 0.82f, 0.88f, 0.94f, 1.0f } },    // last row alone
        { 1.0f, { 0.15f, 0.3f, 0.5f, 0.8f } },
        { 6.25f,
          { 0.33f * 0.75f + 0.375f * 0.25f, 0.43f * 0.75f + 0.75f * 0.25f, 0.83f * 0.75f + 0.875f * 0.25f,
            0.93f * 0.75f + 1.0f * 0.25f } },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.delay.setDelayTimeMs (500.0f);
        f.delay.setTapSpacing (c.spacing);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (f.delay.getHead (k).targetDelaySamples.load(), 24000.0f * c.ratios[k], 0.01f)
                << "spacing " << c.spacing << " head " << k + 1;
    }

    // With the default 500 ms delay and spacing 3, head k sits at k quarters of 24000 samples,
    // that is 6000, 12000, 18000 and 24000. These are checked for exact equality.
    Fixture f;
    f.delay.setTapSpacing (3.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (f.delay.getHead (k).targetDelaySamples.load(), 6000.0f * (float) (k + 1));
}

TEST (TapeDelay, ImpulseReturnsOnHeadFourAndDecaysByTheFeedback)
{
    // One small impulse (the soft clipper is linear to 1e-7 there) with two global
    // feedback settings: echo k scales with feedback^(k-1).
    const float amp = 1.0e-3f;
    float peaks[2][3] {};
    const float feedbacks[2] = { 100.0f, 50.0f };

    for (int run = 0; run < 2; ++run)
    {
        Fixture f;
        f.delay.setGlobalFeedbackPercent (feedbacks[run]);
        juce::AudioBuffer<float> b (2, 24000 * 3 + 2000);
        b.clear();
        b.setSample (0, 0, amp);
        b.setSample (1, 0, amp);
        f.run (b);

        // Only head 4 is heard by default, so nothing is output before sample 24000, even though
        // the dry impulse went in at sample 0.
        EXPECT_EQ (firstNonZero (b, 0), 24000);
        EXPECT_EQ (firstNonZero (b, 1), 24000);
        if (run == 0)
        {
            // The first echo sample is the impulse scaled by the 50 % head level and by one step
            // of the tone low-pass: 0.5 × 0.3707 × 1e-3.
            EXPECT_NEAR (b.getSample (0, 24000), 0.5f * f.delay.getLowpassCoefficient() * amp, 1e-5f * amp);
        }

        for (int k = 0; k < 3; ++k)
            peaks[run][k] = peak (b, 0, 24000 * (k + 1), 24000 * (k + 1) + 1000);
    }

    // Halving the feedback leaves the first echo unchanged. It halves the second echo and quarters
    // the third, so the ratios between the two runs are 1, 2 and 4.
    EXPECT_NEAR (peaks[0][0] / peaks[1][0], 1.0f, 1e-4f);
    EXPECT_NEAR (peaks[0][1] / peaks[1][1], 2.0f, 2e-3f);
    EXPECT_NEAR (peaks[0][2] / peaks[1][2], 4.0f, 4e-3f);
    EXPECT_LT (peaks[0][1], peaks[0][0] * 0.5f); // head 4 feeds back at 50 %
}

TEST (TapeDelay, ReadPositionsAreClampedAtBothEnds)
{
    {
        // 20000 ms reads at 20 x rate - 5, not 20 x rate.
        Fixture f;
        // 20000 ms at 48 kHz would be 960000 samples. The read position is clamped 5 samples short
        // of that, so the impulse comes back at 959995. The buffer is only 100 samples longer than
        // the unclamped delay.
        f.delay.setDelayTimeMs (20000.0f);
        f.delay.prepare (sampleRate, blockSize); // snap the head to its new delay
        juce::AudioBuffer<float> b (2, 960100);
        b.clear();
        b.setSample (0, 0, 0.01f);
        f.run (b, 4096);
        EXPECT_EQ (firstNonZero (b, 0), 959995);
    }
    {
        // Below 4 samples the head reads exactly 4 back (1 ms at 8 kHz, head 1: 2 samples).
        Fixture f (8000.0);
        f.delay.setDelayTimeMs (1.0f);
        f.delay.setHeadOutputActive (0, 1.0f);
        f.delay.setHeadOutputActive (3, 0.0f);
        f.delay.setHeadFeedbackActive (3, 0.0f);
        f.delay.prepare (8000.0, blockSize);
        EXPECT_FLOAT_EQ (f.delay.getHead (0).targetDelaySamples.load(), 2.0f);
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        b.setSample (0, 0, 0.01f);
        f.run (b);
        EXPECT_EQ (firstNonZero (b, 0), 4);
    }
}

TEST (TapeDelay, PanLaw)
{
    struct Case
    {
        float pan;
        float cl, cr, sl, sr;
    };
    // This is the single-precision cosine of a quarter turn, so channels that are "off" carry this
    // tiny negative value instead of an exact zero.
    const float c90 = -4.371139e-08f;
    const Case cases[] = { { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f },
                           { 0.5f, 1.0f, c90, 0.0f, 1.0f },
                           { 1.0f, c90, c90, 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        const auto g = TarvosaDelay::panGains (c.pan);
        EXPECT_FLOAT_EQ (g.cl, c.cl) << c.pan;
        EXPECT_FLOAT_EQ (g.cr, c.cr) << c.pan;
        EXPECT_NEAR (g.sl, c.sl, 1e-7f) << c.pan;
        EXPECT_FLOAT_EQ (g.sr, c.sr) << c.pan;
    }

    // Through the delay: a right-only input lands on the side the output pan says.
    struct Routing
    {
        float panParam;
        bool leftHasEcho;
        bool rightHasEcho;
    };
    // Only the right input channel carries signal. At -50 the echo moves to the left only. At 0
    // and at 50 it stays on the right only.
    for (const auto& r :
         { Routing { -50.0f, true, false }, Routing { 0.0f, false, true }, Routing { 50.0f, false, true } })
    {
        Fixture f;
        f.delay.setDelayTimeMs (10.0f);
        f.delay.setHeadOutputPan (3, r.panParam);
        f.delay.prepare (sampleRate, blockSize);
        juce::AudioBuffer<float> b (2, 2048);
        b.clear();
        for (int i = 0; i < 100; ++i)
            b.setSample (1, i, 0.1f);
        f.run (b);
        EXPECT_EQ (peak (b, 0, 0, 2048) > 1e-4f, r.leftHasEcho) << r.panParam;
        EXPECT_EQ (peak (b, 1, 0, 2048) > 1e-4f, r.rightHasEcho) << r.panParam;
    }
}

TEST (TapeDelay, SafeThresholdAndClamp)
{
    Fixture f;
    std::vector<float> reported;
    f.delay.onSafeFeedbackClamp = [&] (float v) { reported.push_back (v); };
    juce::AudioBuffer<float> b (2, blockSize);

    // Default: head 4 alone at 50 %, centre: g = 0.5, threshold min(2, 1.2).
    EXPECT_FLOAT_EQ (f.delay.getFeedbackSafeThreshold(), 1.2f);

    // Every feedback switch off: 1.2 and no limiting.
    f.delay.setHeadFeedbackActive (3, 0.0f);
    EXPECT_FLOAT_EQ (f.delay.getFeedbackSafeThreshold(), 1.2f);
    f.delay.setGlobalFeedbackPercent (120.0f);
    b.clear();
    f.delay.processBlock (b);
    EXPECT_FLOAT_EQ (f.delay.getGlobalFeedbackTarget(), 1.2f);
    EXPECT_TRUE (reported.empty());

    // Head 4 at 100 %: threshold 1.0; the requested 1.2 is lowered and reported once.
    f.delay.setHeadFeedbackActive (3, 1.0f);
    f.delay.setHeadFeedbackLevelPercent (3, 100.0f);
    EXPECT_FLOAT_EQ (f.delay.getFeedbackSafeThreshold(), 1.0f);
    f.delay.processBlock (b);
    EXPECT_FLOAT_EQ (f.delay.getGlobalFeedbackTarget(), 1.0f);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_FLOAT_EQ (reported[0], 1.0f);
    f.delay.processBlock (b);
    EXPECT_EQ (reported.size(), 1u); // nothing lowered, nothing reported

    // A newer, lower request wins and is not reported.
    f.delay.setGlobalFeedbackPercent (80.0f);
    // A request below the threshold passes through applySafeLimit unchanged and without any
    // report.
    f.delay.applySafeLimit();
    EXPECT_FLOAT_EQ (f.delay.getGlobalFeedbackTarget(), 0.8f);
    EXPECT_EQ (reported.size(), 1u);

    // SAFE off: 1.2 stays 1.2.
    f.delay.setSafeMode (false);
    f.delay.setGlobalFeedbackPercent (120.0f);
    f.delay.processBlock (b);
    EXPECT_FLOAT_EQ (f.delay.getGlobalFeedbackTarget(), 1.2f);
    EXPECT_EQ (reported.size(), 1u);

    // Two heads panned hard left at 100 %: each sums both sides into the left, loop gain 4.
    f.delay.setHeadFeedbackActive (2, 1.0f);
    f.delay.setHeadFeedbackLevelPercent (2, 100.0f);
    f.delay.setHeadFeedbackPan (2, -50.0f);
    f.delay.setHeadFeedbackPan (3, -50.0f);
    EXPECT_FLOAT_EQ (f.delay.getFeedbackSafeThreshold(), 0.25f);
}

TEST (TapeDelay, SafeThresholdEndsFromTheLatestSettingsUnderConcurrentCallers)
{
    // One thread changes head 4's feedback level while another keeps recomputing the
    // threshold: whatever the interleaving, the published threshold ends at the value of
    // the last settings.
    Fixture f;
    std::atomic<bool> stop { false };
    // This thread keeps calling updateFeedbackSafeThreshold while the main thread changes head 4's
    // level 20000 times, cycling from 50 to 100 %. The final level of 100 % must leave the
    // published threshold at 1.0.
    std::thread recomputer ([&] {
        while (! stop.load())
            f.delay.updateFeedbackSafeThreshold();
    });
    for (int i = 0; i < 20000; ++i)
        f.delay.setHeadFeedbackLevelPercent (3, (float) (50 + i % 51));
    f.delay.setHeadFeedbackLevelPercent (3, 100.0f);
    stop = true;
    recomputer.join();
    EXPECT_FLOAT_EQ (f.delay.getFeedbackSafeThreshold(), 1.0f);
}

TEST (TapeDelay, SoftClipIsContinuousAtThree)
{
    EXPECT_FLOAT_EQ (TarvosaDelay::softClip (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (TarvosaDelay::softClip (-3.0f), -1.0f);
    // The clipper reaches ±1 exactly at ±3 and stays there beyond. Near zero it is almost linear:
    // at 0.01 it falls short by a relative 8e-4/27, about 3e-5. The sweep from -3 to 3 checks that
    // it never decreases, with a tolerance of 1e-7.
    EXPECT_NEAR (TarvosaDelay::softClip (2.999f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ (TarvosaDelay::softClip (3.001f), 1.0f);
    EXPECT_FLOAT_EQ (TarvosaDelay::softClip (100.0f), 1.0f);
    EXPECT_NEAR (TarvosaDelay::softClip (0.01f), 0.01f * (1.0f - 8.0e-4f / 27.0f), 1e-9f);
    float last = -1.0f;
    for (float v = -3.0f; v <= 3.0f; v += 0.01f)
    {
        const float y = TarvosaDelay::softClip (v);
        EXPECT_GE (y, last - 1e-7f);
        last = y;
    }
    EXPECT_NEAR (TarvosaDelay::onePoleCoefficient (4500.0f, 1.0 / 48000.0), 0.370693f, 1e-6f);
    EXPECT_NEAR (TarvosaDelay::onePoleCoefficient (80.0f, 1.0 / 48000.0), 0.0103635f, 1e-7f);
}

TEST (TapeDelay, MonoBufferMatchesTheLeftOfAnEqualStereoBuffer)
{
    Fixture mono, stereo;
    for (auto* d : { &mono.delay, &stereo.delay })
    {
        d->setDelayTimeMs (20.0f);
        d->setHeadOutputPan (3, -30.0f);
        d->setLfoDepthMs (1.0f);
        d->prepare (sampleRate, blockSize);
    }
    // Both delays get the same settings, including pan and modulation. The mono output must match
    // the stereo left channel bit for bit at every sample.
    juce::AudioBuffer<float> m (1, 8192), s (2, 8192);
    fillSine (m, 300.0f, 0.3f);
    fillSine (s, 300.0f, 0.3f);
    mono.run (m);
    stereo.run (s);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (m.getSample (0, i), s.getSample (0, i)) << i;
    EXPECT_GT (peak (m, 0, 0, 8192), 0.01f);
}

TEST (TapeDelay, ResetSilencesARingingEcho)
{
    Fixture f;
    // With head 4 fed back at 90 %, one second of sine still rings after one second of silence.
    // After reset, every output sample must be exactly zero.
    f.delay.setDelayTimeMs (50.0f);
    f.delay.setHeadFeedbackLevelPercent (3, 90.0f);
    f.delay.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> b (2, 48000);
    fillSine (b, 220.0f, 0.5f);
    f.run (b);
    b.clear();
    f.run (b);
    EXPECT_GT (peak (b, 0, 47000, 48000), 0.01f); // still ringing

    f.delay.reset();
    b.clear();
    f.run (b);
    EXPECT_EQ (peak (b, 0, 0, 48000), 0.0f);
    EXPECT_EQ (peak (b, 1, 0, 48000), 0.0f);
}

TEST (TapeDelay, NonFiniteInputDoesNotPoisonTheLoop)
{
    // A NaN or an infinity at one input sample must not stay in the loop. A full second later
    // every sample is finite, and the 10 ms echo is still heard.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Fixture f;
        f.delay.setDelayTimeMs (10.0f);
        f.delay.prepare (sampleRate, blockSize);
        juce::AudioBuffer<float> b (2, blockSize);
        fillSine (b, 440.0f, 0.3f);
        b.setSample (0, 10, bad);
        f.delay.processBlock (b);

        juce::AudioBuffer<float> later (2, 48000);
        fillSine (later, 440.0f, 0.3f);
        f.run (later);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < later.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (later.getSample (ch, i))) << ch << " " << i;
        EXPECT_GT (peak (later, 0, 24000, 48000), 0.01f); // and it still echoes
    }
}

TEST (TapeDelay, SmoothChangesMakeNoClicks)
{
    // `allowed` is the largest step relative to the signal's own: a delay sweep shifts the
    // pitch (up to 1.35x for a halving over 200 ms) and the single-precision glide lands on
    // its target with a correction of a fraction of a sample; a jump gives about 60x.
    struct Case
    {
        const char* name;
        std::function<void (TarvosaDelay&)> change;
        bool expectClick;
        float allowed;
    };
    const Case cases[] = {
        { "delay time 100 -> 50 ms", [] (TarvosaDelay& d) { d.setDelayTimeMs (50.0f); }, false, 2.0f },
        { "output pan -50 -> 50", [] (TarvosaDelay& d) { d.setHeadOutputPan (3, 50.0f); }, false, 1.1f },
        { "output level 50 -> 0 %", [] (TarvosaDelay& d) { d.setHeadOutputLevelPercent (3, 0.0f); }, false, 1.1f },
        { "wet level 0 -> -60 dB", [] (TarvosaDelay& d) { d.setWetLevelDb (-60.0f); }, false, 1.1f },
        { "tone low-pass 4500 -> 300 Hz", [] (TarvosaDelay& d) { d.setLowpassCutoffHz (300.0f); }, false, 1.1f },
        { "output switch off", [] (TarvosaDelay& d) { d.setHeadOutputActive (3, 0.0f); }, false, 1.1f },
        // Control: with a glide of 0 ms the delay jumps, and the detector must see it.
        { "delay jump without glide", [] (TarvosaDelay& d) { d.setGlideMs (0.0f); d.setDelayTimeMs (50.0f); }, true, 2.0f },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.delay.setDelayTimeMs (100.0f);
        f.delay.setHeadFeedbackActive (3, 0.0f);
        f.delay.setHeadOutputPan (3, -50.0f);
        f.delay.prepare (sampleRate, blockSize);

        // The change arrives at the start of block 94 of a 1.5 s render. The reference step size
        // is the larger of the steps in the 100 ms before the change and in the last 100 ms. Each
        // case compares the largest step from the change onwards against `allowed` times that
        // reference.
        const int changeAt = 94 * blockSize, length = 72000;
        juce::AudioBuffer<float> b (2, length);
        fillSine (b, 330.0f, 0.25f);
        runInBlocks (
            b, blockSize, [&] (juce::AudioBuffer<float>& v) { f.delay.processBlock (v); }, changeAt,
            [&] { c.change (f.delay); });

        const int ch = 0;
        const float before = largestStep (b, ch, changeAt - 4800, changeAt);
        const float after = largestStep (b, ch, length - 4800, length);
        const float during = largestStep (b, ch, changeAt, length);
        const float own = std::max (before, after);
        ASSERT_GT (own, 0.001f) << c.name;
        if (c.expectClick)
            EXPECT_GT (during, c.allowed * own) << c.name;
        else
            EXPECT_LE (during, c.allowed * own) << c.name;
    }
}

TEST (TapeDelay, GlideChangeRestartsFromThePresentDelay)
{
    Fixture f;
    juce::AudioBuffer<float> b (2, blockSize);
    b.clear();
    // The default glide is 200 ms. After 10 blocks, head 4 is partway from 24000 to 48000 samples.
    f.delay.setDelayTimeMs (1000.0f); // head 4: 24000 -> 48000 over 200 ms
    for (int i = 0; i < 10; ++i)
        f.delay.processBlock (b);
    const float mid = f.delay.getHeadCurrentDelay (3);
    EXPECT_GT (mid, 24000.0f);
    EXPECT_LT (mid, 48000.0f);

    // Raising the glide to 1000 ms restarts it from where it is now, so head 4 advances less per
    // block than before. Setting the same value again leaves the glide running, and after 200
    // blocks it lands exactly on 48000.
    f.delay.setGlideMs (1000.0f); // 48000-sample glide from where it is
    f.delay.processBlock (b);
    const float next = f.delay.getHeadCurrentDelay (3);
    EXPECT_GT (next, mid);
    EXPECT_LT (next - mid, (48000.0f - mid) / 48000.0f * 300.0f); // slower than before

    f.delay.setGlideMs (1000.0f); // same value: nothing restarts
    for (int i = 0; i < 200; ++i)
        f.delay.processBlock (b);
    EXPECT_FLOAT_EQ (f.delay.getHeadCurrentDelay (3), 48000.0f);
}

// Each head's two meters show its own output and its own feedback, however many heads
// sound and wherever the head falls among them: a head heard but not fed back shows only
// an output level, one fed back but not heard only a feedback level.
TEST (TapeDelay, HeadMetersKeepOutputAndFeedbackApart)
{
    struct Case
    {
        const char* name;
        bool output[4];
        bool feedback[4];
    };
    const Case cases[] {
        { "one head heard", { false, false, true, false }, { false, false, false, false } },
        { "one head fed back", { false, false, false, false }, { false, true, false, false } },
        { "two heads", { true, false, false, false }, { false, true, false, false } },
        { "three heads, the last heard", { false, true, false, true }, { true, false, false, false } },
        { "three heads, the last fed back", { true, false, true, false }, { false, false, true, true } },
        { "four heads", { true, false, true, false }, { false, true, false, true } },
    };

    // Each case sets the switches, calls reset, and runs 40 blocks of noise. A head's output or
    // feedback meter must read above zero exactly when that switch is on.
    for (const auto& c : cases)
    {
        Fixture f;
        f.delay.setDelayTimeMs (10.0f);
        f.delay.setTapSpacing (1.5f);
        for (int k = 0; k < 4; ++k)
        {
            f.delay.setHeadOutputActive (k, c.output[k] ? 1.0f : 0.0f);
            f.delay.setHeadFeedbackActive (k, c.feedback[k] ? 1.0f : 0.0f);
        }
        f.delay.reset();

        juce::AudioBuffer<float> b (2, blockSize * 40);
        juce::Random r (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.5f * (2.0f * r.nextFloat() - 1.0f));
        f.run (b);

        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (f.delay.headOutputLevels[(size_t) k].get() > 0.0f, c.output[k]) << c.name << ", head " << k + 1;
            EXPECT_EQ (f.delay.headFeedbackLevels[(size_t) k].get() > 0.0f, c.feedback[k])
                << c.name << ", head " << k + 1;
        }
    }
}
