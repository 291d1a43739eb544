#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

using namespace processor_test;
using testing_helpers::blobOf;

namespace
{
juce::MemoryBlock documentWith (std::initializer_list<std::pair<const char*, float>> params, const char* name = "P")
{
    juce::String text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ProgramName=\"" + juce::String (name) + "\">";
    for (const auto& [id, value] : params)
        text << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>";
    text << "</Vantrelle_Echo>";
    return blobOf (text);
}

void load (VantrelleEchoAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Calls a function whenever the given parameter changes (as a host's audio thread or
// another listener would act in the middle of a load).
struct DuringLoad : juce::AudioProcessorValueTreeState::Listener
{
    DuringLoad (VantrelleEchoAudioProcessor& proc, const juce::String& parameterId, std::function<void()> fn)
        : p (proc), id (parameterId), action (std::move (fn))
    {
        p.apvts.addParameterListener (id, this);
    }
    ~DuringLoad() override { p.apvts.removeParameterListener (id, this); }
    void parameterChanged (const juce::String&, float) override { action(); }

    VantrelleEchoAudioProcessor& p;
    juce::String id;
    std::function<void()> action;
};
} // namespace

TEST (ProcessorState, HostRestoreTakesSafeAndBypassFromTheState)
{
    Rig rig;
    load (rig.p, documentWith ({ { "SAFE", 0.0f }, { "BYPASS", 1.0f }, { "GDT", 900.0f } }));
    EXPECT_EQ (rig.value ("SAFE"), 0.0f);
    EXPECT_EQ (rig.value ("BYPASS"), 1.0f);
    EXPECT_TRUE (rig.p.isBypassed.load());
    EXPECT_EQ (rig.value ("GDT"), 900.0f);
    EXPECT_TRUE (rig.p.resetRequested.load());
    EXPECT_FALSE (rig.p.delay.getSafeMode()) << "the delay follows SAFE in the next block";
    rig.runSilence (1);
    EXPECT_FALSE (rig.p.delay.getSafeMode());
}

// SAFE is a safety limit: a load that applies nothing, or a document that does not
// mention SAFE, leaves it as it was (on or off).
TEST (ProcessorState, SafeStaysAsItWasWhenTheLoadDoesNotSetIt)
{
    const juce::MemoryBlock garbage ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
    const juce::MemoryBlock loads[] {
        garbage,
        blobOf ("<Some_Other_Plugin><PARAM id=\"GDT\" value=\"900\"/></Some_Other_Plugin>"),
        documentWith ({ { "GDT", 900.0f } }),
        juce::MemoryBlock(),
    };

    for (const float safeBefore : { 1.0f, 0.0f })
    {
        for (size_t i = 0; i < std::size (loads); ++i)
        {
            Rig rig ({ { "SAFE", safeBefore }, { "GDT", 700.0f } });
            rig.p.resetRequested.store (false);
            load (rig.p, loads[i]);

            EXPECT_EQ (rig.value ("SAFE"), safeBefore) << "load " << i;
            EXPECT_TRUE (rig.p.resetRequested.load()) << "load " << i;
            rig.runSilence (1);
            EXPECT_EQ (rig.p.delay.getSafeMode(), safeBefore > 0.5f) << "load " << i;
            EXPECT_EQ (rig.value ("GDT"), i == 2 ? 900.0f : 700.0f) << "load " << i;
        }
    }
}

TEST (ProcessorState, FailedHostLoadChangesNothingElse)
{
    Rig rig ({ { "OG", -3.0f } });
    rig.p.presetsHandler.setProgramName ("Kept");
    const auto before = testing_helpers::saveState (rig.p);

    load (rig.p, blobOf ("<Vantrelle_Echo"));
    EXPECT_EQ (testing_helpers::saveState (rig.p), before);
    EXPECT_EQ (rig.p.presetsHandler.getProgramName(), "Kept");
}

// A preset (the preset-loading flag raised) brings the sound, not SAFE and BYPASS; with
// the delay-time lock on, the sync switch, the division and the delay time stay too.
TEST (ProcessorState, PresetLoadKeepsSafeBypassAndTheLockedDelayTime)
{
    const auto preset = documentWith ({ { "SAFE", 0.0f },
                                        { "BYPASS", 1.0f },
                                        { "GDT", 900.0f },
                                        { "SYNCACTIVE", 0.0f },
                                        { "SYNCDIV", 7.0f },
                                        { "OG", -6.0f } },
                                      "Preset");

    for (const bool locked : { false, true })
    {
        Rig rig ({ { "GDT", 700.0f } });
        rig.p.isDelayTimeLocked.store (locked);
        rig.p.isLoadingPreset.store (true);
        load (rig.p, preset);
        rig.p.isLoadingPreset.store (false);

        EXPECT_EQ (rig.value ("SAFE"), 1.0f) << locked;
        EXPECT_EQ (rig.value ("BYPASS"), 0.0f) << locked;
        EXPECT_FALSE (rig.p.isBypassed.load()) << locked;
        EXPECT_EQ (rig.value ("OG"), -6.0f) << locked;
        EXPECT_EQ (rig.value ("GDT"), locked ? 700.0f : 900.0f) << locked;
        EXPECT_EQ (rig.p.lastGlobalDelayTime.load(), locked ? 700.0f : 900.0f) << locked;
        EXPECT_EQ (rig.value ("SYNCACTIVE"), locked ? 1.0f : 0.0f) << locked;
        EXPECT_EQ (rig.value ("SYNCDIV"), locked ? 4.0f : 7.0f) << locked;
        // SAFE came back against the preset's value: that is a change, so the name is marked.
        EXPECT_EQ (rig.p.presetsHandler.getProgramName(), "Preset*") << locked;
    }

    // A preset that matches SAFE and BYPASS leaves its name unmarked.
    Rig rig;
    rig.p.isLoadingPreset.store (true);
    load (rig.p, documentWith ({ { "SAFE", 1.0f }, { "BYPASS", 0.0f }, { "GDT", 900.0f } }, "Clean"));
    rig.p.isLoadingPreset.store (false);
    EXPECT_EQ (rig.p.presetsHandler.getProgramName(), "Clean");
}

TEST (ProcessorState, PresetLoadOfABadFileKeepsSafeAndBypass)
{
    Rig rig ({ { "SAFE", 1.0f }, { "BYPASS", 1.0f } });
    rig.p.isLoadingPreset.store (true);
    load (rig.p, blobOf ("not a state"));
    rig.p.isLoadingPreset.store (false);
    EXPECT_EQ (rig.value ("SAFE"), 1.0f);
    EXPECT_EQ (rig.value ("BYPASS"), 1.0f);
}

// The audio thread may serve the reset request while the load is still setting values:
// the request is raised again at the end, so the loaded state starts from silence.
TEST (ProcessorState, ResetIsRequestedAgainWhenTheLoadEnds)
{
    Rig rig;
    DuringLoad servesReset (rig.p, "GDT", [&] { rig.p.resetRequested.store (false); });
    load (rig.p, documentWith ({ { "GDT", 900.0f } }));
    EXPECT_TRUE (rig.p.resetRequested.load());
}

// SAFE limiting rests while the values arrive: a block that runs between "GFBL 120"
// and the head settings that allow it must not clamp the loaded feedback.
TEST (ProcessorState, HalfLoadedStateIsNeverClamped)
{
    Rig rig ({ { "FBH4", 100.0f } }); // limit 1.0
    {
        // Runs just before the processor hears the new FBH4 (later listeners are told
        // first), so GFBL 120 is in and the limit is still 1.0.
        DuringLoad audioBlock (rig.p, "FBH4", [&] { rig.runSilence (1); });
        // GFBL first, then the head setting that raises the limit to 1.2.
        load (rig.p, documentWith ({ { "GFBL", 120.0f }, { "FBH4", 50.0f } }));
    }
    EXPECT_FLOAT_EQ (rig.p.delay.getFeedbackSafeThreshold(), 1.2f);

    rig.runSilence (1);
    rig.p.timerCallback();
    EXPECT_FLOAT_EQ (rig.value ("GFBL"), 120.0f);
    EXPECT_FLOAT_EQ (rig.p.delay.getGlobalFeedbackTarget(), 1.2f);
    EXPECT_TRUE (rig.p.delay.getSafeMode());
}

// A load drops a clamp still waiting for the timer: it belonged to the old state.
TEST (ProcessorState, LoadDropsAPendingClamp)
{
    Rig rig ({ { "FBH4", 100.0f } });
    rig.set ({ { "GFBL", 120.0f } });
    rig.runSilence (1);
    ASSERT_FLOAT_EQ (rig.p.pendingFeedbackLevel.load(), 1.0f);

    load (rig.p, documentWith ({ { "FBH4", 50.0f } }));
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f);
}

// The whole loop: a saved state restored into a fresh instance sounds the same.
TEST (ProcessorState, RestoredStateReproducesTheOutput)
{
    const Settings settings { { "GDT", 123.0f }, { "SYNCACTIVE", 0.0f }, { "GTS", 7.0f },        { "EAH2", 1.0f },
                              { "FBH4", 70.0f }, { "DRIVE", 6.0f },      { "LOWPASS", 3000.0f }, { "RR", 1.0f },
                              { "RDW", 30.0f },  { "OG", -3.0f } };
    Rig original (settings);
    const auto blob = testing_helpers::saveState (original.p);

    Rig restored;
    load (restored.p, blob);
    restored.p.prepareToPlay (rate, blockSize);
    original.p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> in (2, 20000);
    fillNoise (in, 5, 0.2f);
    const auto a = render (original, in);
    const auto b = render (restored, in);
    EXPECT_TRUE (sameBits (a, b));
    EXPECT_GT (peak (a, 0, 10000, 20000), 0.01f);
}
