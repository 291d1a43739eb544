// The tape loop's SSE2 lanes (left and right side by side, heads side by side) against
// its scalar loop: the same settings and input must give the same output, loop state and
// meters bit for bit, block after block, whatever the heads, modulation and drive do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "DspTestSupport.h"
#include "TarvosaDelay.h"

using namespace dsptest;

namespace
{
bool sameBits (float a, float b)
{
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct Pair
{
    TarvosaDelay lanes, scalar;

    explicit Pair (double rate = sampleRate)
    {
        scalar.setVectorHeads (false);
        for (auto* d : { &lanes, &scalar })
            d->prepare (rate, blockSize);
    }

    void apply (const std::function<void (TarvosaDelay&)>& settings)
    {
        settings (lanes);
        settings (scalar);
    }

    // Runs one block through both and compares everything they publish.
    void run (const juce::AudioBuffer<float>& input, const std::string& where)
    {
        juce::AudioBuffer<float> a, b;
        a.makeCopyOf (input);
        b.makeCopyOf (input);
        lanes.processBlock (a);
        scalar.processBlock (b);

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_TRUE (sameBits (a.getSample (ch, i), b.getSample (ch, i)))
                    << where << ", channel " << ch << ", sample " << i << ": " << a.getSample (ch, i) << " vs "
                    << b.getSample (ch, i);

        const auto meters = [] (TarvosaDelay& d) {
            std::vector<float> m {
                d.echoLevelPreFader.get(),      d.echoLevelPostFader.get(), d.feedbackLevelPreFader.get(),
                d.feedbackLevelPostFader.get(), d.lfoValueL.get(),          d.lfoValueR.get()
            };
            for (int k = 0; k < TarvosaDelay::numHeads; ++k)
            {
                m.push_back (d.headOutputLevels[(size_t) k].get());
                m.push_back (d.headFeedbackLevels[(size_t) k].get());
                m.push_back (d.getHeadCurrentDelay (k));
            }
            return m;
        };
        const auto ma = meters (lanes), mb = meters (scalar);
        for (size_t k = 0; k < ma.size(); ++k)
            ASSERT_TRUE (sameBits (ma[k], mb[k])) << where << ", read-out " << k << ": " << ma[k] << " vs " << mb[k];
    }
};

juce::AudioBuffer<float> noiseBlock (int channels, juce::Random& r, float amplitude)
{
    juce::AudioBuffer<float> b (channels, blockSize);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

void heads (TarvosaDelay& d, std::initializer_list<int> on)
{
    for (int k = 0; k < TarvosaDelay::numHeads; ++k)
    {
        const bool isOn = std::find (on.begin(), on.end(), k) != on.end();
        d.setHeadOutputActive (k, isOn ? 1.0f : 0.0f);
        d.setHeadFeedbackActive (k, isOn ? 1.0f : 0.0f);
    }
}
} // namespace

TEST (TapeLanes, GiveTheScalarLoopsResultBitForBit)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        std::function<void (TarvosaDelay&)> start;  // before the first block
        std::function<void (TarvosaDelay&)> change; // after a third of the blocks
    };

    const Case cases[] {
        { "one head, still", 2, sampleRate, [] (TarvosaDelay&) {}, [] (TarvosaDelay& d) { d.setDelayTimeMs (180.0f); } },
        { "one head, modulated", 2, sampleRate,
          [] (TarvosaDelay& d) {
        d.setLfoShape (0);
        d.setLfoDepthMs (3.0f);
        d.setLfoRateHz (2.0f);
        d.setDelayTimeMs (40.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoShape (2);
        d.setHeadOutputPan (3, -35.0f);
        d.setLfoStereoOffsetDegrees (90.0f);
        } },
        { "one head panned, driven into the clipper", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 1 });
        d.setHeadOutputPan (1, 50.0f);
        d.setHeadFeedbackPan (1, -20.0f);
        d.setDriveDb (24.0f);
        d.setSafeMode (false);
        d.setGlobalFeedbackPercent (115.0f);
        d.setDelayTimeMs (30.0f);
         },
          [] (TarvosaDelay& d) {
        d.setHeadFeedbackLevelPercent (1, 90.0f);
        d.setWetLevelDb (-12.0f);
        } },
        { "two heads, still", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 2 });
        d.setHeadOutputPan (0, -50.0f);
        d.setTapSpacing (6.0f);
        d.setDelayTimeMs (60.0f);
         },
          [] (TarvosaDelay& d) { d.setTapSpacing (2.5f); } },
        { "four heads, modulated, at the SAFE limit", 2, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 1, 2, 3 });
        for (int k = 0; k < 4; ++k)
            d.setHeadFeedbackLevelPercent (k, 60.0f);
        d.setGlobalFeedbackPercent (120.0f);
        d.setDriveDb (12.0f);
        d.setLfoDepthMs (2.0f);
        d.setLfoRateHz (0.8f);
        d.setLfoShape (4);
        d.setDelayTimeMs (50.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoShape (3);
        d.setHeadOutputPan (2, 25.0f);
        d.setDelayTimeMs (35.0f);
        d.setGlideMs (20.0f);
        } },
        { "three heads, one channel", 1, sampleRate,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 1, 3 });
        d.setLfoDepthMs (1.0f);
        d.setDelayTimeMs (25.0f);
         },
          [] (TarvosaDelay& d) {
        d.setLfoDepthMs (0.0f);
        d.setHeadOutputActive (3, 0.0f);
        } },
        { "the write position wraps round a small ring", 2, 400.0,
          [] (TarvosaDelay& d) {
        heads (d, { 0, 3 });
        d.setDelayTimeMs (2000.0f);
        d.setLfoDepthMs (40.0f);
         },
          [] (TarvosaDelay& d) {
        heads (d, { 3 });
        d.setLfoDepthMs (0.0f);
        } },
        { "no head sounding", 2, sampleRate, [] (TarvosaDelay& d) { heads (d, {}); },
          [] (TarvosaDelay& d) { heads (d, { 2 }); } },
        };

    for (const auto& c : cases)
    {
        Pair p (c.rate);
        p.apply (c.start);
        juce::Random r (16);
        constexpr int blocks = 120;
        for (int k = 0; k < blocks; ++k)
        {
            if (k == blocks / 3)
                p.apply (c.change);
            p.run (noiseBlock (c.channels, r, 0.5f), std::string (c.name) + ", block " + std::to_string (k));
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST (TapeLanes, NonFiniteInputResetsBothAlike)
{
    Pair p;
    p.apply ([] (TarvosaDelay& d) {
        heads (d, { 0, 3 });
        d.setDelayTimeMs (20.0f);
    });
    juce::Random r (7);
    for (int k = 0; k < 30; ++k)
    {
        auto b = noiseBlock (2, r, 0.5f);
        if (k == 10)
            b.setSample (0, 100, std::numeric_limits<float>::infinity());
        if (k == 20)
            b.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
        p.run (b, "block " + std::to_string (k));
        if (testing::Test::HasFatalFailure())
            return;
    }
}
