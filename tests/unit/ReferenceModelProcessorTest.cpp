// The whole block road against a model built from the reference models: input gain,
// the wet copy, the reverb before the delay, after it or on the whole mix, the ducker on
// the gained dry signal, the dry level and the output gain. The settings make the three
// orders sound different: a driven, modulated, fed-back echo, ducked, and a large reverb.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "ReferenceModelTestSupport.h"
#include "ReferenceModels.h"

using namespace refmodel_test;

namespace
{
// The processor's settings applied to the reference models, by parameter ID and plain
// value.
struct ProcessorModel
{
    // The three models with the same roles as the processor's tape loop, ducker and reverb.
    refmodel::TapeModel tape;
    refmodel::DuckerModel ducker;
    refmodel::ReverbModel reverb;
    // Linear gains that start at unity and move toward their targets over a ramp set in prepare.
    refmodel::LinearF inputGain { 1.0f }, dryGain { 1.0f }, outputGain { 1.0f };
    // Starts at 2, which process treats like any routing other than 0 or 1: the reverb runs on the
    // summed mix.
    int routing = 2;
    // Set by a routing change; the next process call clears the loop and reverb and snaps the
    // gains before any audio.
    bool resetPending = false;

    // The head index is the ID's last character less '1', so "FBH2" gives head 1; this only works
    // for single-digit heads.
    static int headOf (const juce::String& id) { return id.getLastCharacter() - '1'; }

    // Routes one plain parameter value to its model setter by ID; an ID that matches no branch,
    // such as "SYNCACTIVE", is ignored. The dry gain's floor is -100 dB, while input and output
    // gains use -60 dB, and on/off switches count as on above 0.5.
    void set (const juce::String& id, float v)
    {
        if (id == "IG")
            inputGain.setTarget (refmodel::dbToGain (v, -60.0f));
        else if (id == "OG")
            outputGain.setTarget (refmodel::dbToGain (v, -60.0f));
        else if (id == "GDL")
            dryGain.setTarget (refmodel::dbToGain (v, -100.0f));
        else if (id == "GWL")
            tape.setWetLevelDb (v);
        else if (id == "GDT")
            tape.setDelayTimeMs (v);
        else if (id == "GTS")
            tape.setTapSpacing (v);
        else if (id == "GLIDE")
            tape.setGlideMs (v);
        else if (id == "GFBL")
            tape.setGlobalFeedbackPercent (v);
        else if (id.startsWith ("FBH"))
            tape.setHeadFeedbackLevelPercent (headOf (id), v);
        else if (id.startsWith ("WLH"))
            tape.setHeadOutputLevelPercent (headOf (id), v);
        else if (id.startsWith ("FBPH"))
            tape.setHeadFeedbackPan (headOf (id), v);
        else if (id.startsWith ("PH"))
            tape.setHeadOutputPan (headOf (id), v);
        else if (id.startsWith ("EAH"))
            tape.setHeadOutputActive (headOf (id), v > 0.5f);
        else if (id.startsWith ("FBAH"))
            tape.setHeadFeedbackActive (headOf (id), v > 0.5f);
        else if (id == "DMW")
            tape.setLfoShape ((int) v);
        else if (id == "DMSO")
            tape.setLfoStereoOffsetDegrees (v);
        else if (id == "DMR")
            tape.setLfoRateHz (v);
        else if (id == "DMD")
            tape.setLfoDepthMs (v);
        else if (id == "HIPASS")
            tape.setHighpassCutoffHz (v);
        else if (id == "LOWPASS")
            tape.setLowpassCutoffHz (v);
        else if (id == "DRIVE")
            tape.setDriveDb (v);
        else if (id == "DUCKT")
            ducker.setThreshold (v);
        else if (id == "DUCKD")
            ducker.setDepth (v);
        else if (id == "DUCKA")
            ducker.setAttack (v);
        else if (id == "DUCKR")
            ducker.setRelease (v);
        else if (id == "RDW")
            reverb.setMix (v);
        else if (id == "RDC")
            reverb.setDecayTime (v);
        else if (id == "RDIFF")
            reverb.setDiffusion (v);
        else if (id == "RSIZEF")
            reverb.setSize (v);
        else if (id == "RLP")
            reverb.setLowpassCutoff (v);
        else if (id == "RHP")
            reverb.setHighpassCutoff (v);
        else if (id == "RMD")
            reverb.setModulationDepth (v);
        else if (id == "RMR")
            reverb.setModulationRate (v);
        else if (id == "RR" && (int) v != routing)
        {
            // Only a routing that differs from the current one schedules a reset, so setting the
            // same routing again leaves the loop ringing.
            routing = (int) v;
            resetPending = true;
        }
    }

    // The three gains share one ramp length from rampSamples (sr, 0.1).
    void prepare (double sr)
    {
        tape.prepare (sr);
        ducker.prepare (sr);
        for (auto* g : { &inputGain, &dryGain, &outputGain })
            g->setRamp (refmodel::rampSamples (sr, 0.1));
        reverb.prepare (sr);
    }

    // Steps the gain once per sample and applies that one value to both channels, so left and
    // right stay in step.
    static void applyGain (refmodel::LinearF& g, float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = g.next();
            l[i] *= v;
            r[i] *= v;
        }
    }

    void process (float* l, float* r, int n)
    {
        // The reset touches the tape, the reverb and the gains but not the ducker, whose state
        // runs on across routing changes.
        if (resetPending)
        {
            resetPending = false;
            tape.reset();
            reverb.reset();
            for (auto* g : { &inputGain, &dryGain, &outputGain })
                g->snap();
        }

        // The input gain comes first, so both the ducker's key and the wet copy carry it.
        applyGain (inputGain, l, r, n);
        const std::vector<float> sideL (l, l + n), sideR (r, r + n);
        std::vector<float> wetL (l, l + n), wetR (r, r + n);

        // Routing 0 puts the reverb before the tape loop, 1 after it, and any other value leaves
        // the wet path without reverb here.
        if (routing == 0)
        {
            reverb.processBlock (wetL.data(), wetR.data(), n);
            tape.processBlock (wetL.data(), wetR.data(), n);
        }
        else
        {
            tape.processBlock (wetL.data(), wetR.data(), n);
            if (routing == 1)
                reverb.processBlock (wetL.data(), wetR.data(), n);
        }
        float* wet[2] = { wetL.data(), wetR.data() };
        // The ducker lowers the wet copy only, keyed by the gained dry signal saved before the wet
        // processing.
        ducker.processBlock (wet, 2, sideL.data(), sideR.data(), n);

        // The dry level applies to the gained input, which is then summed with the ducked wet
        // signal.
        applyGain (dryGain, l, r, n);
        for (int i = 0; i < n; ++i)
        {
            l[i] += wetL[(size_t) i];
            r[i] += wetR[(size_t) i];
        }
        // For the remaining routings the reverb processes dry and wet together.
        if (routing != 0 && routing != 1)
            reverb.processBlock (l, r, n);

        // The output gain is followed by a hard limit at ±1.
        applyGain (outputGain, l, r, n);
        for (int i = 0; i < n; ++i)
        {
            l[i] = std::clamp (l[i], -1.0f, 1.0f);
            r[i] = std::clamp (r[i], -1.0f, 1.0f);
        }
    }
};

using Settings = std::vector<std::pair<const char*, float>>;

// A driven, modulated echo with feedback on two heads, ducked by the playing, and a
// large, bright reverb.
const Settings sound {
    { "SYNCACTIVE", 0.0f }, { "GDT", 230.0f },  { "GTS", 3.6f },     { "GWL", -2.0f },     { "GDL", -3.0f },
    { "IG", 2.0f },         { "OG", -1.0f },    { "GFBL", 100.0f },  { "EAH2", 1.0f },     { "FBAH2", 1.0f },
    { "WLH2", 70.0f },      { "FBH2", 25.0f },  { "PH2", -40.0f },   { "FBPH2", 30.0f },   { "WLH4", 60.0f },
    { "FBH4", 40.0f },      { "PH4", 35.0f },   { "DRIVE", 14.0f },  { "HIPASS", 150.0f }, { "LOWPASS", 6000.0f },
    { "DMW", 2.0f },        { "DMD", 1.6f },    { "DMR", 2.5f },     { "DMSO", 120.0f },   { "DUCKD", 70.0f },
    { "DUCKT", -30.0f },    { "DUCKA", 5.0f },  { "DUCKR", 150.0f }, { "RDW", 45.0f },     { "RSIZEF", 0.8f },
    { "RDC", 4.0f },        { "RDIFF", 0.72f }, { "RLP", 9000.0f },  { "RHP", 120.0f },    { "RMD", 0.8f },
    { "RMR", 1.7f },
};

// Largest allowed sample difference between the processor and the model.
constexpr double tolerance = 1.0e-4;

struct Change
{
    double atSeconds;
    const char* id;
    float value;
};

// The processor and the model, both fed the processor's own plain values; returns the
// largest difference and the model's output.
juce::AudioBuffer<float> runBoth (int routing, const std::vector<Change>& changes, double seconds, Difference& difference)
{
    // The Rig prepares once with default settings; the processor is prepared again below after the
    // sound and routing are set, so the run starts from those values without gliding.
    processor_test::Rig rig;
    rig.set (sound);
    rig.set ({ { "RR", (float) routing } });
    rig.p.prepareToPlay (rate, 512);

    ProcessorModel model;
    // The model gets each value as the processor reports it back, so any rounding or limiting the
    // parameters apply reaches both sides.
    for (const auto& id : Parameters::allIds())
        model.set (id, rig.value (id.toRawUTF8()));
    // Setting "RR" to 0 or 1 above schedules a reset that would otherwise run on the model's first
    // block.
    model.resetPending = false; // the processor's first block serves its reset: nothing to clear yet
    model.prepare (rate);

    const int n = (int) (seconds * rate);
    const auto input = programme (n, 5);
    size_t next = 0;
    juce::AudioBuffer<float> engineOut, modelOut;
    renderBoth (
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        // The processor block has every bus channel, with the sidechain left silent; only the main
        // pair is copied in and back out.
        auto block = rig.makeBlock (len);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, b, c, start, len);
        rig.process (block);
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, start, block, c, 0, len);
        },
        [&] (juce::AudioBuffer<float>& b, int start, int len) {
        model.process (b.getWritePointer (0) + start, b.getWritePointer (1) + start, len);
    },
        [&] (int start) {
        // Applies each change whose time in samples is at or before the block's start, so a change
        // lands on the first block boundary at or after its time: 0.8 s is sample 38400, the start
        // of block 75 at 512 samples.
        while (next < changes.size() && (int) (changes[next].atSeconds * rate) <= start)
        {
            rig.set ({ { changes[next].id, changes[next].value } });
            // The model is fed the value read back from the processor rather than the raw change.
            model.set (changes[next].id, rig.value (changes[next].id));
            ++next;
        }
        }, input, engineOut, modelOut);

    difference = compare (modelOut, engineOut, 2, tolerance);
    return modelOut;
}
} // namespace

TEST (ProcessorReference, PrePostAndEndMatchTheModelAndSoundDifferent)
{
    const std::vector<Change> changes {
        { 0.8, "RSIZEF", 0.4f }, { 1.0, "DRIVE", 20.0f }, { 1.2, "DMR", 6.0f },  { 1.4, "DUCKD", 100.0f },
        { 1.6, "GDT", 310.0f },  { 1.8, "RDW", 70.0f },   { 2.0, "GDL", -8.0f }, { 2.2, "IG", -3.0f },
    };
    // Indexed by routing number: 0, 1 and 2.
    const char* names[] = { "PRE", "POST", "END" };
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int routing = 0; routing < 3; ++routing)
    {
        SCOPED_TRACE (names[routing]);
        Difference d;
        outputs.push_back (runBoth (routing, changes, 2.5, d));
        EXPECT_LT (d.largest, tolerance) << describe (d);
        // Requires a loud output, so a match cannot come from near silence.
        EXPECT_GT (d.peak, 0.3);
    }

    // Each order is heard: the three differ by far more than the tolerance.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT (compare (outputs[(size_t) a], outputs[(size_t) b], 2).largest, 1000 * tolerance)
                << names[a] << " against " << names[b];
}

TEST (ProcessorReference, RoutingChangesMidRunResetTheLoopAndTheReverb)
{
    Difference d;
    // Moves the routing 0 to 1 to 2 and back to 0, each change resetting the model's loop and
    // reverb, then changes the LFO shape after the last reset.
    runBoth (0, { { 0.7, "RR", 1.0f }, { 1.3, "RR", 2.0f }, { 1.9, "RR", 0.0f }, { 2.1, "DMW", 4.0f } }, 2.6, d);
    EXPECT_LT (d.largest, tolerance) << describe (d);
}
