#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** The coefficients of a topology-preserving state-variable filter, computed exactly as
    juce::dsp::StateVariableTPTFilter<float> computes them (same types, same order of
    operations), so a filter run on them gives the framework filter's output bit for bit:
    g = tan(pi * cutoff / sampleRate), R2 = 1 / resonance, h = 1 / (1 + R2 g + g^2).
    The resonance is the framework's default, 1 / sqrt 2. */
struct TptCoefficients
{
    float cutoff = 1000.0f;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;

    TptCoefficients() noexcept { update(); }

    void setCutoff (float hz, double rate) noexcept
    {
        cutoff = hz;
        sampleRate = rate;
        update();
    }

private:
    void update() noexcept
    {
        constexpr float resonance = static_cast<float> (1.0 / 1.4142135623730951);
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    double sampleRate = 44100.0;
};

/** One sample of the framework's TPT state-variable filter on the states s1, s2; returns
    the high-pass output and leaves the band-pass and low-pass outputs in bp and lp. The
    same expressions as juce::dsp::StateVariableTPTFilter::processSample, inlined. Written
    once for float and for the four-lane type of the reverb (any type with +, - and *). */
template <typename T>
inline T tptStep (T x, T g, T gPlusR2, T h, T& s1, T& s2, T& bp, T& lp) noexcept
{
    const T yHP = h * (x - s1 * gPlusR2 - s2);
    const T yBP = yHP * g + s1;
    s1 = yHP * g + yBP;
    const T yLP = yBP * g + s2;
    s2 = yBP * g + yLP;
    bp = yBP;
    lp = yLP;
    return yHP;
}
