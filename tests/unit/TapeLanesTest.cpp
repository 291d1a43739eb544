// The tape loop over its two lane back-ends: on SSE2 lanes and on the plain C++ lanes the
// same settings and input must give the same output, loop state and meters bit for bit,
// block after block, whatever the heads, modulation, glides and drive do. And the lane
// operations the loop adds, one by one, on the values where the two could part: NaN,
// infinities, signed zeros and the edges of the read positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DspTestSupport.h"
#include "DspUtils.h"
#include "FourLanes.h"
#include "TarvosaDelay.h"

using namespace dsptest;

namespace
{
// Compares the raw bit patterns, so 0.0f and -0.0f count as different, but any NaN matches any
// other NaN whatever its sign or payload.
bool sameBits (float a, float b)
{
    // NaNs are matched only by kind, so the checks never depend on which NaN sign or payload a
    // back-end produces.
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Two delays set up alike, with one forced onto the plain C++ lanes, so any difference between
// them comes from the lane back-end alone.
struct Pair
{
    TarvosaDelay lanes, scalar;

    explicit Pair (double rate = sampleRate)
    {
        // The switch is set before either delay is prepared, so the scalar delay runs plain lanes
        // from its very first block.
        scalar.useScalarLanesForTesting (true);
        // Both get the same rate and block size, so their buffers and state start out the same.
        for (auto* d : { &lanes, &scalar })
            d->prepare (rate, blockSize);
    }

    // Hands the same settings callback to both delays, the lane one first, so their parameters
    // never drift apart.
    void apply (const std::function<void (TarvosaDelay&)>& settings)
    {
        settings (lanes);
        settings (scalar);
    }

    // Runs one block through both and compares everything they publish.
    void run (const juce::AudioBuffer<float>& input, const std::string& where)
    {
        // Each delay processes its own copy in place, so both start every block from identical
        // input.
        juce::AudioBuffer<float> a, b;
        a.makeCopyOf (input);
        b.makeCopyOf (input);
        lanes.processBlock (a);
        scalar.processBlock (b);

        // Every sample of every channel must match. An ASSERT failing here returns only from run,
        // so callers have to check HasFatalFailure themselves.
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_TRUE (sameBits (a.getSample (ch, i), b.getSample (ch, i)))
                    << where << ", channel " << ch << ", sample " << i << ": " << a.getSample (ch, i) << " vs "
                    << b.getSample (ch, i);

        // Gathers everything the delay publishes apart from audio: six global read-outs, then
        // three per head (output level, feedback level, current delay). So read-out 6 is head 0's
        // output level, 7 its feedback level, 8 its delay, and 9 starts head 1.
        const auto meters = [] (TarvosaDelay& d) {
            std::vector<float> m {
                d.echoLevelPreFader.get(),      d.echoLevelPostFader.get(), d.feedbackLevelPreFader.get(),
                d.feedbackLevelPostFader.get(), d.lfoValueL.get(),          d.lfoValueR.get()
            };
            for (int k = 0; k < TarvosaDelay::numHeads; ++k)
            {
                m.push_back (d.headOutputLevels[(size_t) k].get());
                m.push_back (d.headFeedbackLevels[(size_t) k].get());
                m.push_back (d.getHeadCurrentDelay (k));
            }
            return m;
        };
        // Both vectors come from the same lambda and have the same layout, so comparing index by
        // index pairs like with like.
        const auto ma = meters (lanes), mb = meters (scalar);
        for (size_t k = 0; k < ma.size(); ++k)
            ASSERT_TRUE (sameBits (ma[k], mb[k])) << where << ", read-out " << k << ": " << ma[k] << " vs " << mb[k];
    }
};

// Fills a block with uniform noise in [-amplitude, amplitude). An amplitude of 0.5 gives samples
// in [-0.5, 0.5). Samples are drawn channel by channel from the caller's Random, so successive
// blocks differ but one seed always repeats the same sequence.
juce::AudioBuffer<float> noiseBlock (int channels, juce::Random& r, float amplitude)
{
    juce::AudioBuffer<float> b (channels, blockSize);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

// Switches output and feedback together: heads named in the list go on and every other head goes
// off. An empty list silences every head, and indices at or beyond numHeads are never reached.
void heads (TarvosaDelay& d, std::initializer_list<int> on)
{
    for (int k = 0; k < TarvosaDelay::numHeads; ++k)
    {
        const bool isOn = std::find (on.begin(), on.end(), k) != on.end();
        d.setHeadOutputActive (k, isOn ? 1.0f : 0.0f);
        d.setHeadFeedbackActive (k, isOn ? 1.0f : 0.0f);
    }
}
} // namespace

// For each case, a fresh pair at the case's rate gets the start settings and then 120 noise
// blocks. The change settings land before block 40, and every block must match bit for bit.
TEST (TapeLanes, SseLanesGiveThePlainLanesResultBitForBit)
{
    // One scenario: its label, its channel count, its sample rate, and two settings callbacks
    // applied to both delays.
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        std::function<void (TarvosaDelay&)> start;  // before the first block
        std::function<void (TarvosaDelay&)> change; // after a third of the blocks
    };

    const Case cases[] {
        { "one head, still", 2, sampleRate, [] (TarvosaDelay&) {}, [] (TarvosaDelay& d) { d.setDelayTimeMs (180.0f); } },
        { "one head, modulated", 2, sampleRate,
          [] (TarvosaDelay& d) {
        d.setLfoShape (0);
        d.setLfoDepthMs (3.0f);
        d.setLfoRateHz (2.0f);
        d.setDelayTimeMs (40.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoShape (2);
        d.setHeadOutputPan (3, -35.0f);
        d.setLfoStereoOffsetDegrees (90.0f);
        } },
        { "one head panned, driven into the clipper", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 1 });
        d.setHeadOutputPan (1, 50.0f);
        d.setHeadFeedbackPan (1, -20.0f);
        d.setDriveDb (24.0f);
        d.setSafeMode (false);
        // Feedback above 100 percent with safe mode off, so the loop grows until the 24 dB drive's
        // clipper limits it.
        d.setGlobalFeedbackPercent (115.0f);
        d.setDelayTimeMs (30.0f);
         },
          [] (TarvosaDelay& d) {
        d.setHeadFeedbackLevelPercent (1, 90.0f);
        d.setWetLevelDb (-12.0f);
        } },
        { "two heads, still", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 2 });
        d.setHeadOutputPan (0, -50.0f);
        d.setTapSpacing (6.0f);
        d.setDelayTimeMs (60.0f);
         },
          [] (TarvosaDelay& d) { d.setTapSpacing (2.5f); } },
        { "four heads, modulated, at the SAFE limit", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 1, 2, 3 });
        for (int k = 0; k < 4; ++k)
            d.setHeadFeedbackLevelPercent (k, 60.0f);
        // 120 percent global feedback, with safe mode left at whatever the delay sets by default.
        d.setGlobalFeedbackPercent (120.0f);
        d.setDriveDb (12.0f);
        d.setLfoDepthMs (2.0f);
        d.setLfoRateHz (0.8f);
        d.setLfoShape (4);
        d.setDelayTimeMs (50.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoShape (3);
        d.setHeadOutputPan (2, 25.0f);
        d.setDelayTimeMs (35.0f);
        d.setGlideMs (20.0f);
        } },
        { "three heads, one channel", 1, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 1, 3 });
        d.setLfoDepthMs (1.0f);
        d.setDelayTimeMs (25.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoDepthMs (0.0f);
        d.setHeadOutputActive (3, 0.0f);
        } },
        { "the write position wraps round a small ring", 2, 400.0,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 3 });
        // At 400 Hz, 2000 ms is 800 samples, and the 40 ms of modulation swings the reads by up to
        // 16 samples either way.
        d.setDelayTimeMs (2000.0f);
        d.setLfoDepthMs (40.0f);
         },
          [] (TarvosaDelay& d) {
        heads (d, { 3 });
        d.setLfoDepthMs (0.0f);
        } },
        { "no head sounding", 2, sampleRate, [] (TarvosaDelay& d) { heads (d, {}); },
          [] (TarvosaDelay& d) { heads (d, { 2 }); } },
        { "three heads whose pans, levels, tone, drive and gains glide", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 1, 2 });
        d.setDelayTimeMs (45.0f);
        d.setLfoDepthMs (0.5f);
         },
          [] (TarvosaDelay& d) {
        d.setHeadOutputPan (0, 50.0f);
        d.setHeadFeedbackPan (1, -50.0f);
        d.setHeadOutputLevelPercent (2, 20.0f);
        d.setHeadFeedbackLevelPercent (0, 95.0f);
        d.setLowpassCutoffHz (700.0f);
        d.setHighpassCutoffHz (900.0f);
        d.setDriveDb (20.0f);
        d.setWetLevelDb (-6.0f);
        d.setGlobalFeedbackPercent (60.0f);
        d.setLfoRateHz (9.0f);
        d.setLfoStereoOffsetDegrees (180.0f);
        d.setLfoDepthMs (4.0f);
        } },
        { "reads held at the far end of a small ring", 2, 400.0,
          [] (TarvosaDelay& d) {
        heads (d, { 2, 3 });
        // At 400 Hz, 20000 ms is 8000 samples, and 60 ms of depth adds up to 24 more, pushing the
        // reads toward the far end.
        d.setDelayTimeMs (20000.0f);
        d.setLfoDepthMs (60.0f);
        d.setLfoRateHz (5.0f);
         },
          [] (TarvosaDelay& d) { d.setLfoShape (3); } },
        { "reads held four samples back", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 1, 2, 3 });
        // A 1 ms delay with 2 ms of modulation drives the read positions down against their near
        // limit.
        d.setDelayTimeMs (1.0f);
        d.setLfoDepthMs (2.0f);
        d.setLfoRateHz (7.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoDepthMs (0.0f);
        d.setGlideMs (1.0f);
        d.setDelayTimeMs (300.0f);
        } },
        };

    for (const auto& c : cases)
    {
        // A new pair per case, so no state carries over from the previous scenario.
        Pair p (c.rate);
        p.apply (c.start);
        // The fixed seed gives every case the same noise, and gives both delays of a pair
        // identical blocks.
        juce::Random r (16);
        constexpr int blocks = 120;
        for (int k = 0; k < blocks; ++k)
        {
            // With 120 blocks, the change lands before block 40 and so meets state already built
            // up by 40 blocks.
            if (k == blocks / 3)
                p.apply (c.change);
            p.run (noiseBlock (c.channels, r, 0.5f), std::string (c.name) + ", block " + std::to_string (k));
            // Stops at the first mismatch, rather than reporting every later block that differs as
            // a result of it.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

// An infinity enters at block 10 (channel 0, sample 100) and a NaN at block 20 (channel 1, sample
// 3). Output and read-outs must still match bit for bit on every block, including the ones after
// the bad input.
TEST (TapeLanes, NonFiniteInputResetsBothAlike)
{
    Pair p;
    p.apply ([] (TarvosaDelay& d) {
        heads (d, { 0, 3 });
        d.setDelayTimeMs (20.0f);
    });
    juce::Random r (7);
    // Thirty blocks leave ten clean blocks after each bad sample, so any state left behind by it
    // would show up.
    for (int k = 0; k < 30; ++k)
    {
        auto b = noiseBlock (2, r, 0.5f);
        if (k == 10)
            b.setSample (0, 100, std::numeric_limits<float>::infinity());
        if (k == 20)
            b.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
        p.run (b, "block " + std::to_string (k));
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Each lane operation the tape loop and the reverb use, on both back-ends, over values where SSE2 and
// plain C++ could part (NaN, infinities, signed zeros, the clamps' edges).
TEST (TapeLanes, LaneOperationsAgreeOnEdgeValues)
{
#if VANTRELLE_FOUR_LANES_SSE2
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Twenty-two values: NaN and infinity of each sign, both zeros, neighbours of 3 and 4, values
    // on either side of maxPos, and a tiny normal number.
    const float values[] { nan,        -nan,        inf,        -inf, 0.0f,     -0.0f,    3.0f,    -3.0f,
                           3.0000002f, -3.0000002f, 3.9999998f, 4.0f, 4.5f,     1234.75f, 9594.9f, 9595.0f,
                           9595.0009f, 9596.0f,     -1.0f,      1.0f, 2.5e-38f, -7.25f };
    constexpr int n = (int) std::size (values);
    constexpr float maxPos = 9595.0f;

    const auto same = [] (const float* a, const float* b, const std::string& what) {
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE (sameBits (a[k], b[k])) << what << ", lane " << k << ": " << a[k] << " vs " << b[k];
    };

    // Every ordered pair of values, 22 × 22 = 484 combinations, each run through every operation.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // Lanes 2 and 3 mix the indices so that each lane meets different pairs. For i = 1 and
            // j = 3, x is {-nan, -inf, 0, 3.0000002} and y is {-inf, -nan, 3, 3.0000002}.
            const float x[4] { values[i], values[j], values[(i + j) % n], values[(i + 2 * j + 1) % n] };
            const float y[4] { values[j], values[i], values[(i * 3 + j) % n], values[(j + 5) % n] };
            const auto xa = FourLanesScalar::load (x), ya = FourLanesScalar::load (y);
            const auto xb = FourLanesSse::load (x), yb = FourLanesSse::load (y);
            const std::string at = " of {" + std::to_string (i) + ", " + std::to_string (j) + "}";
            float a[4], b[4];

            FourLanesScalar::maxOf (xa, ya).store (a);
            FourLanesSse::maxOf (xb, yb).store (b);
            same (a, b, "maxOf" + at);
            FourLanesScalar::minOf (xa, ya).store (a);
            FourLanesSse::minOf (xb, yb).store (b);
            same (a, b, "minOf" + at);
            // The selection gets x, y, a constant 1 and x itself, so any lane where the back-ends
            // disagree about a comparison involving NaN shows up as a different pick.
            FourLanesScalar::ifGreater (xa, ya, FourLanesScalar::fill (1.0f), xa).store (a);
            FourLanesSse::ifGreater (xb, yb, FourLanesSse::fill (1.0f), xb).store (b);
            same (a, b, "ifGreater" + at);
            FourLanesScalar::subtractWhereAtLeast (xa, ya).store (a);
            FourLanesSse::subtractWhereAtLeast (xb, yb).store (b);
            same (a, b, "subtractWhereAtLeast" + at);
            xa.magnitude().store (a);
            xb.magnitude().store (b);
            same (a, b, "magnitude" + at);

            int wa[4], wb[4];
            // Both float results and the integer parts written to wa and wb must agree, for every
            // input including NaN and infinity.
            FourLanesScalar::splitReadPosition (xa, FourLanesScalar::fill (maxPos), wa).store (a);
            FourLanesSse::splitReadPosition (xb, FourLanesSse::fill (maxPos), wb).store (b);
            same (a, b, "splitReadPosition" + at);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ (wa[k], wb[k]) << "splitReadPosition" << at << ", lane " << k;
                // Whatever the input, each integer part must lie in [4, 9595].
                EXPECT_TRUE (wa[k] >= 4 && wa[k] <= (int) maxPos) << "splitReadPosition" << at << ": " << wa[k];
            }
        }

    // The rearrangements, on four distinct lanes.
    const float p[4] { 1.0f, 2.0f, 3.0f, 4.0f }, q[4] { 5.0f, 6.0f, 7.0f, 8.0f };
    // Distinct values 1 to 8 make any swapped or repeated lane visible in the stored result.
    const auto pa = FourLanesScalar::load (p), qa = FourLanesScalar::load (q);
    const auto pb = FourLanesSse::load (p), qb = FourLanesSse::load (q);
    const std::vector<std::pair<std::string, std::pair<FourLanesScalar, FourLanesSse>>> arranged {
        { "set", { FourLanesScalar::set (1, 2, 3, 4), FourLanesSse::set (1, 2, 3, 4) } },
        { "broadcast<2>", { pa.broadcast<2>(), pb.broadcast<2>() } },
        { "upperPair", { pa.upperPair(), pb.upperPair() } },
        { "swapNeighbours", { pa.swapNeighbours(), pb.swapNeighbours() } },
        { "interleaveLow", { FourLanesScalar::interleaveLow (pa, qa), FourLanesSse::interleaveLow (pb, qb) } },
        { "lowPairs", { FourLanesScalar::lowPairs (pa, qa), FourLanesSse::lowPairs (pb, qb) } },
        { "highPairs", { FourLanesScalar::highPairs (pa, qa), FourLanesSse::highPairs (pb, qb) } },
        { "evenLanes", { FourLanesScalar::evenLanes (pa, qa), FourLanesSse::evenLanes (pb, qb) } },
        { "oddLanes", { FourLanesScalar::oddLanes (pa, qa), FourLanesSse::oddLanes (pb, qb) } },
    };
    for (const auto& [name, both] : arranged)
    {
        float a[4], b[4];
        both.first.store (a);
        both.second.store (b);
        same (a, b, name);
    }
    // Single-lane reads must agree too: lane 3 of p is 4 and lane 0 is 1.
    EXPECT_EQ (pa.lane<3>(), pb.lane<3>());
    EXPECT_EQ (pa.lane<0>(), pb.lane<0>());

    // A 4×4 matrix of distinct values, so a transposed element landing in the wrong place cannot
    // go unnoticed.
    const float rows[4][4] { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 }, { 13, 14, 15, 16 } };
    FourLanesScalar ra[4] { FourLanesScalar::load (rows[0]), FourLanesScalar::load (rows[1]),
                            FourLanesScalar::load (rows[2]), FourLanesScalar::load (rows[3]) };
    FourLanesSse rb[4] { FourLanesSse::load (rows[0]), FourLanesSse::load (rows[1]), FourLanesSse::load (rows[2]),
                         FourLanesSse::load (rows[3]) };
    // Only the first two rows matter for transposePair; the last two start as default-constructed
    // lanes.
    FourLanesScalar pa2[4] { ra[0], ra[1], {}, {} };
    FourLanesSse pb2[4] { rb[0], rb[1], {}, {} };
    FourLanesScalar::transpose (ra[0], ra[1], ra[2], ra[3]);
    FourLanesSse::transpose (rb[0], rb[1], rb[2], rb[3]);
    FourLanesScalar::transposePair (pa2[0], pa2[1], pa2[2], pa2[3]);
    FourLanesSse::transposePair (pb2[0], pb2[1], pb2[2], pb2[3]);
    for (int r = 0; r < 4; ++r)
    {
        float a[4], b[4];
        ra[r].store (a);
        rb[r].store (b);
        same (a, b, "transpose, row " + std::to_string (r));
        // After the transpose, lane 2 of row r holds column r of the original third row. For
        // example, row 1 lane 2 is 10.
        EXPECT_EQ (a[2], rows[2][r]); // column r of the rows
        pa2[r].store (a);
        pb2[r].store (b);
        same (a, b, "transposePair, row " + std::to_string (r));
        // Only lanes 0 and 1 are checked against the input, while all four lanes are compared
        // between back-ends. For r = 3, they are 4 and 8.
        EXPECT_EQ (a[0], rows[0][r]); // column r of the two rows in lanes 0 and 1
        EXPECT_EQ (a[1], rows[1][r]);
    }
#else
    GTEST_SKIP() << "no SSE2 lanes on this processor";
#endif
}

// The block peaks the meters and the output guard take, on both back-ends and against
// the plain rule, over NaNs, infinities, denormals, signed zeros and every length from 0
// to a few steps of four (so the one-by-one tail is exercised too).
TEST (TapeLanes, BlockPeaksAgreeOnBothLanesAndWithThePlainRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min() * 3.0f;
    // Six signals of 11, 13, 9, 7, 6 and 9 samples, covering ordinary values, mixed non-finites,
    // denormals, signed zeros and float's extremes.
    const std::vector<std::vector<float>> signals {
        { 0.25f, -0.5f, 0.125f, 0.0f, -0.75f, 0.5f, 0.1f, -0.2f, 0.3f, -0.9f, 0.05f },
        { nan, -0.5f, inf, 0.25f, -inf, 0.7f, -nan, 0.1f, 2.0f, -0.3f, nan, -3.5f, inf },
        { denormal, -denormal, 0.0f, -0.0f, denormal * 2.0f, -0.0f, denormal, 0.0f, -denormal },
        { -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, nan, -0.0f },
        { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, 1.0f, -inf, 0.5f },
        { nan, nan, nan, nan, -inf, inf, nan, -nan, nan },
    };

    // The reference rule starts from +0 and takes the largest magnitude of the finite samples,
    // plus the infinities when finiteOnly is false. NaNs never count. For {nan, -0.5, inf}, the
    // finite peak is 0.5 and the full peak is inf. An all-NaN signal gives 0, and the -0.0 samples
    // leave the result at +0.
    const auto plain = [] (const float* x, int n, bool finiteOnly) {
        float p = 0.0f;
        for (int i = 0; i < n; ++i)
            if (std::isfinite (x[i]) || (! finiteOnly && std::isinf (x[i])))
                p = std::max (p, std::abs (x[i]));
        return p;
    };

    // Every prefix length from 0 up, so the empty case and lengths that are not a multiple of
    // four, whose tail goes one by one, are both covered.
    for (size_t s = 0; s < signals.size(); ++s)
        for (int n = 0; n <= (int) signals[s].size(); ++n)
        {
            const float* x = signals[s].data();
            const std::string at = "signal " + std::to_string (s) + ", length " + std::to_string (n);

            const float finite = DspUtils::finitePeakOver<FourLanesScalar> (x, n);
            EXPECT_TRUE (sameBits (finite, plain (x, n, true))) << "finitePeak, " << at << ": " << finite;
            const float any = DspUtils::peakOver<FourLanesScalar> (x, n);
            EXPECT_TRUE (sameBits (any, plain (x, n, false))) << "peak, " << at << ": " << any;

            // Zeroing writes in place, so the scalar and SSE versions each get their own copy of
            // the input.
            std::vector<float> zeroedA (x, x + n), zeroedB (x, x + n);
            const float kept = DspUtils::zeroNonFiniteAndPeakOver<FourLanesScalar> (zeroedA.data(), n);
            // The peak returned while zeroing must equal the plain finite peak.
            EXPECT_TRUE (sameBits (kept, finite)) << "zeroNonFiniteAndPeak, " << at << ": " << kept;
            for (int i = 0; i < n; ++i)
            {
                // Non-finite samples must become +0.0f and finite ones must stay bit for bit, so
                // in signal 3 the -0.0 samples keep their sign while the NaN at index 5 becomes
                // +0.
                const float expected = std::isfinite (x[i]) ? x[i] : 0.0f;
                EXPECT_TRUE (std::memcmp (&zeroedA[(size_t) i], &expected, sizeof expected) == 0)
                    << "zeroNonFiniteAndPeak, " << at << ", sample " << i << ": " << zeroedA[(size_t) i];
            }

#if VANTRELLE_FOUR_LANES_SSE2
            // The SSE results are checked against the scalar results, which have already matched
            // the plain rule above.
            EXPECT_TRUE (sameBits (DspUtils::finitePeakOver<FourLanesSse> (x, n), finite)) << "finitePeak, " << at;
            EXPECT_TRUE (sameBits (DspUtils::peakOver<FourLanesSse> (x, n), any)) << "peak, " << at;
            EXPECT_TRUE (sameBits (DspUtils::zeroNonFiniteAndPeakOver<FourLanesSse> (zeroedB.data(), n), kept))
                << "zeroNonFiniteAndPeak, " << at;
            // The two zeroed buffers must match byte for byte, so a signed zero written
            // differently by either back-end would fail.
            for (size_t i = 0; i < (size_t) n; ++i)
                EXPECT_EQ (std::memcmp (&zeroedA[i], &zeroedB[i], sizeof (float)), 0)
                    << "zeroNonFiniteAndPeak, " << at << ", sample " << i;
#endif
        }
}
