// Soak: random automation of all parameters (SAFE held on) in 32-sample sub-blocks, with
// noise in and random MIDI notes, for a bounded time (10 s of audio at 48 kHz by
// default; VANTRELLE_SOAK_SECONDS sets more for a local run). The output stays finite and
// within +-1, SAFE keeps the loop gain of the requested settings at or below 1 after
// every sub-block, and once the automation stops the echo dies away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "ProcessorTestSupport.h"

using namespace processor_test;

namespace
{
constexpr int subBlock = 32;

// Loop gain of the settings the delay was asked for: the global feedback target times
// the larger side's summed head feedback gain (1 / threshold when SAFE limits it).
float requestedLoopGain (VantrelleEchoAudioProcessor& p)
{
    float gL = 0.0f, gR = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const auto& head = p.delay.getHead (k);
        const float level = head.switchedFeedbackLevel();
        const auto pan = TarvosaDelay::panGains (head.feedbackPan.get());
        gL += level * (pan.cl + pan.cr);
        gR += level * (pan.sl + pan.sr);
    }
    return p.delay.getGlobalFeedbackTarget() * std::max (gL, gR);
}
} // namespace

TEST (StressSoak, RandomAutomationOfEveryParameterWithSafeOnNeverRunsAway)
{
    const char* env = std::getenv ("VANTRELLE_SOAK_SECONDS");
    const double seconds = env != nullptr ? std::atof (env) : 10.0;

    Rig rig ({ { "SAFE", 1.0f } }, subBlock);
    auto& p = rig.p;

    std::mt19937 rng (2024);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto params = p.getParameters();

    juce::AudioBuffer<float> block (4, subBlock);
    juce::MidiBuffer midi;
    int nonFinite = 0, beyondOne = 0, runaways = 0;
    float worstLoopGain = 0.0f;

    const int subBlocks = (int) (seconds * rate / subBlock);
    for (int n = 0; n < subBlocks; ++n)
    {
        // A few parameter moves per sub-block, any parameter but SAFE; BYPASS rarely.
        for (int moves = (int) (rng() % 3); --moves >= 0;)
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) (rng() % (unsigned) params.size())]);
            if (param->paramID == "SAFE" || (param->paramID == "BYPASS" && rng() % 8 != 0))
                continue;
            param->setValueNotifyingHost (unit (rng));
        }
        if (n % 500 == 0)
            testing_helpers::setPlain (p, "BYPASS", 0.0f);

        midi.clear();
        if (rng() % 16 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + (int) (rng() % 60), (juce::uint8) (1 + rng() % 127)),
                           (int) (rng() % subBlock));
        if (rng() % 16 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 30 + (int) (rng() % 60)), (int) (rng() % subBlock));

        fillNoise (block, n, n % 2000 < 1000 ? 0.8f : 0.0f);
        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < subBlock; ++i)
            {
                const float x = block.getSample (c, i);
                nonFinite += ! std::isfinite (x);
                beyondOne += std::abs (x) > 1.0f;
            }

        const float loop = requestedLoopGain (p);
        worstLoopGain = std::max (worstLoopGain, loop);
        runaways += loop > 1.0f + 1e-5f;
    }

    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (beyondOne, 0);
    EXPECT_EQ (runaways, 0) << "worst requested loop gain " << worstLoopGain;

    // Automation stops with the echo audible and the loop as long as it gets: silence in,
    // the tail must die away rather than grow.
    rig.set ({ { "BYPASS", 0.0f },
               { "OPMODE", 0.0f },
               { "SYNCACTIVE", 0.0f },
               { "GDT", 300.0f },
               { "GWL", 0.0f },
               { "OG", 0.0f },
               { "GFBL", 120.0f },
               { "DRIVE", 0.0f },
               { "RDW", 0.0f },
               { "DUCKD", 0.0f } });
    auto second = [&] {
        float pk = 0.0f;
        for (int n = 0; n < (int) rate / subBlock; ++n)
        {
            block.clear();
            midi.clear();
            p.processBlock (block, midi);
            pk = std::max ({ pk, block.getMagnitude (0, 0, subBlock), block.getMagnitude (1, 0, subBlock) });
        }
        return pk;
    };
    const float first = second();
    float last = first;
    for (int s = 0; s < 5; ++s)
        last = second();
    EXPECT_LE (last, first + 1e-6f);
    EXPECT_LE (requestedLoopGain (p), 1.0f + 1e-5f);
}
