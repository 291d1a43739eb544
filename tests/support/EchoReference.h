// A plain restatement of the tape loop and the measuring helpers shared by the end-to-end
// tests of the built plug-ins (the LV2 through our liblilv host, the Windows VST3 through
// JUCE's own hosting under wine). Both check the same figures against this reference.
//
// EchoLoop is a sample-by-sample model of the loop for fixed settings, in single
// precision like the engine. With the heads at the centre, no modulation, the reverb mix
// at 0 and unity gains, a plug-in's output must be the dry input plus this loop's output
// to within float rounding.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace echoref
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr double twoPi = 6.283185307179586;

using Channels = std::vector<std::vector<float>>;

// Smoother lengths at 48 kHz: head glide 200 ms after preparation, reverb mix 50 ms, head
// levels and feedback 20 ms. Measuring impulses go in after these have settled.
inline constexpr int64_t headGlideSamples = 9600;
inline constexpr int64_t reverbMixSamples = 2400;

// Coefficient c = w / (w + 1) of the one-pole tone filters, w = 2 pi f / sample rate with
// the single-precision steps of the engine.
inline float toneCoefficient (float cutoffHz)
{
    const auto w = (float) ((double) (cutoffHz * 6.2831855f) * (1.0 / sampleRate));
    return w / (w + 1.0f);
}

// A head's delay in samples for a master delay time and the head's spacing ratio.
inline float headDelaySamples (float delayMs, float ratio)
{
    return (float) ((double) (delayMs * 0.001f) * sampleRate) * ratio;
}

// The drive stage's soft clipper (it stays in the loop at 0 dB drive).
inline float softClip (float v)
{
    if (v > 3.0f)
        return 1.0f;
    if (v < -3.0f)
        return -1.0f;
    return v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
}

// Period in ms of a MIDI note.
inline float notePeriodMs (int note)
{
    const auto f = 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
    return 1000.0f / f;
}

//==============================================================================
// The tape loop with fixed settings, heads at the centre, drive 0 dB, unity wet level:
// returns the wet output only.
class EchoLoop
{
public:
    struct Head
    {
        bool output = false, feedback = false;
        float outputLevel = 0.5f, feedbackLevel = 0.5f;
        float delay = 24000.0f;
    };

    std::array<Head, 4> heads;
    float highpass = toneCoefficient (80.0f), lowpass = toneCoefficient (4500.0f);
    float globalFeedback = 1.0f;

    EchoLoop() { heads[3].output = heads[3].feedback = true; }

    Channels process (const Channels& input, size_t length)
    {
        size_t ringSize = 64;
        for (auto& h : heads)
            while ((float) ringSize < h.delay + 8.0f)
                ringSize *= 2;
        const auto mask = ringSize - 1;
        std::array<std::vector<float>, 2> ring { std::vector<float> (ringSize), std::vector<float> (ringSize) };
        std::array<float, 2> hpState {}, lpState {};
        size_t writeIndex = 0;

        // The pan law at the centre: left = l * (cos 0 * L + cos(pi/2) * R), right = l * R.
        const float cosHalfPi = std::cos (1.5707964f);

        Channels wet (2, std::vector<float> (length));
        for (size_t i = 0; i < length; ++i)
        {
            float out[2] {}, fb[2] {};
            for (auto& h : heads)
            {
                const float l = read (ring[0], writeIndex, mask, h.delay);
                const float r = read (ring[1], writeIndex, mask, h.delay);
                const float left = l + cosHalfPi * r, right = r;
                const float outLevel = h.output ? h.outputLevel : 0.0f;
                const float fbLevel = h.feedback ? h.feedbackLevel : 0.0f;
                out[0] += outLevel * left;
                out[1] += outLevel * right;
                fb[0] += fbLevel * left;
                fb[1] += fbLevel * right;
            }

            for (int c = 0; c < 2; ++c)
            {
                const float x = (c < (int) input.size() && i < input[(size_t) c].size() ? input[(size_t) c][i] : 0.0f)
                              + fb[c] * globalFeedback;
                const float h = x - hpState[(size_t) c];
                hpState[(size_t) c] += h * highpass;
                const float y = softClip (h);
                lpState[(size_t) c] += (y - lpState[(size_t) c]) * lowpass;
                ring[(size_t) c][writeIndex] = lpState[(size_t) c];
                wet[(size_t) c][i] = std::clamp (out[c], -1.0f, 1.0f);
            }
            writeIndex = (writeIndex + 1) & mask;
        }
        return wet;
    }

private:
    // Catmull-Rom read between the samples n and n + 1 old (p0 is n - 1 old).
    static float read (const std::vector<float>& ring, size_t writeIndex, size_t mask, float position)
    {
        position = std::max (position, 4.0f);
        const auto n = (size_t) position;
        const float t = position - (float) n;
        const auto i = writeIndex + ring.size() - n;
        const float p0 = ring[(i + 1) & mask], p1 = ring[i & mask], p2 = ring[(i - 1) & mask], p3 = ring[(i - 2) & mask];
        return p1 + t * (p2 - p0) * 0.5f + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
             + t * t * t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0));
    }
};

//==============================================================================
inline std::vector<float> impulseAt (size_t length, size_t at, float amplitude)
{
    std::vector<float> v (length, 0.0f);
    v[at] = amplitude;
    return v;
}

inline std::vector<float> noise (size_t n, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// Dry plus wet, clipped like the output stage.
inline Channels dryPlusWet (const Channels& dry, const Channels& wet)
{
    Channels sum = wet;
    for (size_t c = 0; c < sum.size(); ++c)
        for (size_t i = 0; i < sum[c].size(); ++i)
            sum[c][i] = std::clamp ((c < dry.size() && i < dry[c].size() ? dry[c][i] : 0.0f) + wet[c][i], -1.0f, 1.0f);
    return sum;
}

inline float maxAbs (const std::vector<float>& v, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}

inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min ({ to, a.size(), b.size() }); ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}

inline double energy (const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        e += (double) v[i] * v[i];
    return e;
}

inline size_t peakIndex (const std::vector<float>& v, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}

inline void report (const char* what, double value) { std::printf ("[ measured ] %s: %.7g\n", what, value); }

// First echo of an impulse of amplitude a at a head of level l: the head reads what the
// loop wrote, i.e. the impulse through the high-pass (which passes its first sample
// unchanged), the soft clipper and the low-pass (which passes c of it in the first sample).
inline float firstEchoSample (float amplitude, float headLevel)
{
    return headLevel * softClip (amplitude) * toneCoefficient (4500.0f);
}
} // namespace echoref
