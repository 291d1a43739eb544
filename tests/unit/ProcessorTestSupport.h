#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "TestHelpers.h"

namespace processor_test
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A host play head whose tempo a test sets; no position at all when `hasPosition` is off.
struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

using Settings = std::vector<std::pair<const char*, float>>;

// One processor, with the given plain parameter values set before it is prepared at
// 48 kHz for blocks of `block` samples (so nothing glides from the defaults).
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor p;

    explicit Rig (const Settings& settings = {}, int block = blockSize)
    {
        set (settings);
        p.prepareToPlay (rate, block);
    }

    void set (const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            testing_helpers::setPlain (p, id, value);
    }

    float value (const char* id) { return testing_helpers::plainValue (p, id); }

    // A block with as many channels as the processor's buses use (main plus sidechain).
    juce::AudioBuffer<float> makeBlock (int numSamples, float fill = 0.0f) const
    {
        juce::AudioBuffer<float> b (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), fill, numSamples);
        return b;
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    void process (juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) { p.processBlock (b, midi); }

    // Runs silence for a number of blocks (to let meters or glides move).
    void runSilence (int blocks, int size = blockSize)
    {
        for (int i = 0; i < blocks; ++i)
        {
            auto b = makeBlock (size);
            process (b);
        }
    }
};

// Processes `input` in blocks of `block` samples and returns the main output (channels
// 0 and 1), the whole length.
inline juce::AudioBuffer<float> render (Rig& rig, const juce::AudioBuffer<float>& input, int block = blockSize)
{
    juce::AudioBuffer<float> out (2, input.getNumSamples());
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const int n = std::min (block, input.getNumSamples() - start);
        auto b = rig.makeBlock (n);
        for (int c = 0; c < std::min (b.getNumChannels(), input.getNumChannels()); ++c)
            b.copyFrom (c, 0, input, c, start, n);
        rig.process (b);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, b, c, 0, n);
    }
    return out;
}

inline bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Largest absolute sample of channel ch in [from, to).
inline float peak (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (b.getSample (ch, i)));
    return p;
}

// The same over the whole channel, counting non-finite samples as silence.
inline float finitePeak (const juce::AudioBuffer<float>& b, int ch)
{
    float p = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::isfinite (b.getSample (ch, i)))
            p = std::max (p, std::abs (b.getSample (ch, i)));
    return p;
}

inline void fillNoise (juce::AudioBuffer<float>& b, int seed, float amplitude = 0.5f)
{
    juce::Random r (seed);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
}

// The one-pole coefficient of the tape tone filters: w / (w + 1), w = 2 pi fc / sr.
inline double onePole (double cutoffHz)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * cutoffHz / rate;
    return w / (w + 1.0);
}

// The feedback path's soft clipper.
inline double softClip (double v) { return v * (27.0 + v * v) / (27.0 + 9.0 * v * v); }
} // namespace processor_test
