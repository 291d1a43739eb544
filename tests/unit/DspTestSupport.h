/*
 * Shared helpers for the DSP unit tests. They fix the rate at 48 kHz and the block at 256 samples,
 * measure one channel over a sample range (peak, largest step), fill every channel with a sine,
 * and feed a buffer to a processor in consecutive slices, with an optional hook that runs before
 * the slice holding a chosen sample.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace dsptest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Largest absolute sample-to-sample step of channel ch in [from, to). */
inline float largestStep (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    float step = 0.0f;
    const float* d = b.getReadPointer (ch);
    // Starts at no less than 1 so d[i - 1] never reads before sample 0; a range from 0 measures
    // steps from sample 1 onward.
    for (int i = std::max (from, 1); i < to; ++i)
        step = std::max (step, std::abs (d[i] - d[i - 1]));
    return step;
}

inline float peak (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    float p = 0.0f;
    const float* d = b.getReadPointer (ch);
    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (d[i]));
    return p;
}

inline void fillSine (juce::AudioBuffer<float>& b, float freq, float amp, double rate = sampleRate)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate));
}

/** Runs `process` over the whole buffer in blocks, calling `atSample` (if set) before the
    block that contains that sample index. */
inline void runInBlocks (juce::AudioBuffer<float>& b, int block,
                         const std::function<void (juce::AudioBuffer<float>&)>& process, int atSample = -1,
                         const std::function<void()>& action = {})
{
    for (int start = 0; start < b.getNumSamples(); start += block)
    {
        // The hook runs at most once, before the slice holding atSample; the default of -1 never
        // falls in a slice, so nothing runs.
        if (action && atSample >= start && atSample < start + block)
            action();
        // The last slice takes what is left: 1000 samples in blocks of 256 give slices of 256,
        // 256, 256 and 232.
        const int n = std::min (block, b.getNumSamples() - start);
        // The view wraps b's own channel pointers from start, so the processor writes straight
        // into b.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start, n);
        process (view);
    }
}
} // namespace dsptest
