// The tape loop against its reference model, sample by sample: every LFO shape, the
// pans of the output and the feedback, the tone filters and the drive, blended spacing
// rows and glides, with settings that change while the echoes ring.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ReferenceModelTestSupport.h"
#include "ReferenceModels.h"
#include "TarvosaDelay.h"

using namespace refmodel_test;

namespace
{
struct Change
{
    double atSeconds;
    std::function<void (TarvosaDelay&)> engine;
    std::function<void (refmodel::TapeModel&)> model;
};

#define BOTH(...) [] (TarvosaDelay& d) { d.__VA_ARGS__; }, [] (refmodel::TapeModel& d) { d.__VA_ARGS__; }

struct Scenario
{
    const char* name;
    std::vector<Change> setup; // before preparation
    std::vector<Change> changes;
    int channels = 2;
    double seconds = 3.0;
};

// The engine runs the loop in single precision, the model in double where nothing
// fixes the precision. A head reads up to 20000 samples back, a distance a float holds
// to about 1e-3 samples; with the programme's steep noise bursts, driven and fed back,
// that is worth up to about 1.6e-4 of output (measured over these runs). An audible
// change of the loop moves the output by far more.
constexpr double tolerance = 4.0e-4;

template <typename Delay>
void allHeadsOn (Delay& d)
{
    const float outLevels[4] = { 80.0f, 55.0f, 40.0f, 65.0f }, fbLevels[4] = { 30.0f, 45.0f, 20.0f, 35.0f };
    const float outPans[4] = { -50.0f, 20.0f, -15.0f, 45.0f }, fbPans[4] = { 35.0f, -40.0f, 10.0f, -25.0f };
    for (int k = 0; k < 4; ++k)
    {
        d.setHeadOutputActive (k, 1.0f);
        d.setHeadFeedbackActive (k, 1.0f);
        d.setHeadOutputLevelPercent (k, outLevels[k]);
        d.setHeadFeedbackLevelPercent (k, fbLevels[k]);
        d.setHeadOutputPan (k, outPans[k]);
        d.setHeadFeedbackPan (k, fbPans[k]);
    }
}

void runScenario (const Scenario& s)
{
    SCOPED_TRACE (s.name);
    const int n = (int) (s.seconds * rate);
    auto input = programme (n, 3);
    if (s.channels == 1)
        input.setSize (1, n, true);

    TarvosaDelay engine;
    refmodel::TapeModel model;
    engine.setSafeMode (false); // the loop alone; its limit has tests of its own
    for (const auto& c : s.setup)
    {
        c.engine (engine);
        c.model (model);
    }
    engine.prepare (rate, 512);
    model.prepare (rate);

    juce::AudioBuffer<float> engineOut, modelOut;
    renderBoth (
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start, len);
        engine.processBlock (view);
        },
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        model.processBlock (b.getWritePointer (0) + start, s.channels > 1 ? b.getWritePointer (1) + start : nullptr, len);
    },
        changesAsTheyFall (s.changes, rate, engine, model), input, engineOut, modelOut);

    const auto d = compare (modelOut, engineOut, s.channels, tolerance);
    EXPECT_LT (d.largest, tolerance) << describe (d);
    EXPECT_GT (d.peak, 0.1); // the echoes are heard
}
} // namespace

TEST (TapeReference, EveryLfoShapeWithDepthRateAndStereoOffset)
{
    runScenario ({ "LFO shapes",
                   { { 0, [] (TarvosaDelay& d) { allHeadsOn (d); }, [] (refmodel::TapeModel& d) { allHeadsOn (d); } },
                     { 0, BOTH (setDelayTimeMs (180.0f)) },
                     { 0, BOTH (setTapSpacing (2.5f)) },
                     { 0, BOTH (setLfoShape (0)) },
                     { 0, BOTH (setLfoRateHz (3.0f)) },
                     { 0, BOTH (setLfoDepthMs (2.0f)) },
                     { 0, BOTH (setLfoStereoOffsetDegrees (90.0f)) },
                     { 0, BOTH (setGlobalFeedbackPercent (90.0f)) } },
                   { { 0.5, BOTH (setLfoShape (1)) },
                     { 0.7, BOTH (setLfoStereoOffsetDegrees (270.0f)) },
                     { 1.0, BOTH (setLfoShape (2)) },
                     { 1.2, BOTH (setLfoRateHz (41.0f)) },
                     { 1.5, BOTH (setLfoShape (3)) },
                     { 1.6, BOTH (setLfoRateHz (7.0f)) },
                     { 1.8, BOTH (setLfoDepthMs (5.0f)) },
                     { 2.0, BOTH (setLfoShape (4)) },
                     { 2.3, BOTH (setLfoStereoOffsetDegrees (0.0f)) },
                     { 2.5, BOTH (setLfoShape (0)) },
                     { 2.5, BOTH (setLfoRateHz (0.3f)) },
                     { 2.5, BOTH (setLfoDepthMs (0.5f)) } } });
}

TEST (TapeReference, TonePathDriveAndLevels)
{
    runScenario ({ "tone and drive",
                   { { 0, [] (TarvosaDelay& d) { allHeadsOn (d); }, [] (refmodel::TapeModel& d) { allHeadsOn (d); } },
                     { 0, BOTH (setDelayTimeMs (140.0f)) },
                     { 0, BOTH (setHighpassCutoffHz (300.0f)) },
                     { 0, BOTH (setLowpassCutoffHz (2500.0f)) },
                     { 0, BOTH (setDriveDb (12.0f)) },
                     { 0, BOTH (setGlobalFeedbackPercent (110.0f)) },
                     { 0, BOTH (setWetLevelDb (-6.0f)) },
                     { 0, BOTH (setLfoDepthMs (0.3f)) },
                     { 0, BOTH (setLfoRateHz (1.3f)) } },
                   { { 0.6, BOTH (setDriveDb (24.0f)) },
                     { 0.9, BOTH (setHighpassCutoffHz (60.0f)) },
                     { 1.1, BOTH (setLowpassCutoffHz (9000.0f)) },
                     { 1.4, BOTH (setDriveDb (-6.0f)) },
                     { 1.4, BOTH (setGlobalFeedbackPercent (70.0f)) },
                     { 1.8, BOTH (setWetLevelDb (3.0f)) },
                     { 2.1, BOTH (setHeadFeedbackLevelPercent (1, 90.0f)) },
                     { 2.1, BOTH (setHeadOutputLevelPercent (0, 10.0f)) },
                     { 2.4, BOTH (setWetLevelDb (-60.0f)) },
                     { 2.6, BOTH (setWetLevelDb (0.0f)) } } });
}

TEST (TapeReference, SpacingRowsGlidesPansAndSwitches)
{
    runScenario ({ "spacing, glides, pans",
                   { { 0, [] (TarvosaDelay& d) { allHeadsOn (d); }, [] (refmodel::TapeModel& d) { allHeadsOn (d); } },
                     { 0, BOTH (setDelayTimeMs (300.0f)) },
                     { 0, BOTH (setTapSpacing (1.0f)) },
                     { 0, BOTH (setGlideMs (50.0f)) },
                     { 0, BOTH (setGlobalFeedbackPercent (95.0f)) } },
                   { { 0.4, BOTH (setTapSpacing (4.7f)) },
                     { 0.6, BOTH (setDelayTimeMs (120.0f)) },
                     { 0.8, BOTH (setGlideMs (500.0f)) },
                     { 0.8, BOTH (setDelayTimeMs (420.0f)) },
                     { 1.0, BOTH (setGlideMs (120.0f)) }, // restarts the running glide from where it is
                     { 1.2, BOTH (setTapSpacing (9.0f)) },
                     { 1.3, BOTH (setHeadOutputPan (0, 50.0f)) },
                     { 1.3, BOTH (setHeadFeedbackPan (3, 50.0f)) },
                     { 1.5, BOTH (setHeadOutputActive (2, 0.0f)) },
                     { 1.6, BOTH (setHeadFeedbackActive (1, 0.0f)) },
                     { 1.7, BOTH (setTapSpacing (6.3f)) },
                     { 1.9, BOTH (setHeadOutputActive (2, 1.0f)) },
                     { 2.0, BOTH (setHeadOutputPan (1, -50.0f)) },
                     { 2.2, BOTH (setGlideMs (0.0f)) },
                     { 2.2, BOTH (setDelayTimeMs (1.0f)) }, // read positions below 4 samples
                     { 2.2, BOTH (setLfoDepthMs (1.0f)) },
                     { 2.2, BOTH (setLfoRateHz (5.0f)) },
                     { 2.6, BOTH (setDelayTimeMs (60.0f)) } } });
}

// A loop with more than unity gain at unity drive: the feedback runs into the soft
// clipper's curved part and its knee, where a driven loop would sit flat at the limit.
TEST (TapeReference, LoudLoopIntoTheClipperAtUnityDrive)
{
    runScenario ({ "loud loop",
                   { { 0, BOTH (setDelayTimeMs (70.0f)) },
                     { 0, BOTH (setHeadFeedbackLevelPercent (3, 100.0f)) },
                     { 0, BOTH (setHeadOutputLevelPercent (3, 25.0f)) },
                     { 0, BOTH (setGlobalFeedbackPercent (118.0f)) },
                     { 0, BOTH (setHighpassCutoffHz (20.0f)) },
                     { 0, BOTH (setLowpassCutoffHz (12000.0f)) } },
                   { { 1.5, BOTH (setGlobalFeedbackPercent (104.0f)) }, { 2.2, BOTH (setDriveDb (3.0f)) } } });
}

TEST (TapeReference, MonoBufferAndDefaultHeads)
{
    runScenario (
        { "mono, default heads",
          { { 0, BOTH (setDelayTimeMs (90.0f)) }, { 0, BOTH (setLfoDepthMs (1.5f)) }, { 0, BOTH (setLfoRateHz (2.0f)) } },
          { { 1.0, BOTH (setHeadFeedbackLevelPercent (3, 95.0f)) }, { 1.5, BOTH (setHeadOutputPan (3, -30.0f)) } },
          1 });
}

#undef BOTH
