#include "VersatileFDNReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float diffuserDelaysMs[4] = { 4.3f, 6.1f, 8.7f, 11.3f };
constexpr float lineAllpassDelaysMs[4] = { 2.3f, 3.1f, 4.7f, 5.9f };
constexpr float rampSeconds = 0.05f;
} // namespace

VersatileFDNReverb::VersatileFDNReverb()
{
    for (auto& f : lowpassFilters)
        f.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    for (auto& f : highpassFilters)
        f.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    for (auto& m : modulators)
        m.initialise ([] (float x) { return std::sin (x); });
}

float VersatileFDNReverb::lineLengthForSize (int k, float s) noexcept
{
    switch (k)
    {
        case 0:  return 7.0f + 36.0f * s;
        case 1:  return 11.0f + 42.0f * s;
        case 2:  return 13.0f + 54.0f * s;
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
            modulators[k].setFrequency ((1.0f + 0.15f * (float) k) * rate);
}

void VersatileFDNReverb::applyPendingSettings() noexcept
{
    if (settingsChanged.take())
        applySettingsNow();
}

void VersatileFDNReverb::updateFiltersAndGains (float lowHz, float highHz, float gain) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        lowpassFilters[k].setCutoffFrequency (lowHz);
        highpassFilters[k].setCutoffFrequency (highHz);
        inputDiffusers[k].gain = gain;
        lineAllpasses[k].gain = gain;
    }
}

void VersatileFDNReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (! (spec.sampleRate > 0.0) || ! std::isfinite (spec.sampleRate) || (int) spec.maximumBlockSize <= 0)
        return;

    sampleRate = spec.sampleRate;
    const juce::dsp::ProcessSpec mono { sampleRate, spec.maximumBlockSize, 1 };

    lineCapacity = std::max (4, (int) (sampleRate * (double) 0.15f) + 2);
    const int allpassCapacity = std::max (4, (int) (sampleRate * (double) 0.1f) + 2);

    auto prepareAllpass = [&] (AllpassDelay& ap, float ms)
    {
        ap.delayLine.setMaximumDelayInSamples (allpassCapacity);
        ap.setDelay ((float) std::clamp ((double) ms * sampleRate / 1000.0, 0.0, (double) (allpassCapacity - 2)));
    };

    for (size_t k = 0; k < 4; ++k)
    {
        delayLines[k].setMaximumDelayInSamples (lineCapacity);
        lowpassFilters[k].prepare (mono);
        highpassFilters[k].prepare (mono);
        modulators[k].prepare (mono);
        prepareAllpass (inputDiffusers[k], diffuserDelaysMs[k]);
        prepareAllpass (lineAllpasses[k], lineAllpassDelaysMs[k]);
    }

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

    for (size_t k = 0; k < 4; ++k)
    {
        delayLines[k].reset();
        lowpassFilters[k].reset();
        highpassFilters[k].reset();
        inputDiffusers[k].delayLine.reset();
        lineAllpasses[k].delayLine.reset();
        modulators[k].reset();
    }

    for (auto* sv : { &mix, &feedbackGain, &diffusion, &modulationDepth, &lowpassCutoff, &highpassCutoff })
        sv->setCurrentAndTargetValue (sv->getTargetValue());
    for (auto& sv : lineLengthsMs)
        sv.setCurrentAndTargetValue (sv.getTargetValue());

    updateFiltersAndGains (lowpassCutoff.getTargetValue(), highpassCutoff.getTargetValue(), diffusion.getTargetValue());
}

template <bool Steady>
float VersatileFDNReverb::processSamples (float* left, float* right, int numSamples) noexcept
{
    const float maxDelay = (float) (lineCapacity - 2);
    const double rate = sampleRate;
    float check = 0.0f;

    // Block constants, used when nothing glides.
    const float mixC = mix.getTargetValue();
    const float gainC = feedbackGain.getTargetValue();
    const float depthC = modulationDepth.getTargetValue();
    float baseC[4];
    for (size_t k = 0; k < 4; ++k)
        baseC[k] = (float) ((double) (lineLengthsMs[k].getTargetValue() / 1000.0f) * rate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;

        float m = mixC, g = gainC, mu = depthC;
        if constexpr (! Steady)
        {
            const bool filtersMove = lowpassCutoff.isSmoothing() || highpassCutoff.isSmoothing() || diffusion.isSmoothing();
            m = mix.getNextValue();
            g = feedbackGain.getNextValue();
            const float d = diffusion.getNextValue();
            mu = modulationDepth.getNextValue();
            const float lowHz = lowpassCutoff.getNextValue();
            const float highHz = highpassCutoff.getNextValue();
            if (filtersMove)
                updateFiltersAndGains (lowHz, highHz, d);
        }

        // Input diffusion
        float e = (inL + inR) * 0.5f;
        for (auto& ap : inputDiffusers)
            e = ap.process (e);

        // Line reads
        float o[4];
        for (size_t k = 0; k < 4; ++k)
        {
            float base = baseC[k];
            if constexpr (! Steady)
                base = (float) ((double) (lineLengthsMs[k].getNextValue() / 1000.0f) * rate);
            const float mod = modulators[k].processSample (0.0f);
            const float delay = std::clamp (mod * mu * 20.0f + base, 0.0f, maxDelay);
            o[k] = delayLines[k].read (delay);
        }

        // Householder feedback through the line filters and allpasses
        const float s = (o[0] + o[1] + o[2] + o[3]) * 0.5f;
        for (size_t k = 0; k < 4; ++k)
        {
            float y = (o[k] - s) * g;
            y = lowpassFilters[k].processSample (0, y);
            y = highpassFilters[k].processSample (0, y);
            y = lineAllpasses[k].process (y);
            check += y;
            delayLines[k].write (y + e);
        }
        check += e;

        const float wetL = std::tanh ((o[0] - o[1]) * outputScale);
        const float wetR = std::tanh ((o[2] - o[3]) * outputScale);
        left[i] = (1.0f - m) * inL + m * wetL;
        if (right != nullptr)
            right[i] = (1.0f - m) * inR + m * wetR;
    }

    return check;
}

int VersatileFDNReverb::countSubnormalState() const noexcept
{
    int n = 0;
    for (size_t k = 0; k < 4; ++k)
        n += delayLines[k].countSubnormals() + inputDiffusers[k].delayLine.countSubnormals()
           + lineAllpasses[k].delayLine.countSubnormals();
    return n;
}

void VersatileFDNReverb::processInPlace (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    applyPendingSettings();

    bool steady = ! (mix.isSmoothing() || feedbackGain.isSmoothing() || diffusion.isSmoothing()
                     || modulationDepth.isSmoothing() || lowpassCutoff.isSmoothing() || highpassCutoff.isSmoothing());
    for (auto& sv : lineLengthsMs)
        steady = steady && ! sv.isSmoothing();

    const float check = steady ? processSamples<true> (left, right, numSamples)
                               : processSamples<false> (left, right, numSamples);

    // As the framework's own block processing of these filters does: tiny states to 0.
    for (size_t k = 0; k < 4; ++k)
    {
        lowpassFilters[k].snapToZero();
        highpassFilters[k].snapToZero();
    }

    // A non-finite value would circulate in the network for good: start clean.
    if (! std::isfinite (check))
        reset();
}
