#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace refmodel_test
{
constexpr double rate = 48000.0;

// A stereo programme with something in every band and different material on the two
// sides: plucked noise bursts (left every 0.37 s, right every 0.53 s), a slow sine glide
// on the left, a chord on the right and a quiet noise floor on both.
inline juce::AudioBuffer<float> programme (int numSamples, uint32_t seed = 1)
{
    juce::AudioBuffer<float> b (2, numSamples);
    uint32_t state = seed * 747796405u + 2891336453u;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    };
    const int periodL = (int) (0.37 * rate), periodR = (int) (0.53 * rate);
    double sweep = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        sweep += 2.0 * juce::MathConstants<double>::pi * (110.0 + 330.0 * t) / rate;
        const float burstL = noise() * 0.6f * std::exp (-(float) (i % periodL) / 900.0f);
        const float burstR = noise() * 0.6f * std::exp (-(float) (i % periodR) / 1400.0f);
        const float chord = (float) (0.12 * std::sin (2 * juce::MathConstants<double>::pi * 261.63 * t)
                                     + 0.1 * std::sin (2 * juce::MathConstants<double>::pi * 392.0 * t + 1.0));
        b.setSample (0, i, burstL + 0.15f * (float) std::sin (sweep) + 0.01f * noise());
        b.setSample (1, i, burstR + chord + 0.01f * noise());
    }
    return b;
}

// Largest absolute difference of two equal-length channel sets, and where it is.
struct Difference
{
    double largest = 0.0;
    int channel = -1, sample = -1;
    double reference = 0.0, actual = 0.0;
    double peak = 0.0;   // of the reference
    int firstAbove = -1; // first sample whose difference exceeds the `above` given to compare()
};

inline Difference compare (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& actual,
                           int channels, double above = 0.0)
{
    Difference d;
    int first = -1;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double r = reference.getSample (c, i), a = actual.getSample (c, i);
            d.peak = std::max (d.peak, std::abs (r));
            const double e = std::isfinite (a) ? std::abs (a - r) : 1e9;
            if (above > 0.0 && e > above && (first < 0 || i < first))
                first = i;
            if (e > d.largest)
                d = { e, c, i, r, a, d.peak, -1 };
        }
    d.firstAbove = first;
    return d;
}

inline std::string describe (const Difference& d)
{
    return "largest difference " + std::to_string (d.largest) + " at channel " + std::to_string (d.channel)
         + ", sample " + std::to_string (d.sample) + " (model " + std::to_string (d.reference) + ", engine "
         + std::to_string (d.actual) + "); model peak " + std::to_string (d.peak)
         + (d.firstAbove >= 0 ? "; first above the tolerance at sample " + std::to_string (d.firstAbove) : std::string());
}

// Both sides are rendered in blocks of these sizes, in turn, so block boundaries fall
// everywhere; a settings change between two blocks lands at the same sample in both.
constexpr int blockSizes[] = { 256, 61, 512, 128, 1, 333 };

// Applies every change whose time has come by the sample `start` to the engine and the model
// alike, each once, in order. Changes carry `atSeconds` and an `engine` and a `model` setter.
template <typename Change, typename Engine, typename Model>
auto changesAsTheyFall (const std::vector<Change>& changes, double sampleRate, Engine& engine, Model& model)
{
    return [&changes, sampleRate, &engine, &model, next = size_t { 0 }] (int start) mutable {
        while (next < changes.size() && (int) (changes[next].atSeconds * sampleRate) <= start)
        {
            changes[next].engine (engine);
            changes[next].model (model);
            ++next;
        }
    };
}

template <typename Engine, typename Model, typename Settings>
void renderBoth (Engine&& processEngine, Model&& processModel, Settings&& changeSettings,
                 const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& engineOut,
                 juce::AudioBuffer<float>& modelOut)
{
    engineOut.makeCopyOf (input);
    modelOut.makeCopyOf (input);
    int block = 0;
    for (int start = 0; start < input.getNumSamples(); ++block)
    {
        const int n = std::min (blockSizes[block % 6], input.getNumSamples() - start);
        changeSettings (start);
        processEngine (engineOut, start, n);
        processModel (modelOut, start, n);
        start += n;
    }
}
} // namespace refmodel_test
