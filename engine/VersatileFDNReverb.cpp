#include "VersatileFDNReverb.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float diffuserDelaysMs[4] = { 4.3f, 6.1f, 8.7f, 11.3f };
constexpr float lineAllpassDelaysMs[4] = { 2.3f, 3.1f, 4.7f, 5.9f };
constexpr float rampSeconds = 0.05f;
} // namespace

VersatileFDNReverb::VersatileFDNReverb() = default;

float VersatileFDNReverb::lineLengthForSize (int k, float s) noexcept
{
    switch (k)
    {
        case 0: return 7.0f + 36.0f * s;
        case 1: return 11.0f + 42.0f * s;
        case 2: return 13.0f + 54.0f * s;
        default: return 19.0f + 60.0f * s;
    }
}

float VersatileFDNReverb::decayGainFor (float meanSeconds, float decaySeconds) noexcept
{
    return std::min (0.99f, std::pow (10.0f, -3.0f * meanSeconds / decaySeconds));
}

//======================================================================================
// Settings (any thread)

void VersatileFDNReverb::setMix (float percent) noexcept
{
    if (requestedMix.request (percent * 0.01f))
        markChanged();
}

void VersatileFDNReverb::setDecayTime (float seconds) noexcept
{
    if (decayTime.request (seconds))
        markChanged();
}

void VersatileFDNReverb::setDiffusion (float amount) noexcept
{
    if (diffusionAmount.request (amount))
        markChanged();
}

void VersatileFDNReverb::setSize (float size) noexcept
{
    if (! roomSize.request (size))
        return;
    const float s = roomSize.get();
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
        sum += lineLengthForSize (k, s);
    meanDelaySeconds.store (sum / 4.0f / 1000.0f);
    markChanged();
}

void VersatileFDNReverb::setLowpassCutoff (float hz) noexcept
{
    if (requestedLowpass.request (hz))
        markChanged();
}

void VersatileFDNReverb::setHighpassCutoff (float hz) noexcept
{
    if (requestedHighpass.request (hz))
        markChanged();
}

void VersatileFDNReverb::setModulationDepth (float depth) noexcept
{
    if (requestedDepth.request (depth))
        markChanged();
}

void VersatileFDNReverb::setModulationRate (float hz) noexcept
{
    if (requestedRate.request (hz))
    {
        rateRequested.store (true, std::memory_order_release);
        markChanged();
    }
}

//======================================================================================
// Audio thread

void VersatileFDNReverb::applySettingsNow() noexcept
{
    const float s = roomSize.get();
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
    {
        const float len = lineLengthForSize ((int) k, s);
        lineLengthsMs[k].setTargetValue (len);
        sum += len;
    }
    const float mean = sum / 4.0f / 1000.0f;
    meanDelaySeconds.store (mean);
    feedbackGain.setTargetValue (decayGainFor (mean, decayTime.get()));

    diffusion.setTargetValue (diffusionAmount.get());
    mix.setTargetValue (requestedMix.get());
    modulationDepth.setTargetValue (requestedDepth.get());
    lowpassCutoff.setTargetValue (std::min (requestedLowpass.get(), maxCutoff()));
    highpassCutoff.setTargetValue (std::min (requestedHighpass.get(), maxCutoff()));

    // Until a rate is asked for, the oscillators keep their own.
    const float rate = requestedRate.get();
    if (rateRequested.load (std::memory_order_acquire))
        for (size_t k = 0; k < 4; ++k)
            modulators[k].frequency.setTargetValue ((1.0f + 0.15f * (float) k) * rate);
}

void VersatileFDNReverb::applyPendingSettings() noexcept
{
    if (settingsChanged.take())
        applySettingsNow();
}

void VersatileFDNReverb::updateFiltersAndGains (float lowHz, float highHz, float gain) noexcept
{
    lowpass.setCutoff (lowHz, sampleRate);
    highpass.setCutoff (highHz, sampleRate);
    for (auto& ap : inputDiffusers)
        ap.gain = gain;
    lineAllpassGain = gain;
}

void VersatileFDNReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (! (spec.sampleRate > 0.0) || ! std::isfinite (spec.sampleRate) || (int) spec.maximumBlockSize <= 0)
        return;

    sampleRate = spec.sampleRate;
    lineCapacity = std::max (4, (int) (sampleRate * (double) 0.15f) + 2);
    const int allpassCapacity = std::max (4, (int) (sampleRate * (double) 0.1f) + 2);

    // The allpass delays are fixed: each ring holds what its delay reaches (whole + 1
    // samples back). A delay under one sample reads the oldest slot of a full-size line,
    // so only then is the full capacity kept.
    auto allpassDelay = [&] (float ms) {
        return (float) std::clamp ((double) ms * sampleRate / 1000.0, 0.0, (double) (allpassCapacity - 2));
    };
    auto ringFor = [&] (int whole) { return whole == 0 ? allpassCapacity : whole + 1; };

    delayLines.setMaximumDelayInSamples (lineCapacity);
    int lineAllpassRing = 0;
    for (size_t k = 0; k < 4; ++k)
    {
        auto& ap = inputDiffusers[k];
        const float delay = allpassDelay (diffuserDelaysMs[k]);
        ap.delayLine.setMaximumDelayInSamples (ringFor ((int) delay));
        ap.setDelay (delay);

        lineAllpassDelay[k] = allpassDelay (lineAllpassDelaysMs[k]);
        lineAllpassRing = std::max (lineAllpassRing, ringFor ((int) lineAllpassDelay[k]));
        modulators[k].prepare (sampleRate);
    }
    lineAllpassLines.setMaximumDelayInSamples (lineAllpassRing);

    for (auto* sv : { &mix, &feedbackGain, &diffusion, &modulationDepth, &lowpassCutoff, &highpassCutoff })
        sv->reset (sampleRate, (double) rampSeconds);
    for (auto& sv : lineLengthsMs)
        sv.reset (sampleRate, (double) rampSeconds);

    settingsChanged.clear();
    applySettingsNow();
    reset();
}

void VersatileFDNReverb::reset() noexcept
{
    applyPendingSettings();

    delayLines.reset();
    lineAllpassLines.reset();
    for (size_t k = 0; k < 4; ++k)
    {
        lowS1[k] = lowS2[k] = highS1[k] = highS2[k] = 0.0f;
        inputDiffusers[k].delayLine.reset();
        modulators[k].reset();
    }

    for (auto* sv : { &mix, &feedbackGain, &diffusion, &modulationDepth, &lowpassCutoff, &highpassCutoff })
        sv->setCurrentAndTargetValue (sv->getTargetValue());
    for (auto& sv : lineLengthsMs)
        sv.setCurrentAndTargetValue (sv.getTargetValue());

    updateFiltersAndGains (lowpassCutoff.getTargetValue(), highpassCutoff.getTargetValue(), diffusion.getTargetValue());
}

namespace
{
// A ring read at a fixed delay, with the ring's position in a local variable: the loop
// below keeps everything it touches per sample in locals, so no store into a ring or
// into the host's buffer makes the compiler read the reverb's members again.
struct FixedTap
{
    float* data;
    int mask;
    int index;  // next write position
    int first;  // how far back v1 is (the ring's slot count for a whole delay of 0)
    int second; // how far back v2 is
    float fraction;

    FixedTap (RingDelay& ring, RingDelay::Delay d) noexcept
        : data (ring.data()), mask (ring.getMask()), index (ring.getWriteIndex()),
          first (d.whole == 0 ? ring.getSlots() : d.whole), second (d.whole + 1), fraction (d.fraction)
    {}

    // The allpass of AllpassDelay::process with the delay line of RingDelay::read.
    float allpass (float x, float gain) noexcept
    {
        const float v1 = data[(index - first) & mask];
        const float v2 = data[(index - second) & mask];
        const float v = v1 + fraction * (v2 - v1);
        const float w = x + gain * v;
        data[index] = w;
        index = (index + 1) & mask;
        return v - gain * w;
    }

    /** The allpass over n samples in place, four at a time where the four reads lie
        behind the four writes (a delay of four samples or more) and nothing wraps; the
        same arithmetic per sample as allpass(). */
    template <typename Lanes>
    void run (float* x, int n, float gain) noexcept
    {
        const bool fourAtOnce = first >= 4 && second >= 4;
        const Lanes g = Lanes::fill (gain), f = Lanes::fill (fraction);
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const int p1 = (index - first) & mask;
            const int p2 = (index - second) & mask;
            if (fourAtOnce && p1 <= mask - 3 && p2 <= mask - 3 && index <= mask - 3)
            {
                const Lanes v1 = Lanes::load (data + p1);
                const Lanes v = v1 + f * (Lanes::load (data + p2) - v1);
                const Lanes w = Lanes::load (x + i) + g * v;
                w.store (data + index);
                index = (index + 4) & mask;
                (v - g * w).store (x + i);
            }
            else
            {
                for (int j = i; j < i + 4; ++j)
                    x[j] = allpass (x[j], gain);
            }
        }
        for (; i < n; ++i)
            x[i] = allpass (x[i], gain);
    }
};
} // namespace

template <bool Steady, typename Lanes>
float VersatileFDNReverb::processSamples (float* left, float* right, int numSamples) noexcept
{
    const double rate = sampleRate;

    // Block constants, used when nothing glides.
    const float mixC = mix.getTargetValue();
    const float gainC = feedbackGain.getTargetValue();
    const float depthC = modulationDepth.getTargetValue();
    alignas (16) float baseC[4];
    for (size_t k = 0; k < 4; ++k)
        baseC[k] = (float) ((double) (lineLengthsMs[k].getTargetValue() / 1000.0f) * rate);

    // The oscillators' phase steps, once per block while their frequencies hold.
    bool ratesSteady = true;
    for (const auto& m : modulators)
        ratesSteady = ratesSteady && ! m.frequency.isSmoothing();
    alignas (16) float incrementC[4] {};
    if (ratesSteady)
        for (size_t k = 0; k < 4; ++k)
            incrementC[k] = modulators[k].nextIncrement(); // no glide: this step every sample
    const Lanes steadyIncrement = Lanes::load (incrementC);

    // Coefficients and gains; refreshed per sample only while they glide.
    float lowG = lowpass.g, lowGR2 = lowpass.g + lowpass.R2, lowH = lowpass.h;
    float highG = highpass.g, highGR2 = highpass.g + highpass.R2, highH = highpass.h;
    float apGain = lineAllpassGain;

    FixedTap diffusers[4] = { { inputDiffusers[0].delayLine, inputDiffusers[0].delay },
                              { inputDiffusers[1].delayLine, inputDiffusers[1].delay },
                              { inputDiffusers[2].delayLine, inputDiffusers[2].delay },
                              { inputDiffusers[3].delayLine, inputDiffusers[3].delay } };

    float* const lineData = delayLines.data();
    const int lineMask = delayLines.getMask();
    const int lineSlots = delayLines.getSlots();
    int lineIndex = delayLines.getWriteIndex();

    float* const apData = lineAllpassLines.data();
    const int apMask = lineAllpassLines.getMask();
    int apIndex = lineAllpassLines.getWriteIndex();
    const int apSlots = lineAllpassLines.getSlots();
    const Lanes apDelay = Lanes::load (lineAllpassDelay);

    alignas (16) float phase[4];
    for (size_t k = 0; k < 4; ++k)
        phase[k] = modulators[k].phase;
    Lanes phases = Lanes::load (phase);

    const Lanes maxDelay = Lanes::fill ((float) (lineCapacity - 2));
    Lanes s1Low = Lanes::load (lowS1), s2Low = Lanes::load (lowS2);
    Lanes s1High = Lanes::load (highS1), s2High = Lanes::load (highS2);
    Lanes check = Lanes::fill (0.0f);
    float checkInput = 0.0f;

    // The block runs in chunks. First the chunk's modulation, then the network sample by
    // sample, then the output stage four samples at a time.
    constexpr int chunk = 32;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        float* const chunkLeft = left + start;
        float* const chunkRight = right != nullptr ? right + start : nullptr;

        alignas (16) float mod[chunk][4];
        alignas (16) float base[Steady ? 1 : chunk][4];
        for (int i = 0; i < n; ++i)
        {
            Lanes increment = steadyIncrement;
            if (! ratesSteady)
            {
                alignas (16) float gliding[4];
                for (size_t k = 0; k < 4; ++k)
                    gliding[k] = modulators[k].nextIncrement();
                increment = Lanes::load (gliding);
            }
            // The four modulators stepped as SineModulator describes, with the sine within 2e-7
            // (the phase steps are far below 2 pi: one wrap at most).
            fastmath::sinLanes (phases - Lanes::fill (juce::MathConstants<float>::pi)).store (mod[i]);
            phases = fastmath::wrapOnce (phases + increment, juce::MathConstants<float>::twoPi);
            if constexpr (! Steady)
                for (size_t k = 0; k < 4; ++k)
                    base[i][k] = (float) ((double) (lineLengthsMs[k].getNextValue() / 1000.0f) * rate);
        }

        // The input diffusion depends on the input alone: while the allpass gain holds it
        // runs ahead for the chunk, one diffuser after the other.
        alignas (16) float diffused[Steady ? chunk : 1];
        if constexpr (Steady)
        {
            for (int i = 0; i < n; ++i)
                diffused[i] = (chunkLeft[i] + (chunkRight != nullptr ? chunkRight[i] : chunkLeft[i])) * 0.5f;
            for (auto& tap : diffusers)
                tap.run<Lanes> (diffused, n, apGain);
        }

        // The output stage's inputs: (o1 - o2) and (o3 - o4) scaled, and the mix.
        // (The output stage reads them four at a time: only a last part-filled four
        // needs clearing beyond n.)
        alignas (16) float wetIn[2][chunk];
        for (int i = n; i < ((n + 3) & ~3); ++i)
            wetIn[0][i] = wetIn[1][i] = 0.0f;
        alignas (16) float mixes[Steady ? 1 : chunk];

        for (int i = 0; i < n; ++i)
        {
            const float inL = chunkLeft[i];
            const float inR = chunkRight != nullptr ? chunkRight[i] : inL;

            float g = gainC, mu = depthC;
            if constexpr (! Steady)
            {
                const bool filtersMove =
                    lowpassCutoff.isSmoothing() || highpassCutoff.isSmoothing() || diffusion.isSmoothing();
                mixes[i] = mix.getNextValue();
                g = feedbackGain.getNextValue();
                const float d = diffusion.getNextValue();
                mu = modulationDepth.getNextValue();
                const float lowHz = lowpassCutoff.getNextValue();
                const float highHz = highpassCutoff.getNextValue();
                if (filtersMove)
                {
                    updateFiltersAndGains (lowHz, highHz, d);
                    lowG = lowpass.g, lowGR2 = lowpass.g + lowpass.R2, lowH = lowpass.h;
                    highG = highpass.g, highGR2 = highpass.g + highpass.R2, highH = highpass.h;
                    apGain = lineAllpassGain;
                }
            }

            // Input diffusion
            float e;
            if constexpr (Steady)
            {
                e = diffused[i];
            }
            else
            {
                e = (inL + inR) * 0.5f;
                for (auto& tap : diffusers)
                    e = tap.allpass (e, apGain);
            }

            // Line reads at the modulated delays
            const Lanes lineBase = Steady ? Lanes::load (baseC) : Lanes::load (base[Steady ? 0 : i]);
            const Lanes delay =
                Lanes::clampDelay (Lanes::load (mod[i]) * Lanes::fill (mu) * Lanes::fill (20.0f) + lineBase, maxDelay);
            const Lanes o = Lanes::readInterleaved (lineData, lineMask, lineIndex, lineSlots, delay);
            alignas (16) float out[4];
            o.store (out);

            // Householder feedback through the line filters and allpasses
            const float sum = (out[0] + out[1] + out[2] + out[3]) * 0.5f;
            Lanes y = (o - Lanes::fill (sum)) * Lanes::fill (g);
            {
                Lanes bp, lp;
                tptStep (y, Lanes::fill (lowG), Lanes::fill (lowGR2), Lanes::fill (lowH), s1Low, s2Low, bp, lp);
                y = tptStep (lp, Lanes::fill (highG), Lanes::fill (highGR2), Lanes::fill (highH), s1High, s2High, bp, lp);
            }
            {
                const Lanes v = Lanes::readInterleaved (apData, apMask, apIndex, apSlots, apDelay);
                const Lanes gain = Lanes::fill (apGain);
                const Lanes w = y + gain * v;
                w.store (apData + apIndex * 4);
                apIndex = (apIndex + 1) & apMask;
                y = v - gain * w;
            }
            check = check + y;
            (y + Lanes::fill (e)).store (lineData + lineIndex * 4);
            lineIndex = (lineIndex + 1) & lineMask;
            checkInput += e;

            wetIn[0][i] = (out[0] - out[1]) * outputScale;
            wetIn[1][i] = (out[2] - out[3]) * outputScale;
        }

        // Output: wet = tanh of the scaled differences (four at a time, within 3e-7 of
        // the exact tanh), crossfaded with the input.
        alignas (16) float wet[2][chunk];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; i += 4)
                tanhLanes (Lanes::load (&wetIn[c][i])).store (&wet[c][i]);
        for (int i = 0; i < n; ++i)
        {
            const float m = Steady ? mixC : mixes[Steady ? 0 : i];
            const float wetL = wet[0][i];
            const float wetR = wet[1][i];
            chunkLeft[i] = (1.0f - m) * chunkLeft[i] + m * wetL;
            if (chunkRight != nullptr)
                chunkRight[i] = (1.0f - m) * chunkRight[i] + m * wetR;
        }
    }

    phases.store (phase);
    for (size_t k = 0; k < 4; ++k)
    {
        inputDiffusers[k].delayLine.setWriteIndex (diffusers[k].index);
        modulators[k].phase = phase[k];
    }
    delayLines.setWriteIndex (lineIndex);
    lineAllpassLines.setWriteIndex (apIndex);
    s1Low.store (lowS1);
    s2Low.store (lowS2);
    s1High.store (highS1);
    s2High.store (highS2);
    alignas (16) float checks[4];
    check.store (checks);
    return checks[0] + checks[1] + checks[2] + checks[3] + checkInput;
}

int VersatileFDNReverb::countSubnormalState() const noexcept
{
    int n = delayLines.countSubnormals() + lineAllpassLines.countSubnormals();
    for (const auto& ap : inputDiffusers)
        n += ap.delayLine.countSubnormals();
    return n;
}

void VersatileFDNReverb::processInPlace (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    DspUtils::ScopedNoDenormals noDenormals;
    applyPendingSettings();

    bool steady = ! (mix.isSmoothing() || feedbackGain.isSmoothing() || diffusion.isSmoothing()
                     || modulationDepth.isSmoothing() || lowpassCutoff.isSmoothing() || highpassCutoff.isSmoothing());
    for (auto& sv : lineLengthsMs)
        steady = steady && ! sv.isSmoothing();

    float check;
    if (scalarLanes)
        check = steady ? processSamples<true, FourLanesScalar> (left, right, numSamples)
                       : processSamples<false, FourLanesScalar> (left, right, numSamples);
    else
        check = steady ? processSamples<true, FourLanes> (left, right, numSamples)
                       : processSamples<false, FourLanes> (left, right, numSamples);

        // As the framework's own block processing of these filters does: tiny states to 0.
#if VANTRELLE_FOUR_LANES_SSE2 && JUCE_DSP_ENABLE_SNAP_TO_ZERO
    // juce::dsp::util::snapToZero four at a time: a value not below -1e-8 nor above 1e-8
    // (a NaN too) becomes +0.
    for (float* states : { lowS1, lowS2, highS1, highS2 })
    {
        const __m128 x = _mm_load_ps (states);
        const __m128 keep = _mm_or_ps (_mm_cmplt_ps (x, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (x, _mm_set1_ps (1.0e-8f)));
        _mm_store_ps (states, _mm_and_ps (x, keep));
    }
#else
    for (size_t k = 0; k < 4; ++k)
        for (float* state : { &lowS1[k], &lowS2[k], &highS1[k], &highS2[k] })
            juce::dsp::util::snapToZero (*state);
#endif

    // A non-finite value would circulate in the network for good: start clean.
    if (! std::isfinite (check))
        reset();
}

size_t VersatileFDNReverb::getBufferBytes() const noexcept
{
    size_t bytes = delayLines.getBufferBytes() + lineAllpassLines.getBufferBytes();
    for (const auto& ap : inputDiffusers)
        bytes += ap.delayLine.getBufferBytes();
    return bytes;
}
