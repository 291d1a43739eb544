// The reverb against its reference model, sample by sample, with settings that change
// while it rings.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ReferenceModelTestSupport.h"
#include "ReferenceModels.h"
#include "VersatileFDNReverb.h"

using namespace refmodel_test;

namespace
{
struct ReverbSettings
{
    float size, decay, diffusion, rate, depth, lowpass, highpass, mix;

    template <typename Reverb>
    void applyTo (Reverb& r) const
    {
        r.setSize (size);
        r.setDecayTime (decay);
        r.setDiffusion (diffusion);
        r.setModulationRate (rate);
        r.setModulationDepth (depth);
        r.setLowpassCutoff (lowpass);
        r.setHighpassCutoff (highpass);
        r.setMix (mix);
    }
};

// A change of one or more settings at a time in seconds; applied to both sides between
// the same two blocks.
struct Change
{
    double atSeconds;
    std::function<void (VersatileFDNReverb&)> engine;
    std::function<void (refmodel::ReverbModel&)> model;
};

#define BOTH(call) [] (VersatileFDNReverb& r) { r.call; }, [] (refmodel::ReverbModel& r) { r.call; }

struct Scenario
{
    const char* name;
    ReverbSettings start;
    std::vector<Change> changes;
    int channels = 2;
    double seconds = 3.5;
};

// The engine runs the network in single precision, the model in double. The lines are
// read at delays of up to 3800 samples, which a float holds to about 2.4e-4 samples;
// at the programme's steepest slopes that alone moves a read by up to 1e-4, and the
// network carries such differences around for seconds (measured: at most 9.8e-5 over
// these runs). The engine's output tanh is an approximation within 3e-7 of the exact
// one (ReverbKernel.TanhStaysWithin3e7OfTheExactValueOverTheWholeRange), outside the
// network's loop, so it adds no more than that. An audible change of the network moves
// the output by far more.
constexpr double tolerance = 2.5e-4;

void runScenario (const Scenario& s)
{
    SCOPED_TRACE (s.name);
    const int n = (int) (s.seconds * rate);
    auto input = programme (n, 7);
    if (s.channels == 1)
        input.setSize (1, n, true);

    VersatileFDNReverb engine;
    refmodel::ReverbModel model;
    engine.prepare ({ rate, 512, 1 });
    model.prepare (rate);
    s.start.applyTo (engine);
    s.start.applyTo (model);
    engine.reset();
    model.reset();

    juce::AudioBuffer<float> engineOut, modelOut;
    renderBoth (
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        engine.processInPlace (b.getWritePointer (0) + start, s.channels > 1 ? b.getWritePointer (1) + start : nullptr,
                               len);
        },
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        model.processBlock (b.getWritePointer (0) + start, s.channels > 1 ? b.getWritePointer (1) + start : nullptr, len);
    },
        changesAsTheyFall (s.changes, rate, engine, model), input, engineOut, modelOut);

    const auto d = compare (modelOut, engineOut, s.channels, tolerance);
    EXPECT_LT (d.largest, tolerance) << describe (d);
    // The comparison means something only if the reverb is heard.
    EXPECT_GT (d.peak, 0.1);
}
} // namespace

TEST (ReverbReference, MatchesTheModelWhileEverySettingMoves)
{
    const Scenario scenarios[] = {
        { "default room, then every setting in turn",
          { 0.6f, 2.5f, 0.7f, 1.0f, 0.5f, 4800.0f, 90.0f, 35.0f },
          { { 0.9, BOTH (setSize (0.15f)) },
            { 1.4, BOTH (setDecayTime (8.0f)) },
            { 1.8, BOTH (setDiffusion (0.3f)) },
            { 2.2, BOTH (setModulationRate (3.2f)) },
            { 2.2, BOTH (setModulationDepth (1.0f)) },
            { 2.6, BOTH (setLowpassCutoff (12000.0f)) },
            { 2.6, BOTH (setHighpassCutoff (400.0f)) },
            { 3.0, BOTH (setMix (100.0f)) } } },
        { "largest, longest, widest, slowest",
          { 1.0f, 20.0f, 0.75f, 0.1f, 1.0f, 20000.0f, 20.0f, 100.0f },
          { { 1.2, BOTH (setSize (0.0f)) },
            { 2.0, BOTH (setDecayTime (0.1f)) },
            { 2.5, BOTH (setDecayTime (4.0f)) },
            { 2.5, BOTH (setSize (0.8f)) } } },
        { "smallest, fastest, darkest, thinnest",
          { 0.0f, 0.6f, 0.2f, 3.5f, 0.0f, 200.0f, 2000.0f, 60.0f },
          { { 1.0, BOTH (setModulationDepth (0.8f)) },
            { 1.6, BOTH (setLowpassCutoff (9000.0f)) },
            { 1.6, BOTH (setHighpassCutoff (30.0f)) },
            { 2.3, BOTH (setDiffusion (0.6f)) },
            { 2.3, BOTH (setMix (0.0f)) },
            { 2.9, BOTH (setMix (80.0f)) } } },
        { "mono block",
          { 0.45f, 3.0f, 0.5f, 2.0f, 0.7f, 6000.0f, 150.0f, 70.0f },
          { { 1.5, BOTH (setSize (0.9f)) }, { 2.0, BOTH (setModulationRate (0.4f)) } },
          1 },
        { "settings out of range are held at their limits",
          { 3.0f, 100.0f, 2.0f, 50.0f, 4.0f, 90000.0f, 1.0f, 250.0f },
          { { 1.5, BOTH (setSize (-1.0f)) }, { 1.5, BOTH (setDiffusion (0.0f)) }, { 2.0, BOTH (setDecayTime (0.0f)) } },
          2,
          2.5 },
    };
    for (const auto& s : scenarios)
        runScenario (s);
}

#undef BOTH
