/*
 * Ducks a buffer by a sidechain. A peak envelope follows the louder of the first two sidechain
 * channels, using an attack or a release coefficient depending on direction, and every channel is
 * scaled by a gain that drops below 1 where the envelope is over the threshold. The setters only
 * store requests and atomics, which processBlock reads once per block. prepare must succeed with a
 * valid rate for the coefficients to match it. The gains come from gainFor or, in the SSE2 build,
 * four lanes at a time, and a meter envelope follows the block's largest reduction.
 */
#include "SmoothDucker.h"

#include <algorithm>
#include <cmath>

// One-pole coefficient 1 - exp(-1 / (seconds * rate)). For example, 10 ms at 48000 Hz gives 1 -
// exp(-1/480) ≈ 0.00208, so each sample closes about 0.2 % of the gap. A time of 0 ms gives
// exp(-inf) = 0, so the coefficient is 1 and the envelope jumps at once.
float SmoothDucker::coefficientFor (float ms, double rate) noexcept
{
    const float seconds = 0.001f * ms;
    return (float) (1.0 - std::exp (-1.0 / ((double) seconds * rate)));
}

void SmoothDucker::prepare (double newSampleRate) noexcept
{
    // Zero, negative, NaN and infinite rates are ignored, and the previous rate and envelope stay.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    sampleRate.store (newSampleRate);
    // A new preparation starts from silence, so no ducking carries over from before.
    envelope = 0.0f;
    updateCoefficients();
}

void SmoothDucker::setThreshold (float dB) noexcept
{
    // Linear threshold: -20 dB becomes 0.1. Anything at or below -60 dB becomes 0, and NaN keeps
    // the previous request.
    if (! std::isnan (dB))
        threshold.request (dB > -60.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f);
}

// Percent to fraction: 50 becomes 0.5.
void SmoothDucker::setDepth (float percent) noexcept { depth.request (percent * 0.01f); }

void SmoothDucker::setAttack (float ms) noexcept
{
    // Both coefficients are rebuilt only when the time differs from the current one and the
    // request returns true.
    if (ms != attackMs.get() && attackMs.request (ms))
        updateCoefficients();
}

void SmoothDucker::setRelease (float ms) noexcept
{
    if (ms != releaseMs.get() && releaseMs.request (ms))
        updateCoefficients();
}

void SmoothDucker::updateCoefficients() noexcept
{
    const double rate = sampleRate.load();
    attackCoeff.store (coefficientFor (attackMs.get(), rate));
    releaseCoeff.store (coefficientFor (releaseMs.get(), rate));
}

#if VANTRELLE_FOUR_LANES_SSE2
namespace
{
// gainFor on four envelopes at once, operation for operation the same arithmetic (so the
// same bits): every lane takes both roads and a mask picks, where gainFor branches.
inline __m128 log2PositiveLanes (__m128 x) noexcept
{
    // Integer arithmetic on the bits splits x into an exponent e and a mantissa m. ln m comes from
    // an odd series in t = (m - 1) / (m + 1) and is scaled to log2 and added to e. The caller
    // masks lanes at or below 0.001.
    const __m128i split = _mm_set1_epi32 (0x3f3504f3);
    const __m128i shifted = _mm_sub_epi32 (_mm_castps_si128 (x), split);
    const __m128 e = _mm_cvtepi32_ps (_mm_srai_epi32 (shifted, 23));
    const __m128 m = _mm_castsi128_ps (_mm_add_epi32 (_mm_and_si128 (shifted, _mm_set1_epi32 (0x007fffff)), split));

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 t = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 t2 = _mm_mul_ps (t, t);
    __m128 p = _mm_set1_ps (1.0f / 9.0f);
    p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 7.0f));
    p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 5.0f));
    p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 3.0f));
    p = _mm_add_ps (_mm_mul_ps (p, t2), one);
    const __m128 lnM = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), t), p);
    return _mm_add_ps (e, _mm_mul_ps (lnM, _mm_set1_ps (1.44269504f)));
}

inline __m128 exp2NonPositiveLanes (__m128 y) noexcept
{
    const __m128 round = _mm_set1_ps (12582912.0f);
    const __m128 n = _mm_sub_ps (_mm_add_ps (y, round), round);
    const __m128 z = _mm_mul_ps (_mm_sub_ps (y, n), _mm_set1_ps (0.693147182f));
    __m128 p = _mm_set1_ps (1.0f / 5040.0f);
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.0f / 720.0f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.0f / 120.0f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.0f / 24.0f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.0f / 6.0f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (0.5f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.0f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.0f));
    // 2^n is written straight into a float's exponent bits and multiplied by the series, which
    // covers the remaining fraction.
    const __m128i scaleBits = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (p, _mm_castsi128_ps (scaleBits));
}

inline __m128 select (__m128 mask, __m128 then, __m128 otherwise) noexcept
{
    // Compare results are all-ones or all-zero masks, so each lane takes exactly one of the two
    // values.
    return _mm_or_ps (_mm_and_ps (mask, then), _mm_andnot_ps (mask, otherwise));
}
} // namespace

// Returns how many samples it filled, always a multiple of 4; the caller finishes the rest with
// gainFor. maxReduction and ducked come in holding earlier stretches' results and go out updated.
int SmoothDucker::gainsFourAtATime (const float* envelopes, float* gains, int n, float thr, float thresholdDb,
                                    float dep, float& maxReduction, bool& ducked) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f), floorDb = _mm_set1_ps (-60.0f);
    const __m128 thrs = _mm_set1_ps (thr), thresholdsDb = _mm_set1_ps (thresholdDb), deps = _mm_set1_ps (dep);
    __m128 reduction = _mm_set1_ps (maxReduction);
    __m128 changed = _mm_setzero_ps();
    int k = 0;

    for (; k + 4 <= n; k += 4)
    {
        const __m128 e = _mm_loadu_ps (envelopes + k);

        // 20 log10 e, held at -60 dB (also for a NaN envelope, which gainFor turns into 1).
        const __m128 db = _mm_max_ps (_mm_mul_ps (_mm_set1_ps (6.02059991f), log2PositiveLanes (e)), floorDb);
        const __m128 envelopeDb = select (_mm_cmpgt_ps (e, _mm_set1_ps (0.001f)), db, floorDb);
        const __m128 over = _mm_mul_ps (_mm_sub_ps (envelopeDb, thresholdsDb), deps);

        const __m128 ducking = exp2NonPositiveLanes (_mm_mul_ps (over, _mm_set1_ps (-0.166096404f)));
        // An overshoot of 60 dB or more gives a gain of exactly 0.
        const __m128 beyond = select (_mm_cmplt_ps (over, _mm_set1_ps (60.0f)), ducking, _mm_setzero_ps());
        // A NaN envelope fails both compares, so its lane keeps a gain of 1.
        const __m128 overshoot = _mm_and_ps (_mm_cmpgt_ps (e, thrs), _mm_cmpgt_ps (over, _mm_setzero_ps()));
        const __m128 g = select (overshoot, beyond, one);

        _mm_storeu_ps (gains + k, g);
        reduction = _mm_max_ps (reduction, _mm_sub_ps (one, g));
        changed = _mm_or_ps (changed, _mm_cmpneq_ps (g, one));
    }

    float lanes[4];
    _mm_storeu_ps (lanes, reduction);
    maxReduction = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    ducked = ducked || _mm_movemask_ps (changed) != 0;
    return k;
}
#endif

void SmoothDucker::processBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& sidechain) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // An empty block, or a sidechain without channels or shorter than the block, is left
    // untouched, and the meter is fed 0.
    if (numSamples <= 0 || sidechain.getNumChannels() <= 0 || sidechain.getNumSamples() < numSamples)
    {
        DspUtils::updateMeterEnvelope (0.0f, gainReduction);
        return;
    }

    DspUtils::ScopedNoDenormals noDenormals;

    const float* s0 = sidechain.getReadPointer (0);
    // A mono sidechain is read twice, so the max is just its own magnitude.
    const float* s1 = sidechain.getNumChannels() > 1 ? sidechain.getReadPointer (1) : s0;

    const float thr = threshold.get();
    const float dep = depth.get();
    const float atk = attackCoeff.load (std::memory_order_relaxed);
    const float rel = releaseCoeff.load (std::memory_order_relaxed);

    float* const* channels = buffer.getArrayOfWritePointers();
    float env = envelope;
    float maxReduction = 0.0f;

    // At depth 0 no overshoot ever takes anything off (0 dB per dB, and a non-finite
    // envelope never ducks): the envelope only follows the sidechain.
    if (! (dep > 0.0f))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = std::max (std::abs (s1[i]), std::abs (s0[i]));
            env += (x - env) * (x > env ? atk : rel);
        }

        // A non-finite envelope restarts at 0 so that one bad sample does not stick.
        envelope = std::isfinite (env) ? env : 0.0f;
        DspUtils::updateMeterEnvelope (0.0f, gainReduction);
        return;
    }

    // log10 runs only when the linear threshold changed. For example, 0.1 gives -20 dB, and 0
    // gives -60 dB.
    if (thr != thresholdOfDb)
    {
        thresholdOfDb = thr;
        thresholdDbKept = thr > 0.0f ? std::max (20.0f * std::log10 (thr), -60.0f) : -60.0f;
    }
    const float thresholdDb = thresholdDbKept;

    // In stretches: the envelope first, then the gains, then the gains applied to every
    // channel. A gain of exactly 1 leaves a sample as it was.
    constexpr int stretch = 64;
    // Stack arrays, so a block of any length needs no allocation. The last stretch uses only n
    // entries.
    float envelopes[stretch], gains[stretch];

    for (int from = 0; from < numSamples; from += stretch)
    {
        const int n = std::min (stretch, numSamples - from);

        for (int k = 0; k < n; ++k)
        {
            const float x = std::max (std::abs (s1[from + k]), std::abs (s0[from + k]));
            env += (x - env) * (x > env ? atk : rel);
            envelopes[k] = env;
        }

        bool ducked = false;
        int done = 0;
#if VANTRELLE_FOUR_LANES_SSE2
        done = gainsFourAtATime (envelopes, gains, n, thr, thresholdDb, dep, maxReduction, ducked);
#endif
        for (int k = done; k < n; ++k)
        {
            const float g = gainFor (envelopes[k], thr, thresholdDb, dep);
            maxReduction = std::max (maxReduction, 1.0f - g);
            gains[k] = g;
            ducked = ducked || g != 1.0f;
        }

        // When every gain in the stretch is 1, the multiply loop is skipped.
        if (ducked)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* d = channels[ch] + from;
                for (int k = 0; k < n; ++k)
                    d[k] *= gains[k];
            }
    }

    envelope = std::isfinite (env) ? env : 0.0f;
    // The meter gets the largest reduction of the block: a gain of 0.25 anywhere reports 0.75.
    DspUtils::updateMeterEnvelope (maxReduction, gainReduction);
}
