#include "SmoothDucker.h"

#include <algorithm>
#include <cmath>

float SmoothDucker::coefficientFor (float ms, double rate) noexcept
{
    const float seconds = 0.001f * ms;
    return (float) (1.0 - std::exp (-1.0 / ((double) seconds * rate)));
}

void SmoothDucker::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    sampleRate.store (newSampleRate);
    envelope = 0.0f;
    updateCoefficients();
}

void SmoothDucker::setThreshold (float dB) noexcept
{
    if (! std::isnan (dB))
        threshold.request (dB > -60.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f);
}

void SmoothDucker::setDepth (float percent) noexcept { depth.request (percent * 0.01f); }

void SmoothDucker::setAttack (float ms) noexcept
{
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

void SmoothDucker::processBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& sidechain) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || sidechain.getNumChannels() <= 0 || sidechain.getNumSamples() < numSamples)
    {
        DspUtils::updateMeterEnvelope (0.0f, gainReduction);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    const float* s0 = sidechain.getReadPointer (0);
    const float* s1 = sidechain.getNumChannels() > 1 ? sidechain.getReadPointer (1) : s0;

    const float thr = threshold.get();
    const float dep = depth.get();
    const float atk = attackCoeff.load (std::memory_order_relaxed);
    const float rel = releaseCoeff.load (std::memory_order_relaxed);

    float thresholdDb = -60.0f;
    if (thr > 0.0f)
        thresholdDb = std::max (20.0f * std::log10 (thr), -60.0f);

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

        envelope = std::isfinite (env) ? env : 0.0f;
        DspUtils::updateMeterEnvelope (0.0f, gainReduction);
        return;
    }

    // In stretches: the envelope first, then the gains, then the gains applied to every
    // channel. A gain of exactly 1 leaves a sample as it was.
    constexpr int stretch = 64;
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
        for (int k = 0; k < n; ++k)
        {
            const float g = gainFor (envelopes[k], thr, thresholdDb, dep);
            maxReduction = std::max (maxReduction, 1.0f - g);
            gains[k] = g;
            ducked = ducked || g != 1.0f;
        }

        if (ducked)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* d = channels[ch] + from;
                for (int k = 0; k < n; ++k)
                    d[k] *= gains[k];
            }
    }

    envelope = std::isfinite (env) ? env : 0.0f;
    DspUtils::updateMeterEnvelope (maxReduction, gainReduction);
}
