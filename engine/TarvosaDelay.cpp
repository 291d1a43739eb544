#include "TarvosaDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTRELLE_TAPE_SSE2 1
#endif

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

/** Four-point Catmull-Rom read, n samples back plus the fraction t towards n + 1. */
inline float catmullRom (const float* ring, int mask, int start, float t) noexcept
{
    const float p0 = ring[(start + 1) & mask];
    const float p1 = ring[start & mask];
    const float p2 = ring[(start - 1) & mask];
    const float p3 = ring[(start - 2) & mask];
    return p1 + t * (p2 - p0) * 0.5f + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
         + t * t * t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0));
}

/** Splits a read position into whole samples and fraction, clamped to 4 .. maxPos. */
inline void splitPosition (float pos, float maxPos, int& n, float& t) noexcept
{
    if (! (pos >= 4.0f))
    {
        n = 4;
        t = 0.0f;
    } // also catches NaN
    else if (pos > maxPos)
    {
        n = (int) maxPos;
        t = 0.0f;
    }
    else
    {
        n = (int) pos;
        t = pos - (float) n;
    }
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

void TarvosaDelay::setGlobalFeedbackPercent (float percent) noexcept
{
    globalFeedbackRequest.request ((float) ((double) percent * 0.01));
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
        globalFeedback.setTargetValue (threshold);
        if (onSafeFeedbackClamp)
            onSafeFeedbackClamp (threshold);
    }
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
// One head's settings for a block: its pans and levels (taken once when nothing glides)
// and its block peaks.
struct HeadBlock
{
    TapeHead* head;
    bool mixGliding;
    TarvosaDelay::PanGains out, fb;
    float outLevel, fbLevel;
    float outPeak, fbPeak;
    bool fixedRead; // unmodulated and not gliding: the same read position all block
    int whole;      // ... whose whole samples
    float fraction; // ... and fraction
};

// The four sums one sample of the heads adds up.
struct HeadSums
{
    float outL = 0.0f, outR = 0.0f, fbL = 0.0f, fbR = 0.0f;
};

// Fills the block settings of every head and lists the heads that are heard or feed
// back; returns how many. A silent head is not read, but its glide runs on.
template <size_t N>
int prepareHeadBlocks (std::array<TapeHead, N>& heads, HeadBlock* hb, int* active, int numSamples) noexcept
{
    int numActive = 0;
    for (size_t k = 0; k < N; ++k)
    {
        auto& h = heads[k];
        auto& b = hb[k];
        b.head = &h;
        b.mixGliding = h.smoothedOutputPan.isSmoothing() || h.smoothedFeedbackPan.isSmoothing()
                    || h.smoothedOutputLevel.isSmoothing() || h.smoothedFeedbackLevel.isSmoothing();
        b.out = TarvosaDelay::panGains (h.smoothedOutputPan.getTargetValue());
        b.fb = TarvosaDelay::panGains (h.smoothedFeedbackPan.getTargetValue());
        b.outLevel = h.smoothedOutputLevel.getTargetValue();
        b.fbLevel = h.smoothedFeedbackLevel.getTargetValue();
        b.outPeak = b.fbPeak = 0.0f;
        b.fixedRead = false;
        b.whole = 4;
        b.fraction = 0.0f;

        if (b.mixGliding || b.outLevel != 0.0f || b.fbLevel != 0.0f)
            active[numActive++] = (int) k;
        else if (h.smoothedDelay.isSmoothing())
            for (int i = 0; i < numSamples; ++i)
                h.smoothedDelay.getNextValue();
    }
    return numActive;
}

// Reads one head from both rings at its present delay, moved by the LFO when modulated.
inline void readHead (TapeHead& h, bool modulated, float lfoL, float lfoR, double depthSamples, const float* ringL,
                      const float* ringR, int mask, int writeIndex, float maxPos, float& sL, float& sR) noexcept
{
    const float d = h.smoothedDelay.getNextValue();
    if (modulated)
    {
        const float posL = d + (float) ((double) lfoL * depthSamples);
        const float posR = d + (float) ((double) lfoR * depthSamples);
        int nL, nR;
        float tL, tR;
        splitPosition (posL, maxPos, nL, tL);
        splitPosition (posR, maxPos, nR, tR);
        sL = catmullRom (ringL, mask, writeIndex - nL, tL);
        sR = catmullRom (ringR, mask, writeIndex - nR, tR);
    }
    else
    {
        int n;
        float t;
        splitPosition (d, maxPos, n, t);
        sL = catmullRom (ringL, mask, writeIndex - n, t);
        sR = catmullRom (ringR, mask, writeIndex - n, t);
    }
}

// Pans and levels one head's pair into the output and feedback sums, and keeps its peaks.
inline void mixHead (HeadBlock& b, bool glide, float sL, float sR, HeadSums& sums) noexcept
{
    if (glide)
    {
        auto& h = *b.head;
        b.out = TarvosaDelay::panGains (h.smoothedOutputPan.getNextValue());
        b.fb = TarvosaDelay::panGains (h.smoothedFeedbackPan.getNextValue());
        b.outLevel = h.smoothedOutputLevel.getNextValue();
        b.fbLevel = h.smoothedFeedbackLevel.getNextValue();
    }

    const float oL = b.outLevel * (b.out.cl * sL + b.out.cr * sR);
    const float oR = b.outLevel * (b.out.sl * sL + b.out.sr * sR);
    const float fL = b.fbLevel * (b.fb.cl * sL + b.fb.cr * sR);
    const float fR = b.fbLevel * (b.fb.sl * sL + b.fb.sr * sR);
    sums.outL += oL;
    sums.outR += oR;
    sums.fbL += fL;
    sums.fbR += fR;
    b.outPeak = std::max (b.outPeak, std::max (std::abs (oL), std::abs (oR)));
    b.fbPeak = std::max (b.fbPeak, std::max (std::abs (fL), std::abs (fR)));
}

#if VANTRELLE_TAPE_SSE2
// Up to four heads side by side, one per lane, while their pans and levels hold still.
// Each lane does readHead() and mixHead()'s arithmetic in the same order, so the sums
// and the peaks come out bit for bit as from the scalar heads.
struct HeadLanes
{
    int count = 0;
    TapeHead* heads[4] {};
    __m128 outCl, outCr, outSl, outSr, fbCl, fbCr, fbSl, fbSr, outLevel, fbLevel;
    __m128 outPeak, fbPeak;
    bool gliding = false; // a head delay glides: read the delays every sample
    __m128 delays;        // ... else they stay these all block

    HeadLanes (HeadBlock* hb, const int* active, int numActive) noexcept
    {
        alignas (16) float v[10][4] {};
        count = numActive;
        for (int a = 0; a < numActive; ++a)
        {
            const auto& b = hb[active[a]];
            heads[a] = b.head;
            const float values[10] { b.out.cl, b.out.cr, b.out.sl, b.out.sr,   b.fb.cl,
                                     b.fb.cr,  b.fb.sl,  b.fb.sr,  b.outLevel, b.fbLevel };
            for (int k = 0; k < 10; ++k)
                v[k][a] = values[k];
        }
        outCl = _mm_load_ps (v[0]);
        outCr = _mm_load_ps (v[1]);
        outSl = _mm_load_ps (v[2]);
        outSr = _mm_load_ps (v[3]);
        fbCl = _mm_load_ps (v[4]);
        fbCr = _mm_load_ps (v[5]);
        fbSl = _mm_load_ps (v[6]);
        fbSr = _mm_load_ps (v[7]);
        outLevel = _mm_load_ps (v[8]);
        fbLevel = _mm_load_ps (v[9]);
        outPeak = fbPeak = _mm_setzero_ps();

        alignas (16) float d[4] { 4.0f, 4.0f, 4.0f, 4.0f };
        for (int a = 0; a < numActive; ++a)
        {
            gliding = gliding || heads[a]->smoothedDelay.isSmoothing();
            d[a] = heads[a]->smoothedDelay.getTargetValue();
        }
        delays = _mm_load_ps (d);
    }

    void storePeaks (HeadBlock* hb, const int* active) const noexcept
    {
        alignas (16) float o[4], f[4];
        _mm_store_ps (o, outPeak);
        _mm_store_ps (f, fbPeak);
        for (int a = 0; a < count; ++a)
        {
            hb[active[a]].outPeak = o[a];
            hb[active[a]].fbPeak = f[a];
        }
    }
};

// splitPosition() on four lanes.
inline void splitLanes (__m128 pos, __m128 maxPos, __m128i wholeMax, __m128i& n, __m128& t) noexcept
{
    const __m128 valid = _mm_cmpge_ps (pos, _mm_set1_ps (4.0f)); // false for NaN
    const __m128 over = _mm_cmpgt_ps (pos, maxPos);
    const __m128 inRange = _mm_andnot_ps (over, valid);
    const __m128i whole = _mm_cvttps_epi32 (pos);
    const __m128 fraction = _mm_sub_ps (pos, _mm_cvtepi32_ps (whole));
    const __m128i clamped = _mm_or_si128 (_mm_and_si128 (_mm_castps_si128 (over), wholeMax),
                                          _mm_andnot_si128 (_mm_castps_si128 (over), _mm_set1_epi32 (4)));
    const __m128i useWhole = _mm_castps_si128 (inRange);
    n = _mm_or_si128 (_mm_and_si128 (useWhole, whole), _mm_andnot_si128 (useWhole, clamped));
    t = _mm_and_ps (inRange, fraction);
}

inline __m128 catmullRomFormula (__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 t) noexcept;

// catmullRom() on four lanes, from the four points each lane reads.
// Each lane's four points are one unbroken stretch (the guard copies make it so even
// where the ring wraps): one load per lane, then a transpose.
inline __m128 catmullRomLanes (const float* ring, int mask, const int32_t* start, int count, __m128 t) noexcept
{
    __m128 q[4] { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
    for (int a = 0; a < count; ++a)
        q[a] = _mm_loadu_ps (ring + ((start[a] - 2) & mask)); // points 3, 2, 1, 0
    _MM_TRANSPOSE4_PS (q[0], q[1], q[2], q[3]);
    return catmullRomFormula (q[3], q[2], q[1], q[0], t);
}

// The left ring read n = w - startL back and the right one w - startR back, in lanes 0
// and 1.
inline __m128 catmullRomPair (const float* ringL, const float* ringR, int mask, int startL, int startR, __m128 t) noexcept
{
    const __m128 l = _mm_loadu_ps (ringL + ((startL - 2) & mask)); // points 3, 2, 1, 0
    const __m128 r = _mm_loadu_ps (ringR + ((startR - 2) & mask));
    const __m128 far = _mm_unpacklo_ps (l, r);  // 3L 3R 2L 2R
    const __m128 near = _mm_unpackhi_ps (l, r); // 1L 1R 0L 0R
    return catmullRomFormula (_mm_movehl_ps (near, near), near, _mm_movehl_ps (far, far), far, t);
}

inline __m128 catmullRomFormula (__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 t) noexcept
{
    const __m128 tt = _mm_mul_ps (t, t);
    const __m128 a = _mm_mul_ps (_mm_mul_ps (t, _mm_sub_ps (p2, p0)), _mm_set1_ps (0.5f));
    const __m128 b = _mm_mul_ps (tt, _mm_sub_ps (_mm_add_ps (_mm_sub_ps (p0, _mm_mul_ps (_mm_set1_ps (2.5f), p1)),
                                                             _mm_mul_ps (_mm_set1_ps (2.0f), p2)),
                                                 _mm_mul_ps (_mm_set1_ps (0.5f), p3)));
    const __m128 c = _mm_mul_ps (_mm_mul_ps (tt, t), _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (p1, p2)),
                                                                 _mm_mul_ps (_mm_set1_ps (0.5f), _mm_sub_ps (p3, p0))));
    return _mm_add_ps (_mm_add_ps (_mm_add_ps (p1, a), b), c);
}

// One sample of every head in `lanes`: read at the present delays (moved by offL / offR
// when modulated), pan, level, sums in head order and peaks.
// Returns the output left, right and feedback left, right sums in lanes 0 to 3.
inline __m128 runHeadLanes (HeadLanes& lanes, bool modulated, float offL, float offR, const float* ringL,
                            const float* ringR, int mask, int writeIndex, __m128 maxPos, __m128i wholeMax) noexcept
{
    if (lanes.gliding)
    {
        alignas (16) float d[4] { 4.0f, 4.0f, 4.0f, 4.0f };
        for (int a = 0; a < lanes.count; ++a)
            d[a] = lanes.heads[a]->smoothedDelay.getNextValue();
        lanes.delays = _mm_load_ps (d);
    }
    const __m128 delays = lanes.delays;
    const __m128i w = _mm_set1_epi32 (writeIndex);

    __m128 sL, sR;
    alignas (16) int32_t start[4];
    if (modulated)
    {
        __m128i n;
        __m128 t;
        splitLanes (_mm_add_ps (delays, _mm_set1_ps (offL)), maxPos, wholeMax, n, t);
        _mm_store_si128 (reinterpret_cast<__m128i*> (start), _mm_sub_epi32 (w, n));
        sL = catmullRomLanes (ringL, mask, start, lanes.count, t);
        splitLanes (_mm_add_ps (delays, _mm_set1_ps (offR)), maxPos, wholeMax, n, t);
        _mm_store_si128 (reinterpret_cast<__m128i*> (start), _mm_sub_epi32 (w, n));
        sR = catmullRomLanes (ringR, mask, start, lanes.count, t);
    }
    else
    {
        __m128i n;
        __m128 t;
        splitLanes (delays, maxPos, wholeMax, n, t);
        _mm_store_si128 (reinterpret_cast<__m128i*> (start), _mm_sub_epi32 (w, n));
        sL = catmullRomLanes (ringL, mask, start, lanes.count, t);
        sR = catmullRomLanes (ringR, mask, start, lanes.count, t);
    }

    const __m128 oL =
        _mm_mul_ps (lanes.outLevel, _mm_add_ps (_mm_mul_ps (lanes.outCl, sL), _mm_mul_ps (lanes.outCr, sR)));
    const __m128 oR =
        _mm_mul_ps (lanes.outLevel, _mm_add_ps (_mm_mul_ps (lanes.outSl, sL), _mm_mul_ps (lanes.outSr, sR)));
    const __m128 fL = _mm_mul_ps (lanes.fbLevel, _mm_add_ps (_mm_mul_ps (lanes.fbCl, sL), _mm_mul_ps (lanes.fbCr, sR)));
    const __m128 fR = _mm_mul_ps (lanes.fbLevel, _mm_add_ps (_mm_mul_ps (lanes.fbSl, sL), _mm_mul_ps (lanes.fbSr, sR)));

    // std::max (peak, std::max (|l|, |r|)): a NaN on the left of either max wins there,
    // on the right it is passed over; maxps returns its second operand on a NaN.
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    lanes.outPeak = _mm_max_ps (_mm_max_ps (_mm_and_ps (oR, magnitude), _mm_and_ps (oL, magnitude)), lanes.outPeak);
    lanes.fbPeak = _mm_max_ps (_mm_max_ps (_mm_and_ps (fR, magnitude), _mm_and_ps (fL, magnitude)), lanes.fbPeak);

    // Transposed, each vector holds one head's four values: added from 0 in head order,
    // as the scalar sums are. The unused lanes add +0, which changes nothing (a sum
    // started at +0 is never -0).
    __m128 t0 = oL, t1 = oR, t2 = fL, t3 = fR;
    _MM_TRANSPOSE4_PS (t0, t1, t2, t3);
    return _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_setzero_ps(), t0), t1), t2), t3);
}

// softClip() on four lanes.
inline __m128 softClipLanes (__m128 v) noexcept
{
    const __m128 above = _mm_cmpgt_ps (v, _mm_set1_ps (3.0f));
    const __m128 below = _mm_cmplt_ps (v, _mm_set1_ps (-3.0f));
    const __m128 v2 = _mm_mul_ps (v, v);
    const __m128 curve = _mm_div_ps (_mm_mul_ps (v, _mm_add_ps (_mm_set1_ps (27.0f), v2)),
                                     _mm_add_ps (_mm_set1_ps (27.0f), _mm_mul_ps (_mm_set1_ps (9.0f), v2)));
    const __m128 lower = _mm_or_ps (_mm_and_ps (below, _mm_set1_ps (-1.0f)), _mm_andnot_ps (below, curve));
    return _mm_or_ps (_mm_and_ps (above, _mm_set1_ps (1.0f)), _mm_andnot_ps (above, lower));
}

// |v| on four lanes (the sign bit cleared, as std::abs does).
inline __m128 magnitudeLanes (__m128 v) noexcept
{
    return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}
#endif

// The feedback path of one side: high-pass, drive into the soft clipper, low-pass. Returns
// the low-pass state, which is written back into the ring.
inline float feedbackPath (float x, float& hp, float& lp, float hpC, float lpC, float driveIn, float driveComp) noexcept
{
    const float h = x - hp;
    hp += h * hpC;
    const float y = driveComp * TarvosaDelay::softClip (h * driveIn);
    lp += (y - lp) * lpC;
    return lp;
}
} // namespace

void TarvosaDelay::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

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

    if (steady)
        processSamples<true> (inL, inR, outL, outR, numSamples);
    else
        processSamples<false> (inL, inR, outL, outR, numSamples);

    // A non-finite sample poisons the loop for good: start clean for the next block.
    if (! std::isfinite (lowpassStateL + lowpassStateR + highpassStateL + highpassStateR))
        clearLoopState();
}

template <bool Steady>
void TarvosaDelay::processSamples (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    HeadBlock blocks[numHeads];
    int active[numHeads];
    const int numActive = prepareHeadBlocks (heads, blocks, active, numSamples);

    // The loop works on a copy no other code sees, so the ring writes cannot alias it.
    HeadBlock hb[numHeads];
    std::copy (std::begin (blocks), std::end (blocks), std::begin (hb));

    const int shape = lfoShape.get();
    const double inverseRate = lfoInverseSampleRate;
    const double perMs = samplesPerMs;
    const float maxPos = maxReadPosition;
    const int mask = bufferMask;
    float* const ringL = bufferL.data();
    float* const ringR = bufferR.data();
    int w = writeIndex;
    double phase = lfoPhase;

    // Block constants (used when nothing glides).
    const float offsetC = lfoStereoOffset.getTargetValue();
    const double rateC = lfoRate.getTargetValue();
    const float depthC = lfoDepthMs.getTargetValue();
    const float feedbackC = globalFeedback.getTargetValue();
    const float driveInC = driveInputGain.getTargetValue();
    const float driveCompC = driveCompensationGain.getTargetValue();
    const float driveOutC = driveOutputGain.getTargetValue();
    const float wetC = wetLevel.getTargetValue();
    const bool modulated = ! Steady || depthC != 0.0f;

    // A head that neither moves with the LFO nor glides reads at one position all block.
    if (! modulated)
        for (int a = 0; a < numActive; ++a)
            if (auto& b = hb[active[a]]; ! b.head->smoothedDelay.isSmoothing())
            {
                b.fixedRead = true;
                splitPosition (b.head->smoothedDelay.getTargetValue(), maxReadPosition, b.whole, b.fraction);
            }

    float lpL = lowpassStateL, lpR = lowpassStateR, hpL = highpassStateL, hpR = highpassStateR;
    float lpC = lowpassCoefficient, hpC = highpassCoefficient;

    float echoPre = 0.0f, echoPost = 0.0f, fbPre = 0.0f, fbPost = 0.0f;
    float lfoL = 0.0f, lfoR = 0.0f;

#if VANTRELLE_TAPE_SSE2
    // While nothing but the head delays glides, the two channels run side by side in
    // SSE2 lanes (two or more heads also side by side), each lane doing the scalar loop's
    // arithmetic in the same order: the output is the same bit for bit.
    if (Steady && vectorHeads)
    {
        HeadLanes lanes (hb, active, numActive);
        const __m128 maxPosLanes = _mm_set1_ps (maxPos);
        const __m128i wholeMaxLanes = _mm_set1_epi32 ((int) maxPos);

        HeadBlock* const single = numActive == 1 ? &hb[active[0]] : nullptr;
        __m128 level4 = _mm_setzero_ps(), c4 = level4, d4 = level4;
        if (single != nullptr)
        {
            level4 = _mm_setr_ps (single->outLevel, single->outLevel, single->fbLevel, single->fbLevel);
            c4 = _mm_setr_ps (single->out.cl, single->out.sl, single->fb.cl, single->fb.sl);
            d4 = _mm_setr_ps (single->out.cr, single->out.sr, single->fb.cr, single->fb.sr);
        }

        const __m128 zero = _mm_setzero_ps();
        const __m128 g = _mm_set1_ps (feedbackC), driveIn = _mm_set1_ps (driveInC), driveComp = _mm_set1_ps (driveCompC);
        const __m128 driveOut = _mm_set1_ps (driveOutC), wet = _mm_set1_ps (wetC);
        const __m128 hpCoefficient = _mm_set1_ps (hpC), lpCoefficient = _mm_set1_ps (lpC);
        const __m128 lowest = _mm_set1_ps (-1.0f), highest = _mm_set1_ps (1.0f);
        __m128 hp = _mm_setr_ps (hpL, hpR, 0.0f, 0.0f), lp = _mm_setr_ps (lpL, lpR, 0.0f, 0.0f);
        __m128 peaks = zero;       // echo pre, echo post, feedback pre, feedback post
        __m128 singlePeaks = zero; // the single head's output (lane 0) and feedback (lane 2)

        for (int i = 0; i < numSamples; ++i)
        {
            phase += rateC * inverseRate;
            if (phase > 1000000.0)
                phase -= 1000000.0;
            if (modulated)
            {
                lfoL = waveformAt (shape, phase);
                lfoR = waveformAt (shape, phase + (double) offsetC);
            }
            const double depthSamples = (double) depthC * perMs;
            const float offL = (float) ((double) lfoL * depthSamples);
            const float offR = (float) ((double) lfoR * depthSamples);

            // Heads: output left, right, feedback left, right
            __m128 sums = zero;
            if (single != nullptr)
            {
                int nL, nR;
                float tL, tR;
                if (single->fixedRead)
                {
                    nL = nR = single->whole;
                    tL = tR = single->fraction;
                }
                else
                {
                    const float d = single->head->smoothedDelay.getNextValue();
                    if (modulated)
                    {
                        splitPosition (d + offL, maxPos, nL, tL);
                        splitPosition (d + offR, maxPos, nR, tR);
                    }
                    else
                    {
                        splitPosition (d, maxPos, nL, tL);
                        nR = nL;
                        tR = tL;
                    }
                }
                const __m128 s = catmullRomPair (ringL, ringR, mask, w - nL, w - nR, _mm_setr_ps (tL, tR, 0.0f, 0.0f));
                const __m128 sL = _mm_shuffle_ps (s, s, _MM_SHUFFLE (0, 0, 0, 0));
                const __m128 sR = _mm_shuffle_ps (s, s, _MM_SHUFFLE (1, 1, 1, 1));
                const __m128 o = _mm_mul_ps (level4, _mm_add_ps (_mm_mul_ps (c4, sL), _mm_mul_ps (d4, sR)));
                sums = _mm_add_ps (zero, o);
                const __m128 m = magnitudeLanes (o);
                singlePeaks = _mm_max_ps (_mm_max_ps (_mm_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1)), m), singlePeaks);
            }
            else if (numActive > 1)
            {
                sums = runHeadLanes (lanes, modulated, offL, offR, ringL, ringR, mask, w, maxPosLanes, wholeMaxLanes);
            }

            // Feedback path, left and right in lanes 0 and 1
            const __m128 feedback = _mm_movehl_ps (sums, sums);
            const __m128 fed = _mm_mul_ps (feedback, g);
            const __m128 x = _mm_add_ps (_mm_unpacklo_ps (_mm_load_ss (inL + i), _mm_load_ss (inR + i)), fed);
            const __m128 h = _mm_sub_ps (x, hp);
            hp = _mm_add_ps (hp, _mm_mul_ps (h, hpCoefficient));
            const __m128 y = _mm_mul_ps (driveComp, softClipLanes (_mm_mul_ps (h, driveIn)));
            lp = _mm_add_ps (lp, _mm_mul_ps (_mm_sub_ps (y, lp), lpCoefficient));
            alignas (16) float written[4];
            _mm_store_ps (written, lp);
            writeRing (ringL, mask, w, written[0]);
            writeRing (ringR, mask, w, written[1]);
            w = (w + 1) & mask;

            // Output
            const __m128 pre = _mm_mul_ps (sums, driveOut);
            const __m128 post = _mm_mul_ps (pre, wet);
            const __m128 clipped = _mm_min_ps (highest, _mm_max_ps (lowest, post)); // std::clamp, NaN passed
            _mm_store_ss (outL + i, clipped);
            if (outR != nullptr)
                _mm_store_ss (outR + i, _mm_shuffle_ps (clipped, clipped, _MM_SHUFFLE (1, 1, 1, 1)));

            // Peaks: std::max (peak, std::max (|left|, |right|)) for all four at once
            const __m128 u = _mm_unpacklo_ps (pre, post);
            const __m128 v = _mm_unpacklo_ps (feedback, fed);
            const __m128 left = magnitudeLanes (_mm_movelh_ps (u, v));
            const __m128 right = magnitudeLanes (_mm_movehl_ps (v, u));
            peaks = _mm_max_ps (_mm_max_ps (right, left), peaks);
        }

        alignas (16) float state[2][4], peak[2][4];
        _mm_store_ps (state[0], hp);
        _mm_store_ps (state[1], lp);
        hpL = state[0][0];
        hpR = state[0][1];
        lpL = state[1][0];
        lpR = state[1][1];
        _mm_store_ps (peak[0], peaks);
        _mm_store_ps (peak[1], singlePeaks);
        echoPre = peak[0][0];
        echoPost = peak[0][1];
        fbPre = peak[0][2];
        fbPost = peak[0][3];
        if (single != nullptr)
        {
            single->outPeak = peak[1][0];
            single->fbPeak = peak[1][2];
        }
        else if (numActive > 1)
        {
            lanes.storePeaks (hb, active);
        }
    }
    else
#endif
        for (int i = 0; i < numSamples; ++i)
        {
            const float xInL = inL[i];
            const float xInR = inR[i];

            // LFO
            const float offset = Steady ? offsetC : lfoStereoOffset.getNextValue();
            const double rate = Steady ? rateC : lfoRate.getNextValue();
            phase += rate * inverseRate;
            if (phase > 1000000.0)
                phase -= 1000000.0;
            if (modulated)
            {
                lfoL = waveformAt (shape, phase);
                lfoR = waveformAt (shape, phase + (double) offset);
            }
            const double depthSamples = (double) (Steady ? depthC : lfoDepthMs.getNextValue()) * perMs;

            // Heads
            HeadSums sums;
            for (int a = 0; a < numActive; ++a)
            {
                auto& b = hb[active[a]];
                float sL, sR;
                if (b.fixedRead)
                {
                    sL = catmullRom (ringL, mask, w - b.whole, b.fraction);
                    sR = catmullRom (ringR, mask, w - b.whole, b.fraction);
                }
                else
                {
                    readHead (*b.head, modulated, lfoL, lfoR, depthSamples, ringL, ringR, mask, w, maxPos, sL, sR);
                }
                mixHead (b, ! Steady && b.mixGliding, sL, sR, sums);
            }
            const float sumOutL = sums.outL, sumOutR = sums.outR, sumFbL = sums.fbL, sumFbR = sums.fbR;

            // Feedback path: input plus feedback, tone and drive, back into the rings
            const float g = Steady ? feedbackC : globalFeedback.getNextValue();
            const float xL = xInL + sumFbL * g;
            const float xR = xInR + sumFbR * g;

            if (! Steady && (lowpassCutoff.isSmoothing() || highpassCutoff.isSmoothing()))
            {
                const float lpHz =
                    lowpassCutoff.isSmoothing() ? lowpassCutoff.getNextValue() : lowpassCutoff.getTargetValue();
                const float hpHz =
                    highpassCutoff.isSmoothing() ? highpassCutoff.getNextValue() : highpassCutoff.getTargetValue();
                lpC = onePoleCoefficient (lpHz, toneInverseSampleRate);
                hpC = onePoleCoefficient (hpHz, toneInverseSampleRate);
            }

            const float driveIn = Steady ? driveInC : driveInputGain.getNextValue();
            const float driveComp = Steady ? driveCompC : driveCompensationGain.getNextValue();
            writeRing (ringL, mask, w, feedbackPath (xL, hpL, lpL, hpC, lpC, driveIn, driveComp));
            writeRing (ringR, mask, w, feedbackPath (xR, hpR, lpR, hpC, lpC, driveIn, driveComp));
            w = (w + 1) & mask;

            // Output
            const float driveOut = Steady ? driveOutC : driveOutputGain.getNextValue();
            const float wet = Steady ? wetC : wetLevel.getNextValue();
            const float preL = sumOutL * driveOut;
            const float preR = sumOutR * driveOut;
            const float postL = preL * wet;
            const float postR = preR * wet;
            outL[i] = std::clamp (postL, -1.0f, 1.0f);
            if (outR != nullptr)
                outR[i] = std::clamp (postR, -1.0f, 1.0f);

            echoPre = std::max (echoPre, std::max (std::abs (preL), std::abs (preR)));
            echoPost = std::max (echoPost, std::max (std::abs (postL), std::abs (postR)));
            fbPre = std::max (fbPre, std::max (std::abs (sumFbL), std::abs (sumFbR)));
            fbPost = std::max (fbPost, std::max (std::abs (sumFbL * g), std::abs (sumFbR * g)));
        }

    writeIndex = w;
    lfoPhase = phase;
    lowpassStateL = lpL;
    lowpassStateR = lpR;
    highpassStateL = hpL;
    highpassStateR = hpR;
    lowpassCoefficient = lpC;
    highpassCoefficient = hpC;

    // Block end. An LFO that moves nothing is only needed for the display: its value at
    // the last sample.
    if (! modulated)
    {
        lfoL = lfoWaveform (shape, phase);
        lfoR = lfoWaveform (shape, phase + (double) offsetC);
    }
    lfoValueL.set ((lfoL + 1.0f) * 0.5f);
    lfoValueR.set ((lfoR + 1.0f) * 0.5f);
    DspUtils::updateMeterEnvelope (echoPre, echoLevelPreFader);
    DspUtils::updateMeterEnvelope (echoPost, echoLevelPostFader);
    DspUtils::updateMeterEnvelope (fbPre, feedbackLevelPreFader);
    DspUtils::updateMeterEnvelope (fbPost, feedbackLevelPostFader);

    const float driveOutNow = driveOutputGain.getCurrentValue();
    for (size_t k = 0; k < (size_t) numHeads; ++k)
    {
        DspUtils::updateMeterEnvelope (std::min (1.0f, hb[k].outPeak * driveOutNow), headOutputLevels[k]);
        DspUtils::updateMeterEnvelope (hb[k].fbPeak, headFeedbackLevels[k]);
    }
}

template void TarvosaDelay::processSamples<true> (const float*, const float*, float*, float*, int) noexcept;
template void TarvosaDelay::processSamples<false> (const float*, const float*, float*, float*, int) noexcept;
