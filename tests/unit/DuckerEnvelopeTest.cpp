// The ducker follows its sidechain at every depth: while the depth is 0 it takes nothing
// off, but its envelope moves exactly as it would while ducking, so turning the depth up
// ducks at once by the level the sidechain already has.
#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "SmoothDucker.h"

using namespace dsptest;

TEST (DuckerEnvelope, FollowsTheSidechainAtDepthZero)
{
    SmoothDucker idle, ducking;
    for (auto* d : { &idle, &ducking })
    {
        d->prepare (sampleRate);
        d->setThreshold (-30.0f);
        d->setAttack (5.0f);
        d->setRelease (80.0f);
    }
    idle.setDepth (0.0f);
    ducking.setDepth (60.0f);

    juce::Random r (5);
    juce::AudioBuffer<float> sidechain (2, blockSize);
    for (int k = 0; k < 60; ++k)
    {
        // Bursts and gaps, so both the attack and the release are used.
        const float level = (k / 10) % 2 == 0 ? 0.6f : 0.01f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                sidechain.setSample (ch, i, level * (2.0f * r.nextFloat() - 1.0f));

        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        fillSine (a, 300.0f, 0.5f);
        b.makeCopyOf (a);
        idle.processBlock (a, sidechain);
        ducking.processBlock (b, sidechain);
        ASSERT_EQ (idle.getEnvelope(), ducking.getEnvelope()) << "block " << k;
        EXPECT_EQ (idle.gainReduction.get(), 0.0f) << "block " << k;
    }

    // Depth up as a burst starts: this block ducks exactly as the other one does.
    idle.setDepth (60.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            sidechain.setSample (ch, i, 0.6f * (2.0f * r.nextFloat() - 1.0f));
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    fillSine (a, 300.0f, 0.5f);
    b.makeCopyOf (a);
    idle.processBlock (a, sidechain);
    ducking.processBlock (b, sidechain);
    EXPECT_GT (ducking.gainReduction.get(), 0.1f);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;
}
