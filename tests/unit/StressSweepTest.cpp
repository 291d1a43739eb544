// The whole processor across sample rates and block sizes, with heavy settings: all four
// heads on, feedback at the SAFE limit, drive 12 dB, modulation on, reverb size 1 and
// decay 20 s. Every case first prepares at another rate and block size and processes
// there, then prepares again (no releaseResources in between) for the case.
//
// Time budget (the suite also runs under ASan): each of the 7 x 7 grid cases renders
// 1.3 s of audio (an impulse, 0.3 s of noise, a 1 s tail); the 30 s of silence that the
// denormal check needs run once per rate, with 512-sample blocks (7 cases, 15.7 M
// samples in all). Every rate is a test of its own, so CTest runs them in parallel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ProcessorTestSupport.h"

using namespace processor_test;

namespace
{
constexpr double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

// Block sizes: the host's block, and the block size prepareToPlay was given. The last
// case sends blocks larger than prepared.
struct Blocks
{
    int host;
    int prepared;
};
constexpr Blocks blockCases[] = { { 1, 1 },     { 2, 2 },       { 61, 61 },   { 64, 64 },
                                  { 512, 512 }, { 4096, 4096 }, { 4096, 500 } };

constexpr float delayMs = 100.0f; // spacing 3: heads at 25, 50, 75, 100 ms
constexpr float depthMs = 0.5f;   // modulation depth: echoes move by at most this

const Settings heavy {
    { "SYNCACTIVE", 0.0f }, { "GDT", delayMs }, { "GTS", 3.0f },   { "EAH1", 1.0f },  { "EAH2", 1.0f },
    { "EAH3", 1.0f },       { "EAH4", 1.0f },   { "FBAH1", 1.0f }, { "FBAH2", 1.0f }, { "FBAH3", 1.0f },
    { "FBAH4", 1.0f },      { "FBH1", 60.0f },  { "FBH2", 60.0f }, { "FBH3", 60.0f }, { "FBH4", 60.0f },
    { "SAFE", 1.0f },       { "GFBL", 120.0f }, // SAFE holds the feedback at its limit
    { "DRIVE", 12.0f },     { "DMD", depthMs }, { "DMR", 0.7f },   { "DMW", 0.0f },   { "RSIZEF", 1.0f },
    { "RDC", 20.0f },       { "RDW", 50.0f },   { "RMD", 1.0f },
};

juce::String caseName (double sampleRate, Blocks b)
{
    return juce::String (sampleRate, 0) + " Hz, host block " + juce::String (b.host) + ", prepared "
         + juce::String (b.prepared);
}

struct Sweep
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor p;
    double sampleRate;
    Blocks blocks;

    Sweep (double sr, Blocks b) : sampleRate (sr), blocks (b)
    {
        for (const auto& [id, value] : heavy)
            testing_helpers::setPlain (p, id, value);

        // First life at another rate and block size, with signal in the loop.
        p.prepareToPlay (sr == 44100.0 ? 48000.0 : 44100.0, 256);
        juce::AudioBuffer<float> warm (4, 256);
        for (int i = 0; i < 20; ++i)
        {
            fillNoise (warm, i);
            juce::MidiBuffer midi;
            p.processBlock (warm, midi);
        }

        // Prepared again without releaseResources.
        p.prepareToPlay (sr, b.prepared);
    }

    // Renders `input` (stereo) in host blocks; the sidechain channels carry silence.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> out (2, input.getNumSamples());
        juce::AudioBuffer<float> block (4, blocks.host);
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += blocks.host)
        {
            const int n = std::min (blocks.host, input.getNumSamples() - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 4, n);
            view.clear();
            for (int c = 0; c < 2; ++c)
                view.copyFrom (c, 0, input, c, start, n);
            p.processBlock (view, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, view, c, 0, n);
        }
        return out;
    }
};

// Counts samples that are not finite, beyond +-1, or subnormal.
struct Bad
{
    int nonFinite = 0, beyondOne = 0, subnormal = 0;
};

Bad inspect (const juce::AudioBuffer<float>& b)
{
    Bad bad;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (c, i);
            bad.nonFinite += ! std::isfinite (x);
            bad.beyondOne += std::abs (x) > 1.0f;
            bad.subnormal += std::fpclassify (x) == FP_SUBNORMAL;
        }
    return bad;
}
} // namespace

struct StressSweep : ::testing::TestWithParam<double>
{};

TEST_P (StressSweep, EveryBlockSizeStaysFiniteBoundedAndOnTime)
{
    const double sr = GetParam();
    for (auto b : blockCases)
    {
        SCOPED_TRACE (caseName (sr, b).toStdString());
        Sweep s (sr, b);

        // An impulse, 0.3 s of loud noise, then a 1 s tail.
        const int noiseStart = (int) (0.2 * sr), noiseEnd = noiseStart + (int) (0.3 * sr);
        juce::AudioBuffer<float> input (2, noiseEnd + (int) sr);
        input.clear();
        input.setSample (0, 0, 0.7f);
        input.setSample (1, 0, 0.7f);
        juce::Random r (7);
        for (int c = 0; c < 2; ++c)
            for (int i = noiseStart; i < noiseEnd; ++i)
                input.setSample (c, i, 0.9f * (2.0f * r.nextFloat() - 1.0f));

        const auto out = s.render (input);
        const auto bad = inspect (out);
        EXPECT_EQ (bad.nonFinite, 0);
        EXPECT_EQ (bad.beyondOne, 0);
        EXPECT_EQ (bad.subnormal, 0);

        // The first echo (head 1, a quarter of the delay time) arrives on time: after
        // the dry impulse, nothing until then, something within the modulation depth.
        const double first = delayMs * 0.25 * 0.001 * sr, slack = (depthMs + 0.5) * 0.001 * sr;
        const int quietFrom = (int) (0.002 * sr), quietTo = (int) (first - slack);
        const int echoTo = (int) (first + slack) + 1;
        // (The tone low-pass spreads the echoed impulse, so its peak falls with the rate:
        // 0.08 at 22.05 kHz, 0.023 at 192 kHz.)
        EXPECT_LT (peak (out, 0, quietFrom, quietTo), 1.0e-4f);
        EXPECT_GT (peak (out, 0, quietTo, echoTo), 0.01f);
    }
}

const auto rateName = [] (const auto& info) { return juce::String ((int) info.param).toStdString() + "Hz"; };
INSTANTIATE_TEST_SUITE_P (Rates, StressSweep, ::testing::ValuesIn (rates), rateName);

struct StressSilence : ::testing::TestWithParam<double>
{};

// 30 s of silence after signal at the SAFE limit: no subnormal ever reaches the output
// or stays in the reverb's network, and the output still decays (no runaway).
TEST_P (StressSilence, ThirtySecondsOfSilenceLeaveNoSubnormalsAndDecay)
{
    const double sr = GetParam();
    Sweep s (sr, { 512, 512 });

    juce::AudioBuffer<float> noise (2, (int) (0.5 * sr));
    fillNoise (noise, 3, 0.9f);
    s.render (noise);

    const int second = (int) sr;
    juce::AudioBuffer<float> silence (2, second);
    Bad total;
    float firstPeak = 0.0f, lastPeak = 0.0f;
    for (int t = 0; t < 30; ++t)
    {
        silence.clear();
        const auto out = s.render (silence);
        const auto bad = inspect (out);
        total.nonFinite += bad.nonFinite;
        total.beyondOne += bad.beyondOne;
        total.subnormal += bad.subnormal;
        const float pk = std::max (peak (out, 0, 0, second), peak (out, 1, 0, second));
        if (t == 0)
            firstPeak = pk;
        lastPeak = pk;
    }

    EXPECT_EQ (total.nonFinite, 0);
    EXPECT_EQ (total.beyondOne, 0);
    EXPECT_EQ (total.subnormal, 0);
    EXPECT_EQ (s.p.reverb.countSubnormalState(), 0);
    EXPECT_LE (lastPeak, firstPeak);
}

INSTANTIATE_TEST_SUITE_P (Rates, StressSilence, ::testing::ValuesIn (rates), rateName);
