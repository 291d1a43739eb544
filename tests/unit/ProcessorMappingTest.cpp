#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "StateBlob.h"

#include <array>
#include <functional>
#include <random>

using namespace processor_test;

TEST (ProcessorMapping, ConversionsReachTheEngine)
{
    using P = VantrelleEchoAudioProcessor;
    struct Case
    {
        const char* id;
        float value;
        std::function<float (P&)> read;
        float expected;
    };
    const Case cases[] {
        { "GDL", -60.0f, [] (P& p) { return p.dryGain.getTargetValue(); }, 0.001f },
        { "GDL", 6.0f, [] (P& p) { return p.getDryGainTarget(); }, 1.9952623f },
        { "GWL", -60.0f, [] (P& p) { return p.delay.getWetLevelTarget(); }, 0.0f },
        { "GWL", -59.9f, [] (P& p) { return p.delay.getWetLevelTarget(); }, 0.0010115795f },
        { "IG", -60.0f, [] (P& p) { return p.inputGain.getTargetValue(); }, 0.0f },
        { "IG", 18.0f, [] (P& p) { return p.inputGain.getTargetValue(); }, 7.943282f },
        { "OG", -60.0f, [] (P& p) { return p.outputGain.getTargetValue(); }, 0.0f },
        { "PH1", -50.0f, [] (P& p) { return p.delay.getHead (0).outputPan.get(); }, 0.0f },
        { "PH1", 0.0f, [] (P& p) { return p.delay.getHead (0).outputPan.get(); }, 0.5f },
        { "PH1", 50.0f, [] (P& p) { return p.delay.getHead (0).outputPan.get(); }, 1.0f },
        { "FBPH3", -25.0f, [] (P& p) { return p.delay.getHead (2).feedbackPan.get(); }, 0.25f },
        { "WLH2", 30.0f, [] (P& p) { return p.delay.getHead (1).outputLevel.get(); }, 0.3f },
        { "FBH4", 80.0f, [] (P& p) { return p.delay.getHead (3).feedbackLevel.get(); }, 0.8f },
        { "EAH1", 1.0f, [] (P& p) { return p.delay.getHead (0).isOutputActive.load() ? 1.0f : 0.0f; }, 1.0f },
        { "FBAH4", 0.0f, [] (P& p) { return p.delay.getHead (3).isFeedbackActive.load() ? 1.0f : 0.0f; }, 0.0f },
        { "GTS", 5.5f, [] (P& p) { return p.delay.getTapSpacing(); }, 5.5f },
        { "DUCKT", -60.0f, [] (P& p) { return p.ducker.getThreshold(); }, 0.0f },
        { "DUCKD", 50.0f, [] (P& p) { return p.ducker.getDepth(); }, 0.5f },
        { "DUCKA", 20.0f, [] (P& p) { return p.ducker.getAttackMs(); }, 20.0f },
        { "RSIZEF", 0.3f, [] (P& p) { return p.reverb.getRoomSize(); }, 0.3f },
        { "RDC", 7.0f, [] (P& p) { return p.reverb.getDecayTime(); }, 7.0f },
        { "LOWPASS", 2000.0f, [] (P& p) { return p.delay.getLowpassCoefficient(); }, (float) onePole (2000.0) },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.set ({ { c.id, c.value } });
        rig.runSilence (20); // the audio thread takes the requests up; tone glides end
        EXPECT_NEAR (c.read (rig.p), c.expected, 1e-6f) << c.id << " = " << c.value;
    }
}

TEST (ProcessorMapping, DelayTimeParameterSetsTheDelayAndTheLastGlobalDelayTime)
{
    Rig rig ({ { "SYNCACTIVE", 0.0f } });
    rig.set ({ { "GDT", 1234.0f } });
    EXPECT_FLOAT_EQ (rig.p.delay.getDelayTimeMs(), 1234.0f);
    EXPECT_FLOAT_EQ (rig.p.lastGlobalDelayTime.load(), 1234.0f);
    EXPECT_FLOAT_EQ (rig.p.delay.getHead (3).targetDelaySamples.load(), 1234.0f * 48.0f);
}

TEST (ProcessorMapping, PreparationSetsTheRamps)
{
    Rig rig;
    EXPECT_EQ (rig.p.delay.getWetLevelRampSamples(), 959);
    EXPECT_EQ (rig.p.delay.getGlobalFeedbackRampSamples(), 959);
    EXPECT_EQ (rig.p.delay.getLfoRateRampSamples(), 960);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (rig.p.delay.getHeadDelayRampSamples (k), 9600);

    // The processor's gains glide over floor(48000 x 0.1) = 4800 samples.
    for (auto* gain : { &rig.p.inputGain, &rig.p.outputGain, &rig.p.dryGain })
    {
        EXPECT_FALSE (gain->isSmoothing());
        gain->setTargetValue (0.5f);
        int steps = 0;
        while (gain->isSmoothing() && steps < 100000)
        {
            gain->getNextValue();
            ++steps;
        }
        EXPECT_EQ (steps, 4800);
    }
}

TEST (ProcessorMapping, GainChangesGlideOverTheirRamp)
{
    Rig rig ({ { "RDW", 0.0f } });
    rig.set ({ { "OG", -60.0f } });
    auto b = rig.makeBlock (4800, 0.5f);
    rig.process (b);
    // Linear from 1 towards 0 over 4800 samples.
    EXPECT_NEAR (b.getSample (0, 0), 0.5f * (1.0f - 1.0f / 4800.0f), 1e-5f);
    EXPECT_NEAR (b.getSample (0, 2399), 0.25f, 1e-4f);
    EXPECT_NEAR (b.getSample (0, 4799), 0.0f, 1e-6f);
}

// "Glide (ms)" set while the heads glide: the glide restarts from where the delay is now,
// over the new length (multiplicative: equal ratios in equal times).
TEST (ProcessorMapping, GlideChangeRestartsARunningGlide)
{
    Rig rig ({ { "SYNCACTIVE", 0.0f } });
    rig.set ({ { "GDT", 1000.0f } }); // head 4: 24000 -> 48000 samples over 200 ms
    rig.runSilence (10);
    const float mid = rig.p.delay.getHeadCurrentDelay (3);
    ASSERT_GT (mid, 24000.0f);
    ASSERT_LT (mid, 48000.0f);

    rig.set ({ { "GLIDE", 1000.0f } });
    rig.runSilence (1);
    // Single-precision steps drift by a few samples over a glide this long.
    const double expected = mid * std::pow (48000.0 / mid, 512.0 / 48000.0);
    EXPECT_NEAR (rig.p.delay.getHeadCurrentDelay (3), expected, 4.0);
    EXPECT_GT (expected - mid, 100.0) << "a 200 ms glide would have moved about 1500 samples";

    // The same glide time again changes nothing: the glide that started one block ago
    // ends 48000 samples after its start, in block 94, not one block later.
    rig.p.parameterChanged ("GLIDE", 1000.0f);
    rig.runSilence (92);
    EXPECT_LT (rig.p.delay.getHeadCurrentDelay (3), 48000.0f);
    rig.runSilence (1);
    EXPECT_EQ (rig.p.delay.getHeadCurrentDelay (3), 48000.0f);
}

// A restored or changed "Glide (ms)" holds after the host prepares again (it is not
// dropped back to 200 ms).
TEST (ProcessorMapping, GlideSurvivesPreparation)
{
    {
        Rig rig;
        rig.set ({ { "GLIDE", 1000.0f } });
        rig.p.prepareToPlay (rate, blockSize);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (rig.p.delay.getHeadDelayRampSamples (k), 48000);
        rig.p.prepareToPlay (44100.0, blockSize);
        EXPECT_EQ (rig.p.delay.getHeadDelayRampSamples (3), 44100);
    }
    {
        // Restored into a fresh instance before its first preparation.
        juce::ScopedJuceInitialiser_GUI juce;
        VantrelleEchoAudioProcessor source, target;
        testing_helpers::setPlain (source, "GLIDE", 1000.0f);
        const auto blob = testing_helpers::saveState (source);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        target.prepareToPlay (rate, blockSize);
        EXPECT_EQ (target.delay.getHeadDelayRampSamples (3), 48000);
    }
}

TEST (ProcessorMapping, RoutingAndBypassAskForAResetOnlyOnChange)
{
    struct Step
    {
        const char* id;
        float value;
        bool resets;
    };
    const Step steps[] {
        { "RR", 2.0f, false },                                                          // already END
        { "RR", 0.0f, true },     { "RR", 0.0f, false },     { "BYPASS", 0.0f, false }, // already off
        { "BYPASS", 1.0f, true }, { "BYPASS", 0.0f, false },                            // switching off does not reset
    };

    Rig rig;
    for (const auto& s : steps)
    {
        rig.p.resetRequested.store (false);
        rig.p.parameterChanged (s.id, s.value);
        EXPECT_EQ (rig.p.resetRequested.load(), s.resets) << s.id << " = " << s.value;
    }
    EXPECT_EQ (rig.p.reverbRouting.load(), 0);
    EXPECT_FALSE (rig.p.isBypassed.load());
}

TEST (ProcessorMapping, UnknownIdsAndNonFiniteValuesAreIgnored)
{
    Rig rig;
    rig.p.parameterChanged ("NOPE", 1.0f);
    rig.p.parameterChanged ("RR", std::numeric_limits<float>::quiet_NaN());
    rig.p.parameterChanged ("IG", std::numeric_limits<float>::quiet_NaN());
    rig.p.parameterChanged ("GDL", std::numeric_limits<float>::infinity());
    rig.runSilence (1);
    EXPECT_EQ (rig.p.reverbRouting.load(), 2);
    EXPECT_EQ (rig.p.inputGain.getTargetValue(), 1.0f);
    EXPECT_EQ (rig.p.dryGain.getTargetValue(), 1.0f);
    EXPECT_EQ (rig.p.getDryGainTarget(), 1.0f);
}

//======================================================================================
// SAFE

namespace
{
// Head 4 feeds back at 100 %, head 3 at 25 %: loop gain 1.25, so SAFE allows 80 %.
const Settings loopGainOneQuarter { { "FBH4", 100.0f }, { "FBAH3", 1.0f }, { "FBH3", 25.0f } };
} // namespace

TEST (ProcessorSafe, ClampMovesGfblWithinATimerTick)
{
    Rig rig (loopGainOneQuarter);
    ASSERT_FLOAT_EQ (rig.value ("GFBL"), 100.0f);
    EXPECT_NEAR (rig.p.delay.getFeedbackSafeThreshold(), 0.8f, 1e-6f);

    rig.runSilence (1);
    EXPECT_NEAR (rig.p.pendingFeedbackLevel.load(), 0.8f, 1e-6f);
    EXPECT_NEAR (rig.p.delay.getGlobalFeedbackTarget(), 0.8f, 1e-6f);

    ASSERT_TRUE (testing_helpers::pumpUntil ([&] { return rig.p.pendingFeedbackLevel.load() == -1.0f; }))
        << "the timer never took the clamped level";
    EXPECT_NEAR (rig.value ("GFBL"), 80.0f, 0.01f);
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f);

    // The written value is no clamp: nothing more is reported.
    rig.runSilence (1);
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f);
    EXPECT_NEAR (rig.p.delay.getGlobalFeedbackTarget(), 0.8f, 1e-4f);
}

TEST (ProcessorSafe, GfblAboveTheLimitComesBackToIt)
{
    // Only head 4 at 100 %: the limit is 1.0; GFBL 120 is clamped and moved back to 100.
    Rig rig ({ { "FBH4", 100.0f } });
    rig.set ({ { "GFBL", 120.0f } });
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.delay.getGlobalFeedbackTarget(), 1.0f);
    rig.p.timerCallback();
    EXPECT_FLOAT_EQ (rig.value ("GFBL"), 100.0f);

    // SAFE off: 120 % goes through.
    rig.set ({ { "SAFE", 0.0f }, { "GFBL", 120.0f } });
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.delay.getGlobalFeedbackTarget(), 1.2f);
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f);
}

TEST (ProcessorSafe, AppliesWhileBypassed)
{
    Rig rig ({ { "FBH4", 100.0f }, { "BYPASS", 1.0f } });
    rig.set ({ { "GFBL", 120.0f } });
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.pendingFeedbackLevel.load(), 1.0f);
    EXPECT_FLOAT_EQ (rig.p.delay.getGlobalFeedbackTarget(), 1.0f);
}

// The clamp is a value GFBL can hold: once the timer writes it back, the loop runs at
// exactly the gain it ran at before, so when the write-back lands never changes the sound
// (a saved state renders the same, whether it was saved before or after the write-back).
TEST (ProcessorSafe, TheWrittenBackLimitLeavesTheLoopGainAsItWas)
{
    const Settings cases[] {
        loopGainOneQuarter,                                            // limit 80 %
        { { "FBH4", 100.0f } },                                        // 100 %
        { { "FBAH2", 1.0f }, { "FBPH2", -20.0f }, { "FBH4", 60.0f } }, // panned heads
        { { "FBAH1", 1.0f }, { "FBH1", 77.0f }, { "FBH4", 100.0f } },  // 1 / 1.77
        { { "FBAH1", 1.0f },
          { "FBAH2", 1.0f },
          { "FBAH3", 1.0f },
          { "FBH1", 100.0f },
          { "FBH2", 100.0f },
          { "FBH3", 100.0f },
          { "FBH4", 100.0f } }, // all four: 25 %
        { { "FBAH3", 1.0f }, { "FBH3", 33.3f }, { "FBPH3", 17.0f }, { "FBH4", 91.0f } },
    };

    for (const auto& settings : cases)
    {
        Rig rig (settings);
        rig.set ({ { "GFBL", 120.0f } });
        rig.runSilence (1);

        const auto threshold = rig.p.delay.getFeedbackSafeThreshold();
        const auto clamped = rig.p.delay.getGlobalFeedbackTarget();
        SCOPED_TRACE ("threshold " + juce::String (threshold, 9));
        ASSERT_LT (threshold, 1.2f);
        EXPECT_LE (clamped, threshold);
        EXPECT_LT (threshold - clamped, 1.0001e-4f) << "more than one step below";
        EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), clamped);

        rig.p.timerCallback();
        EXPECT_EQ (TarvosaDelay::feedbackFromPercent (rig.value ("GFBL")), clamped) << rig.value ("GFBL");

        rig.runSilence (1);
        EXPECT_EQ (rig.p.delay.getGlobalFeedbackTarget(), clamped) << "the write-back moved the loop gain";
        EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f) << "the written value was clamped again";
    }
}

// Over the whole range, against the processor's own GFBL: the limit is the largest value
// GFBL holds whose gain is within the threshold, and GFBL stores that very value.
TEST (ProcessorSafe, TheLimitIsTheLargestStepTheParameterHoldsWithinTheThreshold)
{
    Rig rig;
    auto* gfbl = dynamic_cast<juce::RangedAudioParameter*> (rig.p.apvts.getParameter ("GFBL"));
    ASSERT_NE (gfbl, nullptr);
    const auto& range = gfbl->getNormalisableRange();
    ASSERT_GT (range.interval, 0.0f);

    std::mt19937 rng (26);
    std::uniform_real_distribution<float> thresholds (0.05f, 1.2f);

    for (int i = 0; i < 20000; ++i)
    {
        const auto threshold = i < 3 ? std::array { 1.2f, 1.0f, 0.25f }[(size_t) i] : thresholds (rng);
        const auto limit = rig.p.delay.safeFeedbackLimit (threshold);
        ASSERT_LE (limit, threshold) << threshold;

        gfbl->setValueNotifyingHost (gfbl->convertTo0to1 (limit * 100.0f));
        const auto stored = rig.value ("GFBL");
        ASSERT_EQ (TarvosaDelay::feedbackFromPercent (stored), limit) << threshold;

        if (stored >= range.end)
            continue; // the top of the range: no step above
        const auto nextStep = range.snapToLegalValue (stored + range.interval);
        ASSERT_GT (TarvosaDelay::feedbackFromPercent (nextStep), threshold) << threshold << " has a larger step within";
    }
}

// A clamp reported before a newer, lower GFBL setting must not overwrite that setting.
TEST (ProcessorSafe, StaleClampNeverRevertsANewerSetting)
{
    Rig rig ({ { "FBH4", 100.0f } });
    rig.set ({ { "GFBL", 120.0f } });
    rig.runSilence (1);
    ASSERT_FLOAT_EQ (rig.p.pendingFeedbackLevel.load(), 1.0f);

    rig.set ({ { "GFBL", 50.0f } }); // the user turns it down before the timer ticks
    rig.p.timerCallback();
    EXPECT_FLOAT_EQ (rig.value ("GFBL"), 50.0f);

    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.delay.getGlobalFeedbackTarget(), 0.5f);
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f);
}

// Raising the loop gain below a GFBL of 100 % clamps once the threshold drops.
TEST (ProcessorSafe, HeadChangesThatLowerTheLimitClampOnTheNextBlock)
{
    Rig rig;
    rig.runSilence (1);
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f) << "defaults are within the limit";

    rig.set ({ { "FBAH1", 1.0f }, { "FBH1", 100.0f }, { "FBH4", 100.0f } }); // loop gain 2
    rig.runSilence (1);
    EXPECT_NEAR (rig.p.pendingFeedbackLevel.load(), 0.5f, 1e-6f);
    rig.p.timerCallback();
    EXPECT_NEAR (rig.value ("GFBL"), 50.0f, 0.01f);
}

//======================================================================================
// The service timer (SAFE hand-over, preset name work) runs only while there is
// something to serve.

namespace
{
float savedPlainValue (VantrelleEchoAudioProcessor& p, const char* id)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    const auto xml = StateBlob::read (blob.getData(), (int) blob.getSize());

    if (xml != nullptr)
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");

    return -1.0f;
}
} // namespace

TEST (ProcessorSafe, ASavedStateCarriesAClampTheTimerHasNotHandedOver)
{
    // A host that never runs the message loop (or saves before the next tick) saves the
    // clamped level, as after the tick, and the host hears of it.
    Rig rig (loopGainOneQuarter);
    rig.runSilence (1);
    ASSERT_NEAR (rig.p.pendingFeedbackLevel.load(), 0.8f, 1e-6f);

    EXPECT_NEAR (savedPlainValue (rig.p, "GFBL"), 80.0f, 0.01f);
    EXPECT_NEAR (rig.value ("GFBL"), 80.0f, 0.01f);
    EXPECT_EQ (rig.p.pendingFeedbackLevel.load(), -1.0f);
}

TEST (ProcessorService, RestsAfterATickWithoutAudioAndWakesForWhatNeedsIt)
{
    Rig rig;
    using testing_helpers::pumpUntil;

    // Blocks keep it running; a tick after the last block lets it rest.
    rig.runSilence (1);
    EXPECT_TRUE (rig.p.isServiceRunning());
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.p.isServiceRunning(); })) << "the service never rested";

    // A parameter change on the message thread wakes it (and the name's mark is made).
    rig.set ({ { "GDT", 321.0f } });
    EXPECT_TRUE (rig.p.isServiceRunning());
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.p.isServiceRunning(); }));

    // The audio thread wakes nothing: its clamp waits, and an opening editor or the next
    // preparation hands it over.
    rig.set ({ { "FBH4", 100.0f }, { "FBAH3", 1.0f }, { "FBH3", 25.0f } });
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.p.isServiceRunning(); }));
    rig.runSilence (1);
    EXPECT_FALSE (rig.p.isServiceRunning());
    ASSERT_NEAR (rig.p.pendingFeedbackLevel.load(), 0.8f, 1e-6f);

    rig.p.prepareToPlay (rate, blockSize);
    EXPECT_TRUE (rig.p.isServiceRunning());
    ASSERT_TRUE (pumpUntil ([&] { return rig.p.pendingFeedbackLevel.load() == -1.0f; }));
    EXPECT_NEAR (rig.value ("GFBL"), 80.0f, 0.01f);
    EXPECT_TRUE (pumpUntil ([&] { return ! rig.p.isServiceRunning(); }));
}
