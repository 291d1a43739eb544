// The ducker against its reference model, sample by sample, with two sidechain channels
// of different levels and settings that change while it works.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ReferenceModelTestSupport.h"
#include "ReferenceModels.h"
#include "SmoothDucker.h"

using namespace refmodel_test;

namespace
{
// A setting change due at a time in seconds, held as one call for the engine and the same call for
// the model so that both receive it between the same two blocks.
struct Change
{
    double atSeconds;
    std::function<void (SmoothDucker&)> engine;
    std::function<void (refmodel::DuckerModel&)> model;
};

// Turns one call text into the two lambdas a Change needs, one per object; taking variadic
// arguments lets a call whose arguments contain commas pass through whole.
#define BOTH(...) [] (SmoothDucker& d) { d.__VA_ARGS__; }, [] (refmodel::DuckerModel& d) { d.__VA_ARGS__; }

// Sidechain: the left side plays loud bursts, the right a quieter tone that swells past
// the left in the second half, so each side in turn drives the detector.
juce::AudioBuffer<float> sidechainSignal (int n, int channels)
{
    juce::AudioBuffer<float> sc (channels, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        // The left side is loud (0.9) for the first 0.12 s of every 0.45 s and near silent (0.02)
        // for the rest.
        const double burst = (std::fmod (t, 0.45) < 0.12) ? 0.9 : 0.02;
        // The right side holds 0.05 until 1.2 s, then grows by 0.5 per second, reaching 0.75 at
        // 2.6 s, above the left side's quiet level.
        const double swell = 0.05 + 0.5 * std::max (0.0, t - 1.2);
        sc.setSample (0, i, (float) (burst * std::sin (2 * juce::MathConstants<double>::pi * 180.0 * t)));
        // With one channel only the bursts are written.
        if (channels > 1)
            sc.setSample (1, i, (float) (swell * std::sin (2 * juce::MathConstants<double>::pi * 97.0 * t + 0.3)));
    }
    return sc;
}

void runScenario (const char* name, int sidechainChannels, const std::vector<Change>& changes)
{
    SCOPED_TRACE (name);
    // 2.6 s at 48 kHz is 124800 samples.
    const int n = (int) (2.6 * rate);
    const auto wet = programme (n, 11);
    const auto sc = sidechainSignal (n, sidechainChannels);

    SmoothDucker engine;
    refmodel::DuckerModel model;
    engine.prepare (rate);
    model.prepare (rate);

    float meter = 0.0f;
    double largestMeterError = 0.0, largestReduction = 0.0;
    juce::AudioBuffer<float> engineOut, modelOut;
    // Builds a buffer that refers to the sidechain's own channel pointers from start for len
    // samples, so no sidechain audio is copied; the cast is needed because that JUCE constructor
    // takes non-const pointers.
    auto sidechainAt = [&] (int start, int len) {
        return juce::AudioBuffer<float> (const_cast<float* const*> (sc.getArrayOfReadPointers()), sidechainChannels,
                                         start, len);
    };
    renderBoth (
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, len);
        engine.processBlock (view, sidechainAt (start, len));
        },
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        float* channels[2] = { b.getWritePointer (0) + start, b.getWritePointer (1) + start };
        const float* s0 = sc.getReadPointer (0) + start;
        // For a mono sidechain the model reads channel 0 for both sides, while the engine gets a
        // one-channel buffer.
        const float* s1 = sidechainChannels > 1 ? sc.getReadPointer (1) + start : s0;
        model.processBlock (channels, 2, s0, s1, len);
        // A meter built from the model: it jumps up to the block's largest reduction when that is
        // higher, otherwise falls by 1% per block; the engine's gainReduction must follow it.
        meter = (float) model.largestReduction > meter ? (float) model.largestReduction : meter * 0.99f;
        largestReduction = std::max (largestReduction, model.largestReduction);
        largestMeterError = std::max (largestMeterError, (double) std::abs (engine.gainReduction.get() - meter));
    },
        changesAsTheyFall (changes, rate, engine, model), wet, engineOut, modelOut);

    const auto d = compare (modelOut, engineOut, 2, 2.0e-5);
    EXPECT_LT (d.largest, 2.0e-5) << describe (d);
    EXPECT_LT (largestMeterError, 2.0e-5);
    // Guards against a match that would also hold if neither side ducked.
    EXPECT_GT (largestReduction, 0.5); // it did duck
}
} // namespace

TEST (DuckerReference, MatchesTheModelWithUnequalSidechainChannelsAndMovingSettings)
{
    const std::vector<Change> changes {
        { 0.0, BOTH (setThreshold (-30.0f)) }, { 0.0, BOTH (setDepth (100.0f)) },
        { 0.0, BOTH (setAttack (3.0f)) },      { 0.0, BOTH (setRelease (120.0f)) },
        { 0.7, BOTH (setDepth (45.0f)) },      { 0.9, BOTH (setAttack (40.0f)) },
        { 1.1, BOTH (setRelease (900.0f)) },   { 1.4, BOTH (setThreshold (-12.0f)) },
        { 1.7, BOTH (setThreshold (-60.0f)) },                                    // every non-silent envelope ducks
        { 1.7, BOTH (setDepth (100.0f)) },     { 2.0, BOTH (setAttack (0.05f)) }, // held at 0.1 ms
        { 2.0, BOTH (setRelease (10.0f)) },    { 2.2, BOTH (setDepth (0.0f)) },
    };
    // The same change list is run with both sidechain widths.
    runScenario ("stereo sidechain", 2, changes);
    runScenario ("mono sidechain", 1, changes);
}

#undef BOTH
