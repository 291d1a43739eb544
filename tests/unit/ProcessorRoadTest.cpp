/*
 * Checks the processor's audio path with Rig and the support helpers: the echo from an impulse,
 * bypass, tempo-synced delay times, the test impulse, sidechain sources and ducking, overlong
 * blocks, non-finite input, reverb placement, output clipping and an unprepared processor. Most
 * tests render known input and compare samples with values worked out in the test. Some compare
 * two rigs bit for bit, one fed the case under test and one fed a reference input. Tests that
 * attach a FakePlayHead detach it before it goes out of scope.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include <limits>

using namespace processor_test;

// Default settings with the reverb's mix at 0 (which passes the signal exactly), an
// impulse of 0.5: head 4 answers after 500 ms (tempo 120, "1/4"), at 24000 samples. Its
// level is the head level 0.5 times the ring sample, which is the impulse through the
// high-pass (a first sample passes whole), the soft clipper and the low-pass at 4500 Hz;
// the next echo has gone once more round the loop at feedback level 0.5 x 100 %.
TEST (ProcessorRoad, ImpulseEchoesFromHeadFourWithTheLoopGains)
{
    Rig rig ({ { "RDW", 0.0f } });
    // 50000 samples leave room for the second echo at 48000.
    juce::AudioBuffer<float> in (2, 50000);
    in.clear();
    in.setSample (0, 0, 0.5f);
    in.setSample (1, 0, 0.5f);

    const auto out = render (rig, in);

    // lp is the low-pass's factor on a first sample. The high-pass passes a first sample whole, so
    // only the soft clip and lp shape the ring sample.
    const double lp = onePole (4500.0);
    const double ring0 = lp * softClip (0.5);
    const double firstEcho = 0.5 * ring0;
    // The second echo takes the ring sample times the feedback of 0.5, runs it through the clip
    // and the low-pass once more, then applies the head level of 0.5.
    const double secondEcho = 0.5 * lp * softClip (0.5 * ring0);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (out.getSample (c, 0), 0.5f) << "dry at unity";
        EXPECT_EQ (peak (out, c, 1, 24000), 0.0f) << "nothing before the echo";
        EXPECT_NEAR (out.getSample (c, 24000), firstEcho, 2e-6);
        EXPECT_NEAR (out.getSample (c, 48000), secondEcho, 2e-6);
        // Between the echoes the signal must fall below 1e-3. An echo that smeared or repeated
        // early would break this.
        EXPECT_LT (peak (out, c, 24100, 48000), 1e-3f) << "the first echo has died away";
    }
    // The echo level is pinned as a plain number, so a change in the clip or the filter fails here
    // even if the helpers change with it.
    EXPECT_NEAR (firstEcho, 0.0863365, 1e-6);
    // At 120 BPM a quarter note is 500 ms.
    EXPECT_FLOAT_EQ (rig.p.currentDelayTime.load(), 500.0f);
}

TEST (ProcessorRoad, BypassPassesTheBlockBitForBitAndMovesOnlyItsMeters)
{
    Rig rig ({ { "RDW", 0.0f } });
    // Some history in every meter first.
    for (int i = 0; i < 100; ++i)
    {
        auto b = rig.makeBlock (blockSize);
        fillNoise (b, i);
        rig.process (b);
    }
    const float mixBefore = rig.p.mixLevel.get();
    const float echoBefore = rig.p.delay.echoLevelPostFader.get();
    const float sidechainBefore = rig.p.sidechainLevel.get();
    const float feedbackPreBefore = rig.p.delay.feedbackLevelPreFader.get();
    // Without a real echo level, the 0.99 decay check below would pass on zero.
    ASSERT_GT (echoBefore, 0.0f);

    // The flag is cleared first, so only the bypass switch can raise it again.
    rig.p.resetRequested.store (false);
    rig.set ({ { "BYPASS", 1.0f } });
    EXPECT_TRUE (rig.p.isBypassed.load());
    EXPECT_TRUE (rig.p.resetRequested.load()) << "switching bypass on asks for a reset";

    auto block = rig.makeBlock (blockSize);
    fillNoise (block, 1234, 0.95f); // louder than before: the meters jump to its peaks
    // Non-finite samples must pass through bypass untouched. The meters are compared with
    // finitePeak, which skips them.
    block.setSample (0, 17, std::numeric_limits<float>::infinity());
    block.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
    const auto original = block;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    // A pending test impulse must not fire into a bypassed block.
    rig.p.impulseRequested.store (true);
    rig.process (block, midi);

    EXPECT_TRUE (sameBits (block, original)) << "main and sidechain channels untouched";
    EXPECT_EQ (midi.getNumEvents(), 1);

    const float left = finitePeak (original, 0);
    const float right = finitePeak (original, 1);
    EXPECT_FLOAT_EQ (rig.p.inputLevelL.get(), left);
    EXPECT_FLOAT_EQ (rig.p.outputLevelL.get(), left);
    EXPECT_FLOAT_EQ (rig.p.inputLevelR.get(), right);
    EXPECT_FLOAT_EQ (rig.p.outputLevelR.get(), right);
    // While bypassed, the mix and feedback meters freeze, and the echo and sidechain meters decay
    // by 0.99 per block.
    EXPECT_EQ (rig.p.mixLevel.get(), mixBefore);
    EXPECT_EQ (rig.p.delay.feedbackLevelPreFader.get(), feedbackPreBefore);
    EXPECT_FLOAT_EQ (rig.p.delay.echoLevelPostFader.get(), echoBefore * 0.99f);
    EXPECT_FLOAT_EQ (rig.p.sidechainLevel.get(), sidechainBefore * 0.99f);

    // The reset and the impulse wait for the first unbypassed block.
    EXPECT_TRUE (rig.p.resetRequested.load());
    EXPECT_TRUE (rig.p.impulseRequested.load());

    rig.set ({ { "BYPASS", 0.0f } });
    auto next = rig.makeBlock (blockSize);
    rig.process (next);
    EXPECT_FALSE (rig.p.resetRequested.load());
    EXPECT_FALSE (rig.p.impulseRequested.load());
    // The held-over impulse appears at full level 0.7 in the first active block.
    EXPECT_EQ (next.getSample (0, 0), 0.7f) << "the waiting test impulse";
    // From sample 4 on the block is silent, so nothing from the noise blocks came back out of the
    // delay lines.
    EXPECT_EQ (next.getMagnitude (0, 4, blockSize - 4), 0.0f) << "the reset cleared the delay lines";
}

TEST (ProcessorRoad, SyncedDelayTimeFollowsTheHostTempo)
{
    struct Case
    {
        const char* name;
        bool attach, hasPosition;
        std::optional<double> bpm;
        float division, expectedMs;
    };
    // A triplet is 2/3 of its plain value. At 120 BPM, 1/4 T is 500 × 2/3 = 333.33 ms, and at 90
    // BPM it is 666.67 × 2/3 = 444.44 ms. With no play head, no position or no tempo, 120 BPM is
    // used. 1 Bar at 90 BPM is 4 × 666.67 = 2666.67 ms, and 4 Bars at 120 BPM is 16 × 500 = 8000
    // ms.
    const Case cases[] {
        { "1/4 T at 120 BPM", true, true, 120.0, 3, 333.3333f },
        { "1/4 T without play head", false, true, {}, 3, 333.3333f },
        { "1/4 T at 90 BPM", true, true, 90.0, 3, 444.4444f },
        { "1/4 T, position without tempo", true, true, {}, 3, 333.3333f },
        { "1/4 T, no position", true, false, {}, 3, 333.3333f },
        { "1/8 T at 120 BPM", true, true, 120.0, 0, 166.6667f },
        { "1 Bar at 90 BPM", true, true, 90.0, 9, 2666.6667f },
        { "4 Bars at 120 BPM", true, true, 120.0, 11, 8000.0f },
    };

    for (const auto& c : cases)
    {
        Rig rig ({ { "SYNCDIV", c.division } });
        FakePlayHead head;
        head.hasPosition = c.hasPosition;
        head.bpm = c.bpm;
        if (c.attach)
            rig.p.setPlayHead (&head);
        rig.runSilence (1);

        EXPECT_NEAR (rig.p.currentDelayTime.load(), c.expectedMs, 1e-3f) << c.name;
        EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), c.expectedMs, 1e-3f) << c.name;
        // 48 samples per ms at the test rate.
        EXPECT_NEAR (rig.p.delay.getHead (3).targetDelaySamples.load(), c.expectedMs * 48.0f, 0.05f) << c.name;
        // The play head is a local, so it is detached before the next case.
        rig.p.setPlayHead (nullptr);
    }
}

TEST (ProcessorRoad, FourBarsAtFortyBpmRunsAtTheLimitWhileShowingTheTrueTime)
{
    Rig rig ({ { "SYNCDIV", 11.0f } });
    FakePlayHead head;
    head.bpm = 40.0;
    rig.p.setPlayHead (&head);
    rig.runSilence (1);

    // 16 quarters × 1500 ms = 24000 ms are shown, while the delay runs at its 20000 ms limit.
    EXPECT_FLOAT_EQ (rig.p.currentDelayTime.load(), 24000.0f);
    EXPECT_FLOAT_EQ (rig.p.delay.getDelayTimeMs(), 20000.0f);
    rig.p.setPlayHead (nullptr);
}

// The LV2 wrapper reports a position only in blocks with a time:Position event; hosts
// can also send nonsense. The last valid tempo stays in force.
TEST (ProcessorRoad, LastValidHostTempoIsKeptAndNonsenseIgnored)
{
    Rig rig ({ { "SYNCDIV", 3.0f } });
    FakePlayHead head;
    rig.p.setPlayHead (&head);

    head.bpm = 90.0;
    rig.runSilence (1);
    ASSERT_NEAR (rig.p.currentDelayTime.load(), 444.4444f, 1e-3f);

    struct Step
    {
        const char* name;
        bool hasPosition;
        std::optional<double> bpm;
    };
    // Every step here is rejected, so the 90 BPM tempo seen before stays in force.
    const Step steps[] {
        { "no position", false, {} },
        { "position without tempo", true, {} },
        { "zero", true, 0.0 },
        { "negative", true, -120.0 },
        { "NaN", true, std::numeric_limits<double>::quiet_NaN() },
        { "infinite", true, std::numeric_limits<double>::infinity() },
        { "absurdly fast", true, 1.0e7 },
    };
    for (const auto& s : steps)
    {
        head.hasPosition = s.hasPosition;
        head.bpm = s.bpm;
        rig.runSilence (1);
        EXPECT_NEAR (rig.p.currentDelayTime.load(), 444.4444f, 1e-3f) << s.name;
    }

    // A tempo seen while sync was off still counts when sync comes on.
    rig.set ({ { "SYNCACTIVE", 0.0f }, { "GDT", 700.0f } });
    head.hasPosition = true;
    head.bpm = 60.0;
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.currentDelayTime.load(), 700.0f);
    head.hasPosition = false;
    rig.set ({ { "SYNCACTIVE", 1.0f } });
    rig.runSilence (1);
    // The remembered 60 BPM gives a 1000 ms quarter, and 1000 × 2/3 = 666.67 ms.
    EXPECT_NEAR (rig.p.currentDelayTime.load(), 666.6667f, 1e-3f);

    rig.p.setPlayHead (nullptr);

    // Never a valid tempo: 120 BPM.
    Rig fresh ({ { "SYNCDIV", 3.0f } });
    FakePlayHead bad;
    bad.bpm = 0.0;
    fresh.p.setPlayHead (&bad);
    fresh.runSilence (1);
    // Having never seen a valid tempo, the processor falls back to 120 BPM, so 1/4 T is 333.33 ms.
    EXPECT_NEAR (fresh.p.currentDelayTime.load(), 333.3333f, 1e-3f);
    fresh.p.setPlayHead (nullptr);
}

TEST (ProcessorRoad, FreeDelayTimeShowsInEveryBlock)
{
    Rig rig ({ { "SYNCACTIVE", 0.0f }, { "GDT", 1234.5f } });
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.currentDelayTime.load(), 1234.5f);
    EXPECT_FLOAT_EQ (rig.p.delay.getDelayTimeMs(), 1234.5f);
    // The value is overwritten so the next block can show it writes the display value again.
    rig.p.currentDelayTime.store (0.0f);
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.currentDelayTime.load(), 1234.5f);
}

TEST (ProcessorRoad, TestImpulseReplacesTheFirstFourSamplesBeforeTheInputGain)
{
    Rig rig ({ { "RDW", 0.0f }, { "IG", -6.0f } });
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    rig.p.impulseRequested.store (true);
    // Every sample of the input is 0.2.
    auto b = rig.makeBlock (blockSize, 0.2f);
    rig.process (b);

    for (int c = 0; c < 2; ++c)
    {
        // The impulse replaces the input rather than adding to it: 0.7, not 0.9. The input gain
        // then scales it.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (b.getSample (c, i), 0.7f * g) << c << " " << i;
        EXPECT_FLOAT_EQ (b.getSample (c, 4), 0.2f * g);
        EXPECT_FLOAT_EQ (b.getSample (c, blockSize - 1), 0.2f * g);
    }
    EXPECT_FALSE (rig.p.impulseRequested.load());
    // The input meter sees the impulse after the gain.
    EXPECT_FLOAT_EQ (rig.p.inputLevelL.get(), 0.7f * g);

    // A block shorter than four samples takes as many as it has.
    rig.p.impulseRequested.store (true);
    auto two = rig.makeBlock (2, 0.0f);
    rig.process (two);
    // Both samples of the two-sample block carry the impulse.
    EXPECT_FLOAT_EQ (two.getSample (1, 1), 0.7f * g);

    // A request met by an empty block is dropped.
    rig.p.impulseRequested.store (true);
    auto empty = rig.makeBlock (0);
    rig.process (empty);
    // The empty block consumes the request, so the next block gets no impulse.
    EXPECT_FALSE (rig.p.impulseRequested.load());
    auto after = rig.makeBlock (blockSize, 0.0f);
    rig.process (after);
    EXPECT_EQ (after.getSample (0, 0), 0.0f);
}

namespace
{
// Replaces the layout of input bus 1 and returns whether the processor accepts the new layout.
bool setSidechain (VantrelleEchoAudioProcessor& p, const juce::AudioChannelSet& set)
{
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (1) = set;
    return p.setBusesLayout (layout);
}
} // namespace

TEST (ProcessorRoad, SidechainSourcesAndExtraChannelsCleared)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet bus;
        float extsc;
        float expectedLeft, expectedRight;
    };
    // Main input 0.1 / -0.2 (after an input gain of -6 dB: 0.0501 / -0.1002); sidechain
    // input 0.3 / -0.6 where it exists.
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    // A mono external bus feeds its one channel to both sidechain sides, so the right side reads
    // 0.3 rather than −0.6. A disabled bus, or EXTSC off, falls back to the main input after the
    // input gain.
    const Case cases[] {
        { "stereo external", juce::AudioChannelSet::stereo(), 1.0f, 0.3f, -0.6f },
        { "mono external feeds both", juce::AudioChannelSet::mono(), 1.0f, 0.3f, 0.3f },
        { "disabled bus: internal", juce::AudioChannelSet::disabled(), 1.0f, 0.1f * g, -0.2f * g },
        { "EXTSC off: internal", juce::AudioChannelSet::stereo(), 0.0f, 0.1f * g, -0.2f * g },
    };

    for (const auto& c : cases)
    {
        // The processor is built directly here, not through Rig, so the bus layout can be set
        // before prepareToPlay. The initialiser keeps JUCE set up for the processor's lifetime.
        juce::ScopedJuceInitialiser_GUI juce;
        VantrelleEchoAudioProcessor p;
        ASSERT_TRUE (setSidechain (p, c.bus)) << c.name;
        testing_helpers::setPlain (p, "EXTSC", c.extsc);
        testing_helpers::setPlain (p, "IG", -6.0f);
        p.prepareToPlay (rate, blockSize);

        // The channel count follows the layout: 2 when the bus is disabled, 3 with mono, 4 with
        // stereo.
        juce::AudioBuffer<float> b (p.getTotalNumInputChannels(), blockSize);
        // The values are indexed by channel: main left and right first, then the sidechain
        // channels.
        const float values[] { 0.1f, -0.2f, 0.3f, -0.6f };
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), values[ch], blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);

        ASSERT_GE (p.sidechainBuffer.getNumChannels(), 2) << c.name;
        EXPECT_NEAR (p.sidechainBuffer.getSample (0, 100), c.expectedLeft, 1e-5f) << c.name;
        EXPECT_NEAR (p.sidechainBuffer.getSample (1, 100), c.expectedRight, 1e-5f) << c.name;
        // The sidechain meter shows the larger magnitude of the two sides.
        EXPECT_NEAR (p.sidechainLevel.get(), std::max (std::abs (c.expectedLeft), std::abs (c.expectedRight)), 1e-5f)
            << c.name;

        // The extra input channels must come back silent in the output block.
        for (int ch = 2; ch < b.getNumChannels(); ++ch)
            EXPECT_EQ (b.getMagnitude (ch, 0, blockSize), 0.0f) << c.name << ": channel " << ch << " cleared";
    }
}

// A loud external sidechain ducks the echo; the same signal on a disabled bus does not.
TEST (ProcessorRoad, ExternalSidechainDucksTheEcho)
{
    auto echoPeak = [] (float extsc) {
        // GDT 10 ms puts the echo 480 samples after the impulse. DUCKT −60 makes the 0.9 sidechain
        // level far above the threshold.
        Rig rig ({ { "RDW", 0.0f },
                   { "EXTSC", extsc },
                   { "DUCKD", 100.0f },
                   { "DUCKT", -60.0f },
                   { "SYNCACTIVE", 0.0f },
                   { "GDT", 10.0f } });
        auto b = rig.makeBlock (blockSize);
        // Each of the four blocks gets a fresh impulse and a constant 0.9 on channel 2, so the
        // delay line and the ducker settle.
        for (int i = 0; i < 4; ++i)
        {
            b.clear();
            b.setSample (0, 0, 0.5f);
            juce::FloatVectorOperations::fill (b.getWritePointer (2), 0.9f, blockSize);
            rig.process (b);
        }
        // The peak is taken from sample 1 on, so only the echo is measured.
        return peak (b, 0, 1, blockSize);
    };

    const float unducked = echoPeak (0.0f);
    const float ducked = echoPeak (1.0f);
    EXPECT_GT (unducked, 0.01f);
    EXPECT_LT (ducked, unducked * 0.01f);
}

// Blocks longer than the prepared size run in slices: the output is the same as with
// the host keeping its promise, bit for bit, and the working buffers do not grow.
TEST (ProcessorRoad, OverlongBlocksAreProcessedInSlices)
{
    const Settings settings { { "OPMODE", 2.0f }, { "FBH4", 90.0f }, { "DMD", 3.0f }, { "RR", 0.0f } };
    // Both rigs are prepared for 64-sample blocks.
    Rig whole (settings, 64);
    Rig sliced (settings, 64);

    auto input = whole.makeBlock (1000);
    fillNoise (input, 7, 0.1f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 50), 300);
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 60), 700);
    midi.addEvent (juce::MidiMessage::noteOff (1, 57), 960);
    // Position 1200 lies past the end of the 1000-sample block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 110), 1200); // past the end

    auto a = input;
    // The pointer is kept to show that processing the long block did not reallocate the working
    // buffer.
    const float* pointerBefore = whole.p.wetBuffer.getReadPointer (0);
    whole.process (a, midi);
    EXPECT_EQ (whole.p.wetBuffer.getNumSamples(), 64);
    EXPECT_EQ (whole.p.wetBuffer.getReadPointer (0), pointerBefore);
    EXPECT_EQ (midi.getNumEvents(), 5) << "the incoming MIDI is left as it came";

    auto b = input;
    // This loop feeds the same audio in 64-sample views: 15 full slices and a last slice of 40
    // samples. Each event moves into its slice at a shifted position, and events at or past 1000
    // go into the last slice. The note-on at 1200 lands at 240 and is clamped there.
    for (int start = 0; start < 1000; start += 64)
    {
        const int n = std::min (64, 1000 - start);
        // The view refers to b's own sample memory at offset start, so the processing writes into
        // b.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start, n);
        juce::MidiBuffer part;
        for (const auto event : midi)
            if ((event.samplePosition >= start && event.samplePosition < start + n)
                || (start + n == 1000 && event.samplePosition >= 1000))
                part.addEvent (event.getMessage(), event.samplePosition - start);
        sliced.process (view, part);
    }

    EXPECT_TRUE (sameBits (a, b));
    // The note-on past the block's end still sets the pitch.
    EXPECT_NEAR (whole.p.midiDelayTime.load(), KeysHistory::periodMsForNote (62), 1e-6f);
}

// Non-finite samples on the main or sidechain inputs are taken as silence: the output
// equals that of the same input with zeros there, and stays finite.
TEST (ProcessorRoad, NonFiniteInputsAreSilenced)
{
    const Settings settings { { "EXTSC", 1.0f }, { "DUCKD", 50.0f }, { "FBH4", 80.0f } };
    Rig dirty (settings);
    Rig clean (settings);

    for (int block = 0; block < 100; ++block)
    {
        auto a = dirty.makeBlock (blockSize);
        fillNoise (a, block, 0.3f);
        auto b = a;
        // Every tenth block, starting from block 3, places one bad value per channel at 11·ch +
        // block % 7. Block 13, for example, puts +∞ at sample 6 of channel 0.
        if (block % 10 == 3)
        {
            const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
            for (int ch = 0; ch < 4; ++ch)
            {
                a.setSample (ch, 11 * ch + block % 7, bad[(ch + block) % 3]);
                b.setSample (ch, 11 * ch + block % 7, 0.0f);
            }
        }
        dirty.process (a);
        clean.process (b);
        // ASSERT stops at the first mismatch, since every later block would differ too.
        ASSERT_TRUE (sameBits (a, b)) << "block " << block;
    }
    EXPECT_TRUE (std::isfinite (dirty.p.inputLevelL.get()));
    EXPECT_TRUE (std::isfinite (dirty.p.sidechainLevel.get()));
}

TEST (ProcessorRoad, ReverbRoutingPlacesTheReverb)
{
    // With the echo silenced (wet level off) PRE and POST leave only the dry signal, while
    // END runs the reverb over the whole mix.
    auto tailEnergy = [] (float routing) {
        // GWL −60 silences the echo, while RDW 50 keeps the reverb audible.
        Rig rig ({ { "RR", routing }, { "RDW", 50.0f }, { "GWL", -60.0f } });
        auto in = rig.makeBlock (4 * blockSize);
        in.clear();
        in.setSample (0, 0, 0.5f);
        in.setSample (1, 0, 0.5f);
        const auto out = render (rig, in);
        // The peak is taken from sample 1 on, so only what follows the impulse counts.
        return peak (out, 0, 1, out.getNumSamples());
    };

    EXPECT_EQ (tailEnergy (0.0f), 0.0f);
    EXPECT_EQ (tailEnergy (1.0f), 0.0f);
    // With RR 2 the reverb runs over the dry impulse and leaves a tail.
    EXPECT_GT (tailEnergy (2.0f), 1e-3f);
}

TEST (ProcessorRoad, OutputIsClippedAndMetered)
{
    // +12 dB is about ×3.98, so an input of 0.4 becomes about 1.59 before the clip.
    Rig rig ({ { "OG", 12.0f }, { "RDW", 0.0f } });
    auto b = rig.makeBlock (blockSize, 0.4f);
    b.setSample (1, 0, -0.4f);
    rig.process (b);
    EXPECT_EQ (b.getSample (0, 10), 1.0f);
    EXPECT_EQ (b.getSample (1, 0), -1.0f);
    EXPECT_EQ (rig.p.outputLevelL.get(), 1.0f);
    // The mix meter still reads 0.4, because it reads before the output gain.
    EXPECT_NEAR (rig.p.mixLevel.get(), 0.4f, 1e-6f) << "the mix meter reads before the output gain";
}

TEST (ProcessorRoad, ReleasedOrUnpreparedProcessorLeavesTheAudioAlone)
{
    Rig rig;
    rig.p.releaseResources();
    // After releaseResources the working buffer holds no samples.
    EXPECT_EQ (rig.p.wetBuffer.getNumSamples(), 0);
    auto b = rig.makeBlock (blockSize);
    fillNoise (b, 3);
    const auto original = b;
    rig.process (b);
    // Processing without buffers must return the input bit for bit.
    EXPECT_TRUE (sameBits (b, original));
}
