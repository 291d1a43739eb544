#include "TarvosaDelay.h"

#include "FourLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float halfPi = 1.5707964f; // single-precision pi / 2; its cosine is -4.371139e-08
constexpr float maxSafeThreshold = 1.2f;

uint32_t floatBits (float v) noexcept
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}
float bitsToFloat (uint32_t b) noexcept
{
    float v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

// The ring's first samples are copied past its end.
constexpr int ringGuardSamples = 3;

inline void writeRing (float* ring, int mask, int w, float v) noexcept
{
    ring[w] = v;
    if (w < ringGuardSamples)
        ring[mask + 1 + w] = v;
}

} // namespace

//======================================================================================
TarvosaDelay::TarvosaDelay()
{
    for (int k = 0; k < numHeads; ++k)
    {
        auto& h = heads[(size_t) k];
        const bool on = (k == 3);
        h.isOutputActive.store (on);
        h.isFeedbackActive.store (on);
        h.smoothedOutputLevel.setCurrentAndTargetValue (h.switchedOutputLevel());
        h.smoothedFeedbackLevel.setCurrentAndTargetValue (h.switchedFeedbackLevel());
    }

    toneInverseSampleRate = 1.0 / toneSampleRate;
    lowpassCoefficient = onePoleCoefficient (lowpassCutoff.getTargetValue(), toneInverseSampleRate);
    highpassCoefficient = onePoleCoefficient (highpassCutoff.getTargetValue(), toneInverseSampleRate);

    updateFeedbackSafeThreshold();
}

//======================================================================================
// Static building blocks

TarvosaDelay::PanGains TarvosaDelay::panGains (float pan) noexcept
{
    const float q = 2.0f * pan;
    const float aL = q > 1.0f ? (q - 1.0f) * halfPi : 0.0f;
    const float aR = q < 1.0f ? q * halfPi : halfPi;
    return { std::cos (aL), std::cos (aR), std::sin (aL), std::sin (aR) };
}

double TarvosaDelay::lfoHash (int32_t n) noexcept
{
    const uint32_t u = (uint32_t) n;
    const uint32_t m = (u << 13) ^ u;
    const uint32_t h = (m * (m * m * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return 1.0 - (double) h / 1073741824.0;
}

namespace
{
// The waveform, inlined where the loop runs it (the shape then stays out of the loop).
forcedinline float waveformAt (int shape, double x) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    const double fl = std::floor (x);
    const double t = x - fl;

    switch (shape)
    {
        case 0: return (float) std::sin (twoPi * t);
        case 1: return (float) (4.0 * std::abs (t - 0.5) - 1.0);
        case 2:
        {
            const double y = 4.3729 * x;
            return (float) (0.82 * std::sin (twoPi * t) + 0.18 * std::sin (twoPi * (y - std::floor (y))));
        }
        case 3:
        {
            const auto n = (int32_t) (int64_t) fl;
            if (t < 0.08)
            {
                const double u = t / 0.08;
                const double s = u * u * (3.0 - 2.0 * u);
                return (float) (TarvosaDelay::lfoHash (n - 1) * (1.0 - s) + TarvosaDelay::lfoHash (n) * s);
            }
            return (float) TarvosaDelay::lfoHash (n);
        }
        case 4:
        default:
        {
            const auto n = (int32_t) (int64_t) fl;
            const double s = t * t * (3.0 - 2.0 * t);
            return (float) (TarvosaDelay::lfoHash (n) * (1.0 - s) + TarvosaDelay::lfoHash (n + 1) * s);
        }
    }
}
} // namespace

float TarvosaDelay::lfoWaveform (int shape, double x) noexcept { return waveformAt (shape, x); }

//======================================================================================
// Settings (any thread)

void TarvosaDelay::setDelayTimeMs (float ms) noexcept
{
    const float before = delayTimeMs.get();
    if (delayTimeMs.request (ms) && delayTimeMs.get() != before)
        updateDelays();
}

void TarvosaDelay::setTapSpacing (float spacing) noexcept
{
    if (tapSpacing.request (spacing))
        updateDelays();
}

void TarvosaDelay::computeHeadDelays (float out[numHeads]) const noexcept
{
    const float s = tapSpacing.get() - 1.0f;
    const int i = std::clamp ((int) s, 0, 8);
    const int j = std::min (i + 1, 8);
    const float f = s - (float) i;
    const float base = (float) ((double) (delayTimeMs.get() * 0.001f) * sampleRate);

    for (int k = 0; k < numHeads; ++k)
    {
        const float ratio = f * tapPresets[j][k] + (1.0f - f) * tapPresets[i][k];
        out[k] = base * ratio;
    }
}

void TarvosaDelay::updateDelays() noexcept
{
    float d[numHeads];
    computeHeadDelays (d);
    for (int k = 0; k < numHeads; ++k)
        heads[(size_t) k].targetDelaySamples.store (d[k]);
    markChanged();
}

void TarvosaDelay::setGlideMs (float ms) noexcept { glideRequest.request ((float) ((double) ms * 0.001)); }

void TarvosaDelay::setWetLevelDb (float dB) noexcept
{
    if (requestedWetLevel.request (DspUtils::decibelsToGain (dB, -60.0f)))
        markChanged();
}

float TarvosaDelay::feedbackFromPercent (float percent) noexcept { return (float) ((double) percent * 0.01); }

void TarvosaDelay::setGlobalFeedbackPercent (float percent) noexcept
{
    globalFeedbackRequest.request (feedbackFromPercent (percent));
}

void TarvosaDelay::setSafeMode (bool on) noexcept { safeMode.store (on, std::memory_order_relaxed); }

void TarvosaDelay::setHeadOutputActive (int headIndex, float value) noexcept
{
    if (! validHead (headIndex))
        return;
    heads[(size_t) headIndex].isOutputActive.store (value != 0.0f);
    markChanged();
}

void TarvosaDelay::setHeadFeedbackActive (int headIndex, float value) noexcept
{
    if (! validHead (headIndex))
        return;
    heads[(size_t) headIndex].isFeedbackActive.store (value != 0.0f);
    markChanged();
    feedbackSettingsChanged();
}

void TarvosaDelay::setHeadOutputLevelPercent (int headIndex, float percent) noexcept
{
    if (validHead (headIndex) && heads[(size_t) headIndex].outputLevel.request (percent * 0.01f))
        markChanged();
}

void TarvosaDelay::setHeadFeedbackLevelPercent (int headIndex, float percent) noexcept
{
    if (! validHead (headIndex) || ! heads[(size_t) headIndex].feedbackLevel.request (percent * 0.01f))
        return;
    markChanged();
    feedbackSettingsChanged();
}

void TarvosaDelay::setHeadOutputPan (int headIndex, float value) noexcept
{
    if (validHead (headIndex) && heads[(size_t) headIndex].outputPan.request ((value * 0.02f + 1.0f) * 0.5f))
        markChanged();
}

void TarvosaDelay::setHeadFeedbackPan (int headIndex, float value) noexcept
{
    if (! validHead (headIndex) || ! heads[(size_t) headIndex].feedbackPan.request ((value * 0.02f + 1.0f) * 0.5f))
        return;
    markChanged();
    feedbackSettingsChanged();
}

void TarvosaDelay::setLfoShape (int shape) noexcept { lfoShape.request (shape); }

void TarvosaDelay::setLfoRateHz (float hz) noexcept
{
    if (requestedLfoRate.request ((double) hz))
        markChanged();
}

void TarvosaDelay::setLfoDepthMs (float ms) noexcept
{
    if (requestedLfoDepth.request (ms))
        markChanged();
}

void TarvosaDelay::setLfoStereoOffsetDegrees (float degrees) noexcept
{
    if (requestedLfoOffset.request (degrees / 360.0f))
        markChanged();
}

void TarvosaDelay::setHighpassCutoffHz (float hz) noexcept
{
    if (requestedHighpass.request (hz))
        markChanged();
}

void TarvosaDelay::setLowpassCutoffHz (float hz) noexcept
{
    if (requestedLowpass.request (hz))
        markChanged();
}

void TarvosaDelay::setDriveDb (float dB) noexcept
{
    if (! std::isfinite (dB))
        return;
    const float a = DspUtils::decibelsToGain (dB, -100.0f);
    requestedDriveIn.request (a);
    requestedDriveComp.request (a > 0.0f ? 1.0f / a : 0.0f);
    requestedDriveOut.request (std::pow (a, driveOutputExponent));
    markChanged();
}

//======================================================================================
// SAFE

void TarvosaDelay::feedbackSettingsChanged() noexcept
{
    feedbackSettingsVersion.fetch_add (1);
    updateFeedbackSafeThreshold();
}

void TarvosaDelay::updateFeedbackSafeThreshold() noexcept
{
    const uint32_t version = feedbackSettingsVersion.load();

    float gL = 0.0f, gR = 0.0f;
    for (const auto& h : heads)
    {
        const float level = h.switchedFeedbackLevel();
        const auto p = panGains (h.feedbackPan.get());
        gL += level * (p.cl + p.cr);
        gR += level * (p.sl + p.sr);
    }

    const float g = std::max (gL, gR);
    const float threshold = g <= 0.0f ? maxSafeThreshold : std::min (1.0f / g, maxSafeThreshold);
    const uint64_t packed = ((uint64_t) version << 32) | floatBits (threshold);

    // Publish unless a computation from newer settings is already there.
    uint64_t current = safeThresholdPublished.load();
    while ((int32_t) (version - (uint32_t) (current >> 32)) >= 0 && current != packed)
        if (safeThresholdPublished.compare_exchange_weak (current, packed))
            break;
}

float TarvosaDelay::getFeedbackSafeThreshold() const noexcept
{
    return bitsToFloat ((uint32_t) (safeThresholdPublished.load (std::memory_order_acquire) & 0xFFFFFFFFu));
}

void TarvosaDelay::applySafeLimit() noexcept
{
    float requested;
    if (globalFeedbackRequest.take (requested))
        globalFeedback.setTargetValue (requested);

    if (! safeMode.load (std::memory_order_relaxed))
        return;

    const float threshold = getFeedbackSafeThreshold();
    if (globalFeedback.getTargetValue() > threshold)
    {
        const float limit = safeFeedbackLimit (threshold);
        globalFeedback.setTargetValue (limit);
        if (onSafeFeedbackClamp)
            onSafeFeedbackClamp (limit);
    }
}

void TarvosaDelay::setGlobalFeedbackSteps (const juce::NormalisableRange<float>& percentRange)
{
    globalFeedbackSteps = percentRange;
    hasGlobalFeedbackSteps = true;
}

float TarvosaDelay::safeFeedbackLimit (float threshold) const noexcept
{
    if (! (threshold > 0.0f))
        return 0.0f;
    if (! hasGlobalFeedbackSteps)
        return threshold;

    // The nearest value GFBL holds, then down a step at a time while its ratio is above
    // the threshold (once at most, unless float rounding lands right on a step).
    const auto& steps = globalFeedbackSteps;
    auto percent = steps.snapToLegalValue (threshold * 100.0f);
    while (feedbackFromPercent (percent) > threshold && percent > steps.start)
        percent = steps.snapToLegalValue (percent - steps.interval);
    return feedbackFromPercent (percent);
}

//======================================================================================
// Hand-over on the audio thread

void TarvosaDelay::applySettingsNow() noexcept
{
    float d[numHeads];
    computeHeadDelays (d);

    for (size_t k = 0; k < (size_t) numHeads; ++k)
    {
        auto& h = heads[k];
        h.targetDelaySamples.store (d[k], std::memory_order_relaxed);
        h.smoothedDelay.setTargetValue (d[k]);
        h.smoothedOutputPan.setTargetValue (h.outputPan.get());
        h.smoothedFeedbackPan.setTargetValue (h.feedbackPan.get());
        h.smoothedOutputLevel.setTargetValue (h.switchedOutputLevel());
        h.smoothedFeedbackLevel.setTargetValue (h.switchedFeedbackLevel());
    }

    wetLevel.setTargetValue (requestedWetLevel.get());
    lowpassCutoff.setTargetValue (requestedLowpass.get());
    highpassCutoff.setTargetValue (requestedHighpass.get());
    driveInputGain.setTargetValue (requestedDriveIn.get());
    driveCompensationGain.setTargetValue (requestedDriveComp.get());
    driveOutputGain.setTargetValue (requestedDriveOut.get());
    lfoRate.setTargetValue (requestedLfoRate.get());
    lfoDepthMs.setTargetValue (requestedLfoDepth.get());
    lfoStereoOffset.setTargetValue (requestedLfoOffset.get());
}

void TarvosaDelay::applyPendingSettings() noexcept
{
    if (settingsChanged.take())
        applySettingsNow();
}

void TarvosaDelay::applyGlideRequest() noexcept
{
    float g;
    if (! glideRequest.take (g))
        return;

    for (auto& h : heads)
    {
        if (g == h.glideSeconds)
            continue;
        h.glideSeconds = g;
        h.smoothedDelay.setCurrentAndTargetValue (h.smoothedDelay.getCurrentValue());
        h.smoothedDelay.reset ((int) std::floor ((double) g * h.sampleRate));
        h.smoothedDelay.setTargetValue (h.targetDelaySamples.load (std::memory_order_relaxed));
    }
}

//======================================================================================
// Lifecycle

void TarvosaDelay::prepare (double newSampleRate, int maximumBlockSize)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate) || maximumBlockSize <= 0)
        return;

    const double sr = newSampleRate;
    sampleRate = sr;
    samplesPerMs = sr / 1000.0;
    toneSampleRate = sr;
    toneInverseSampleRate = 1.0 / sr;
    lfoInverseSampleRate = 1.0 / sr;
    maxReadPosition = (float) (20.0 * sr) - 5.0f;

    settingsChanged.clear();
    applySettingsNow();
    applySafeLimit();

    wetLevel.reset (sr, (double) 0.02f);
    globalFeedback.reset (sr, (double) 0.02f);
    lfoDepthMs.reset (sr, (double) 0.1f);
    lfoStereoOffset.reset (sr, (double) 0.1f);
    lfoRate.reset (sr, 0.02);
    lowpassCutoff.reset (sr, 0.02);
    highpassCutoff.reset (sr, 0.02);
    driveInputGain.reset (sr, 0.01);
    driveCompensationGain.reset (sr, 0.01);
    driveOutputGain.reset (sr, 0.01);
    wetLevelRamp = (int) std::floor (sr * (double) 0.02f);
    lfoRateRamp = (int) std::floor (sr * 0.02);

    lfoPhase = 0.0;
    lowpassStateL = lowpassStateR = highpassStateL = highpassStateR = 0.0f;
    lowpassCoefficient = onePoleCoefficient (lowpassCutoff.getTargetValue(), toneInverseSampleRate);
    highpassCoefficient = onePoleCoefficient (highpassCutoff.getTargetValue(), toneInverseSampleRate);

    const int minimumLength = (int) (sr * 20.0) + 3;
    int length = 1;
    while (length <= minimumLength)
        length <<= 1;
    // Past the ring's end, copies of its first samples: four neighbours are then always
    // one unbroken stretch of memory.
    bufferL.assign ((size_t) (length + ringGuardSamples), 0.0f);
    bufferR.assign ((size_t) (length + ringGuardSamples), 0.0f);
    bufferMask = length - 1;
    writeIndex = 0;

    // The head glide keeps the last glide time applied (a pending request is taken up
    // here), so a restored "Glide (ms)" holds after preparation; 200 ms until one arrives.
    float requestedGlide;
    if (glideRequest.take (requestedGlide))
        for (auto& h : heads)
            h.glideSeconds = requestedGlide;

    for (size_t k = 0; k < (size_t) numHeads; ++k)
    {
        auto& h = heads[k];
        h.sampleRate = sr;
        const double glide = h.glideSeconds >= 0.0f ? (double) h.glideSeconds : 0.2;
        headDelayRamps[k] = (int) std::floor (sr * glide);
        h.smoothedDelay.reset (headDelayRamps[k]);
        h.smoothedOutputPan.reset (sr, 0.02);
        h.smoothedFeedbackPan.reset (sr, 0.02);
        h.smoothedOutputLevel.reset (sr, 0.02);
        h.smoothedFeedbackLevel.reset (sr, 0.02);
    }

    applySettingsNow(); // delay targets for the new sample rate
    snapHeads();
}

void TarvosaDelay::snapHeads() noexcept
{
    for (auto& h : heads)
    {
        h.smoothedDelay.setCurrentAndTargetValue (h.smoothedDelay.getTargetValue());
        h.smoothedOutputPan.setCurrentAndTargetValue (h.smoothedOutputPan.getTargetValue());
        h.smoothedFeedbackPan.setCurrentAndTargetValue (h.smoothedFeedbackPan.getTargetValue());
        h.smoothedOutputLevel.setCurrentAndTargetValue (h.smoothedOutputLevel.getTargetValue());
        h.smoothedFeedbackLevel.setCurrentAndTargetValue (h.smoothedFeedbackLevel.getTargetValue());
    }
}

void TarvosaDelay::clearLoopState() noexcept
{
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    snapHeads();
    lowpassStateL = lowpassStateR = highpassStateL = highpassStateR = 0.0f;
    lfoDepthMs.setCurrentAndTargetValue (lfoDepthMs.getTargetValue());
    lfoStereoOffset.setCurrentAndTargetValue (lfoStereoOffset.getTargetValue());
    wetLevel.setCurrentAndTargetValue (wetLevel.getTargetValue());
    globalFeedback.setCurrentAndTargetValue (globalFeedback.getTargetValue());
}

void TarvosaDelay::reset() noexcept
{
    applyGlideRequest();
    applyPendingSettings();
    applySafeLimit();
    clearLoopState();
}

//======================================================================================
// Processing

namespace
{
/** Catmull-Rom through p0..p3 (p1 the sample n back, p2 the one n + 1 back) at the
    fraction t towards p2, on every lane. */
template <typename V>
inline V catmullRomLanes (V p0, V p1, V p2, V p3, V t) noexcept
{
    const V tt = t * t;
    const V a = (t * (p2 - p0)) * V::fill (0.5f);
    const V b = tt * (((p0 - V::fill (2.5f) * p1) + V::fill (2.0f) * p2) - V::fill (0.5f) * p3);
    const V c = (tt * t) * (V::fill (1.5f) * (p1 - p2) + V::fill (0.5f) * (p3 - p0));
    return ((p1 + a) + b) + c;
}

/** TarvosaDelay::softClip() on every lane. */
template <typename V>
inline V softClipLanes (V v) noexcept
{
    const V v2 = v * v;
    const V curve = (v * (V::fill (27.0f) + v2)) / (V::fill (27.0f) + V::fill (9.0f) * v2);
    return V::ifGreater (v, V::fill (3.0f), V::fill (1.0f), V::ifGreater (V::fill (-3.0f), v, V::fill (-1.0f), curve));
}
} // namespace

/** One block of the tape loop, written once over a lane type V (four floats side by
    side, FourLanes.h). Each sample goes through four steps:
      readHeads()    every sounding head from both rings: two heads a vector, as
                     (left, right, left, right);
      panAndMix()    each head panned and levelled into (output left, output right,
                     feedback left, feedback right), summed over the heads;
      feedbackPath() input plus feedback through high-pass, drive and low-pass, with
                     left and right in lanes 0 and 1;
      writeRings()   that back into the rings;
    then output() clips, writes and meters. Every lane does one scalar expression of the
    loop in the same order, so the SSE2 and the plain lanes give the same bits.

    Steady: nothing but the head delays glides this block, so the pans, levels, gains and
    tone coefficients hold all block; otherwise each takes its next value every sample. */
template <typename V, bool Steady>
class TarvosaDelay::TapeLoop
{
public:
    // A head that is heard or feeds back, with its mix in the lanes of the sums.
    struct Head
    {
        TapeHead* tape;
        int index;
        bool mixGlides;
        V level;     // output, output, feedback, feedback level
        V fromLeft;  // what the left read adds to each sum
        V fromRight; // what the right read adds

        void setMix (PanGains out, PanGains fb, float outLevel, float fbLevel) noexcept
        {
            level = V::set (outLevel, outLevel, fbLevel, fbLevel);
            fromLeft = V::set (out.cl, out.sl, fb.cl, fb.sl);
            fromRight = V::set (out.cr, out.sr, fb.cr, fb.sr);
        }
    };

    // The sounding heads and their read positions. Arrays indexed at run time keep an
    // object in memory, so they live apart from the loop, whose own state the compiler
    // can then hold in registers.
    struct HeadSet
    {
        // Only the sounding heads' entries are read, each after takeHeads() sets it, so
        // only the peaks (which the block takes the maximum into) start cleared.
        Head head[numHeads];
        V delays[2];     // heads 2j and 2j + 1 as (left, right, left, right)
        int whole[2][4]; // ... their read positions: whole samples
        V fraction[2];   // ... and fractions
        V peaks[2] {};   // ... their output and feedback peaks (head 2j, then 2j + 1)
    };

    TapeLoop (TarvosaDelay& owner, HeadSet& headSet, int numSamples) noexcept
        : d (owner), hs (headSet), shape (owner.lfoShape.get()), mask (owner.bufferMask),
          maxPos (V::fill (owner.maxReadPosition)), ringL (owner.bufferL.data()), ringR (owner.bufferR.data()),
          w (owner.writeIndex), phase (owner.lfoPhase), offset (owner.lfoStereoOffset.getTargetValue()),
          rate (owner.lfoRate.getTargetValue()), depthMs (owner.lfoDepthMs.getTargetValue()),
          modulated (! Steady || depthMs != 0.0f), depthSamples ((double) depthMs * owner.samplesPerMs)
    {
        takeHeads (numSamples);
        if (Steady)
            takeGains();
        hp = V::set (owner.highpassStateL, owner.highpassStateR, 0.0f, 0.0f);
        lp = V::set (owner.lowpassStateL, owner.lowpassStateR, 0.0f, 0.0f);
        hpC = owner.highpassCoefficient;
        lpC = owner.lowpassCoefficient;
    }

    /** The block's samples, in place (outR may be null): the loop chosen for the number
        of sounding heads, so the per-sample steps need not check it. */
    void run (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
    {
        switch (count)
        {
            case 0: runWith<0> (inL, inR, outL, outR, numSamples); break;
            case 1: runWith<1> (inL, inR, outL, outR, numSamples); break;
            case 2: runWith<2> (inL, inR, outL, outR, numSamples); break;
            case 3: runWith<3> (inL, inR, outL, outR, numSamples); break;
            default: runWith<4> (inL, inR, outL, outR, numSamples); break;
        }
    }

    /** Block end: the loop state back into the delay (the peaks stay for meter() and headPeak()). */
    void finish() noexcept
    {
        d.writeIndex = w;
        d.lfoPhase = phase;
        d.highpassStateL = hp.template lane<0>();
        d.highpassStateR = hp.template lane<1>();
        d.lowpassStateL = lp.template lane<0>();
        d.lowpassStateR = lp.template lane<1>();
        d.highpassCoefficient = hpC;
        d.lowpassCoefficient = lpC;
    }

    float lfoLeft() const noexcept { return lfoL; }
    float lfoRight() const noexcept { return lfoR; }
    bool isModulated() const noexcept { return modulated; }
    float stereoOffset() const noexcept { return offset; }
    int waveform() const noexcept { return shape; }
    /** Echo before and after the wet level, feedback before and after the global gain. */
    float meter (int k) const noexcept
    {
        float m[4];
        meters.store (m);
        return m[k];
    }
    /** The output and feedback peaks of each of the four heads, 0 for a head not read. */
    void headPeaks (float (&outputPeaks)[numHeads], float (&feedbackPeaks)[numHeads]) const noexcept
    {
        for (int k = 0; k < numHeads; ++k)
            outputPeaks[k] = feedbackPeaks[k] = 0.0f;
        for (int a = 0; a < count; ++a)
        {
            float m[4];
            hs.peaks[a / 2].store (m);
            const bool lone = a % 2 == 0 && a + 1 == count;
            const int k = hs.head[a].index;
            outputPeaks[k] = lone ? m[0] : m[(a % 2) * 2];
            feedbackPeaks[k] = lone ? m[2] : m[(a % 2) * 2 + 1];
        }
    }

private:
    template <int Count>
    void runWith (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
    {
        // The samples run on a copy that only this function sees. The ring writes are
        // float stores, which the compiler must assume could reach any float or vector in
        // an object whose address is known elsewhere, so on this object it would store and
        // reload the loop's state every sample; the copy's state stays in registers.
        TapeLoop loop (*this);
        for (int i = 0; i < numSamples; ++i)
            loop.template processSample<Count> (inL, inR, outL, outR, i);
        keepStateOf (loop);
    }

    // What the samples leave behind that finish() and the read-outs use.
    void keepStateOf (const TapeLoop& ran) noexcept
    {
        w = ran.w;
        phase = ran.phase;
        offset = ran.offset;
        lfoL = ran.lfoL;
        lfoR = ran.lfoR;
        hp = ran.hp;
        lp = ran.lp;
        hpC = ran.hpC;
        lpC = ran.lpC;
        meters = ran.meters;
    }

    // One sample in, one out, with Count heads sounding.
    template <int Count>
    forcedinline void processSample (const float* inL, const float* inR, float* outL, float* outR, int i) noexcept
    {
        if (! Steady)
            takeGains();
        advanceLfo();

        V heard[2];
        readHeads<Count> (heard);
        const V sums = panAndMix<Count> (heard);

        const V feedback = sums.upperPair(); // feedback left, right in lanes 0 and 1
        const V fed = feedback * g;
        writeRings (feedbackPath (V::set (inL[i], inR[i], 0.0f, 0.0f) + fed));
        output (sums, feedback, fed, outL, outR, i);
    }

    // Lists the heads that are heard or feed back, with their mix at the targets (which
    // hold all block when Steady). A silent head is not read, but its glide runs on.
    void takeHeads (int numSamples) noexcept
    {
        for (int k = 0; k < numHeads; ++k)
        {
            auto& t = d.heads[(size_t) k];
            const bool mixGlides = t.smoothedOutputPan.isSmoothing() || t.smoothedFeedbackPan.isSmoothing()
                                || t.smoothedOutputLevel.isSmoothing() || t.smoothedFeedbackLevel.isSmoothing();
            const float outLevel = t.smoothedOutputLevel.getTargetValue();
            const float fbLevel = t.smoothedFeedbackLevel.getTargetValue();
            if (mixGlides || outLevel != 0.0f || fbLevel != 0.0f)
            {
                auto& h = hs.head[count++];
                h.tape = &t;
                h.index = k;
                h.mixGlides = mixGlides;
                h.setMix (d.keptOutputPans[(size_t) k].of (t.smoothedOutputPan.getTargetValue()),
                          d.keptFeedbackPans[(size_t) k].of (t.smoothedFeedbackPan.getTargetValue()), outLevel, fbLevel);
                delaysGlide = delaysGlide || t.smoothedDelay.isSmoothing();
            }
            else if (t.smoothedDelay.isSmoothing())
            {
                for (int i = 0; i < numSamples; ++i)
                    t.smoothedDelay.getNextValue();
            }
        }

        // An empty lane reads 4 samples back, which is always there, and is never used.
        float delay[4] { 4.0f, 4.0f, 4.0f, 4.0f };
        for (int a = 0; a < count; ++a)
            delay[a] = hs.head[a].tape->smoothedDelay.getTargetValue();
        setDelays (delay);

        // Heads that neither move with the LFO nor glide read at one position all block.
        fixedReads = ! modulated && ! delaysGlide;
        if (fixedReads)
            for (int j = 0; j < 2; ++j)
                hs.fraction[j] = V::splitReadPosition (hs.delays[j], maxPos, hs.whole[j]);
    }

    forcedinline void setDelays (const float* delay) noexcept
    {
        hs.delays[0] = V::set (delay[0], delay[0], delay[1], delay[1]);
        hs.delays[1] = V::set (delay[2], delay[2], delay[3], delay[3]);
    }

    // The block's gains, or (not Steady) their next values.
    forcedinline void takeGains() noexcept
    {
        if (Steady)
        {
            g = V::fill (d.globalFeedback.getTargetValue());
            driveIn = V::fill (d.driveInputGain.getTargetValue());
            driveComp = V::fill (d.driveCompensationGain.getTargetValue());
            driveOut = V::fill (d.driveOutputGain.getTargetValue());
            wet = V::fill (d.wetLevel.getTargetValue());
            return;
        }
        offset = d.lfoStereoOffset.getNextValue();
        rate = d.lfoRate.getNextValue();
        depthMs = d.lfoDepthMs.getNextValue();
        depthSamples = (double) depthMs * d.samplesPerMs;
        g = V::fill (d.globalFeedback.getNextValue());
        driveIn = V::fill (d.driveInputGain.getNextValue());
        driveComp = V::fill (d.driveCompensationGain.getNextValue());
        driveOut = V::fill (d.driveOutputGain.getNextValue());
        wet = V::fill (d.wetLevel.getNextValue());
    }

    // The LFO's next step, and the offset in samples it moves the left and right reads by.
    forcedinline void advanceLfo() noexcept
    {
        phase += rate * d.lfoInverseSampleRate;
        if (phase > 1000000.0)
            phase -= 1000000.0;
        if (! modulated)
            return;
        lfoL = waveformAt (shape, phase);
        lfoR = waveformAt (shape, phase + (double) offset);
        const float offL = (float) ((double) lfoL * depthSamples);
        const float offR = (float) ((double) lfoR * depthSamples);
        // (left, right, left, right) by copying the pair: set from four values the compiler
        // makes four products of two and passes half of them through memory.
        const V pair = V::set (offL, offR, 0.0f, 0.0f);
        offsets = V::lowPairs (pair, pair);
    }

    // Read the heads: each at its delay (moved by the LFO when modulated) from both rings,
    // by Catmull-Rom; heard[j] holds heads 2j and 2j + 1 as (left, right, left, right).
    template <int Count>
    forcedinline void readHeads (V* heard) noexcept
    {
        if (delaysGlide)
        {
            float delay[4] { 4.0f, 4.0f, 4.0f, 4.0f };
            for (int a = 0; a < Count; ++a)
                delay[a] = hs.head[a].tape->smoothedDelay.getNextValue();
            setDelays (delay);
        }
        for (int j = 0; 2 * j < Count; ++j)
        {
            // The read positions in whole samples (n) and fractions, kept in this step's
            // locals: read back from the head set's memory they would wait on its store.
            alignas (16) int n[4];
            V fraction;
            if (fixedReads)
            {
                std::memcpy (n, hs.whole[j], sizeof n);
                fraction = hs.fraction[j];
            }
            else
            {
                fraction = V::splitReadPosition (modulated ? hs.delays[j] + offsets : hs.delays[j], maxPos, n);
            }

            // Each lane's four points lie side by side (the guard copies make it so where the
            // ring wraps): one load a lane, the points 3, 2, 1, 0 samples before position n,
            // then a transpose gathers like points: q0 the farthest of every lane ... q3
            // the nearest.
            const int back = w - 2;
            V q0 = V::load (ringL + ((back - n[0]) & mask));
            V q1 = V::load (ringR + ((back - n[1]) & mask));
            V q2, q3;
            if (2 * j + 1 < Count)
            {
                q2 = V::load (ringL + ((back - n[2]) & mask));
                q3 = V::load (ringR + ((back - n[3]) & mask));
                V::transpose (q0, q1, q2, q3);
            }
            else
            {
                V::transposePair (q0, q1, q2, q3); // one head: lanes 2 and 3 go unused
            }
            heard[j] = catmullRomLanes (q3, q2, q1, q0, fraction);
        }
    }

    // Pan and mix: each head's left and right read, panned and levelled, added up from 0
    // in head order into (output left, output right, feedback left, feedback right).
    // Keeps each head's peaks: max (peak, max (|left|, |right|)) of its output and of its
    // feedback, as std::max takes them (a NaN is passed over). A pair's peaks lie as
    // (output, feedback) of head 2j, then of 2j + 1; a lone last head's as (output, -,
    // feedback, -), which needs one shuffle fewer.
    template <int Count>
    forcedinline V panAndMix (const V* heard) noexcept
    {
        V sums = V::fill (0.0f);
        for (int j = 0; 2 * j < Count; ++j)
        {
            const V first =
                mixHead (hs.head[2 * j], heard[j].template broadcast<0>(), heard[j].template broadcast<1>(), sums)
                    .magnitude();
            if (2 * j + 1 < Count)
            {
                const V second = mixHead (hs.head[2 * j + 1], heard[j].template broadcast<2>(),
                                          heard[j].template broadcast<3>(), sums)
                                     .magnitude();
                const V left = V::evenLanes (first, second), right = V::oddLanes (first, second);
                hs.peaks[j] = V::maxOf (V::maxOf (right, left), hs.peaks[j]);
            }
            else
            {
                hs.peaks[j] = V::maxOf (V::maxOf (first.swapNeighbours(), first), hs.peaks[j]);
            }
        }
        return sums;
    }

    // One head's (output left, output right, feedback left, feedback right), added to sums.
    forcedinline V mixHead (Head& h, V left, V right, V& sums) noexcept
    {
        if (! Steady && h.mixGlides)
        {
            auto& t = *h.tape;
            const PanGains out = panGains (t.smoothedOutputPan.getNextValue());
            const PanGains fb = panGains (t.smoothedFeedbackPan.getNextValue());
            const float outLevel = t.smoothedOutputLevel.getNextValue();
            h.setMix (out, fb, outLevel, t.smoothedFeedbackLevel.getNextValue());
        }
        const V o = h.level * (h.fromLeft * left + h.fromRight * right);
        sums = sums + o;
        return o;
    }

    // The feedback path of both sides (lanes 0 and 1) from x = input + feedback: high-pass,
    // drive into the soft clipper, low-pass. Returns the low-pass output.
    forcedinline V feedbackPath (V x) noexcept
    {
        if (! Steady && (d.lowpassCutoff.isSmoothing() || d.highpassCutoff.isSmoothing()))
        {
            const float lpHz =
                d.lowpassCutoff.isSmoothing() ? d.lowpassCutoff.getNextValue() : d.lowpassCutoff.getTargetValue();
            const float hpHz =
                d.highpassCutoff.isSmoothing() ? d.highpassCutoff.getNextValue() : d.highpassCutoff.getTargetValue();
            lpC = onePoleCoefficient (lpHz, d.toneInverseSampleRate);
            hpC = onePoleCoefficient (hpHz, d.toneInverseSampleRate);
        }
        const V h = x - hp;
        hp = hp + h * V::fill (hpC);
        const V y = driveComp * softClipLanes (h * driveIn);
        lp = lp + (y - lp) * V::fill (lpC);
        return lp;
    }

    // Write the rings: lane 0 into the left one, lane 1 into the right, then step on.
    forcedinline void writeRings (V written) noexcept
    {
        writeRing (ringL, mask, w, written.template lane<0>());
        writeRing (ringR, mask, w, written.template lane<1>());
        w = (w + 1) & mask;
    }

    // The output sums through the drive's output gain and the wet level, clipped to -1..1;
    // the block peaks of the echo before and after the wet level and of the feedback before
    // and after the global gain.
    forcedinline void output (V sums, V feedback, V fed, float* outL, float* outR, int i) noexcept
    {
        const V pre = sums * driveOut;
        const V post = pre * wet;
        const V clipped = V::minOf (V::fill (1.0f), V::maxOf (V::fill (-1.0f), post)); // std::clamp: NaN stays
        outL[i] = clipped.template lane<0>();
        if (outR != nullptr)
            outR[i] = clipped.template lane<1>();

        const V u = V::interleaveLow (pre, post);        // pre L, post L, pre R, post R
        const V v = V::interleaveLow (feedback, fed);    // feedback L, fed L, feedback R, fed R
        const V left = V::lowPairs (u, v).magnitude();   // pre, post, feedback, fed: left
        const V right = V::highPairs (u, v).magnitude(); // ... right
        meters = V::maxOf (V::maxOf (right, left), meters);
    }

    TarvosaDelay& d;
    HeadSet& hs;
    const int shape;
    const int mask;
    const V maxPos;
    float* const ringL;
    float* const ringR;
    int w;
    double phase;
    float offset;
    double rate;
    float depthMs;
    const bool modulated;
    double depthSamples; // the LFO's depth in samples
    float lfoL = 0.0f, lfoR = 0.0f;
    V offsets = V::fill (0.0f);

    int count = 0;
    bool delaysGlide = false; // a sounding head's delay glides: take them every sample
    bool fixedReads = false;  // ... nor is one modulated: one read position all block

    V g {}, driveIn {}, driveComp {}, driveOut {}, wet {};
    V hp {}, lp {};
    float hpC = 0.0f, lpC = 0.0f;
    V meters = V::fill (0.0f);
};

void TarvosaDelay::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    DspUtils::ScopedNoDenormals noDenormals;

    applyGlideRequest();
    applyPendingSettings();
    applySafeLimit();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0 || bufferMask == 0)
    {
        for (auto* m : { &echoLevelPreFader, &echoLevelPostFader, &feedbackLevelPreFader, &feedbackLevelPostFader })
            DspUtils::updateMeterEnvelope (0.0f, *m);
        for (size_t k = 0; k < (size_t) numHeads; ++k)
        {
            DspUtils::updateMeterEnvelope (0.0f, headOutputLevels[k]);
            DspUtils::updateMeterEnvelope (0.0f, headFeedbackLevels[k]);
        }
        lfoValueL.set (0.0f);
        lfoValueR.set (0.0f);
        return;
    }

    float* outL = buffer.getWritePointer (0);
    float* outR = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const float* inL = outL;
    const float* inR = numChannels > 1 ? outR : outL;

    bool steady =
        ! (lfoRate.isSmoothing() || lfoDepthMs.isSmoothing() || lfoStereoOffset.isSmoothing() || wetLevel.isSmoothing()
           || globalFeedback.isSmoothing() || lowpassCutoff.isSmoothing() || highpassCutoff.isSmoothing()
           || driveInputGain.isSmoothing() || driveCompensationGain.isSmoothing() || driveOutputGain.isSmoothing());
    for (auto& h : heads)
        steady = steady
              && ! (h.smoothedOutputPan.isSmoothing() || h.smoothedFeedbackPan.isSmoothing()
                    || h.smoothedOutputLevel.isSmoothing() || h.smoothedFeedbackLevel.isSmoothing());

    if (scalarLanes)
        steady ? processSamples<FourLanesScalar, true> (inL, inR, outL, outR, numSamples)
               : processSamples<FourLanesScalar, false> (inL, inR, outL, outR, numSamples);
    else
        steady ? processSamples<FourLanes, true> (inL, inR, outL, outR, numSamples)
               : processSamples<FourLanes, false> (inL, inR, outL, outR, numSamples);

    // A non-finite sample poisons the loop for good: start clean for the next block.
    if (! std::isfinite (lowpassStateL + lowpassStateR + highpassStateL + highpassStateR))
        clearLoopState();
}

template <typename V, bool Steady>
void TarvosaDelay::processSamples (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    typename TapeLoop<V, Steady>::HeadSet headSet;
    TapeLoop<V, Steady> loop (*this, headSet, numSamples);
    loop.run (inL, inR, outL, outR, numSamples);
    loop.finish();

    // An LFO that moves nothing is only needed for the display: its value at the last
    // sample.
    float lfoL = loop.lfoLeft(), lfoR = loop.lfoRight();
    if (! loop.isModulated())
    {
        lfoL = lfoWaveform (loop.waveform(), lfoPhase);
        lfoR = lfoWaveform (loop.waveform(), lfoPhase + (double) loop.stereoOffset());
    }
    lfoValueL.value.store ((lfoL + 1.0f) * 0.5f, std::memory_order_relaxed); // display only: no order needed
    lfoValueR.value.store ((lfoR + 1.0f) * 0.5f, std::memory_order_relaxed);
    DspUtils::updateMeterEnvelope (loop.meter (0), echoLevelPreFader);
    DspUtils::updateMeterEnvelope (loop.meter (1), echoLevelPostFader);
    DspUtils::updateMeterEnvelope (loop.meter (2), feedbackLevelPreFader);
    DspUtils::updateMeterEnvelope (loop.meter (3), feedbackLevelPostFader);

    const float driveOutNow = driveOutputGain.getCurrentValue();
    float outputPeaks[numHeads], feedbackPeaks[numHeads];
    loop.headPeaks (outputPeaks, feedbackPeaks);
    for (int k = 0; k < numHeads; ++k)
    {
        DspUtils::updateMeterEnvelope (std::min (1.0f, outputPeaks[k] * driveOutNow), headOutputLevels[(size_t) k]);
        DspUtils::updateMeterEnvelope (feedbackPeaks[k], headFeedbackLevels[(size_t) k]);
    }
}
