/*
 * Checks how MIDI notes become delay times and plucks. Each test builds a Rig from the support
 * header, feeds it positioned MIDI events through play, and inspects the returned block and the
 * processor's atomics. With the echo and the reverb silenced by midiMode, any non-zero output
 * sample marks a pluck, so nonZero gives the pluck positions. OPMODE 1 only follows the pitch,
 * while OPMODE 2 also plucks. Several tests reuse one Rig across blocks, because held notes and
 * the last delay time carry over from block to block.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

using namespace processor_test;

namespace
{
// A MIDI mode with the echo and the reverb silenced, so the output is the dry input
// plus the plucks.
Settings midiMode (float mode) { return { { "OPMODE", mode }, { "GWL", -60.0f }, { "RDW", 0.0f } }; }

// One MIDI message and the sample position it is placed at within the block.
struct Event
{
    int position;
    juce::MidiMessage message;
};

// numSamples may be 0. Events are added even when their position lies past the block's end, and
// the processor then clamps them into the block.
juce::AudioBuffer<float> play (Rig& rig, std::initializer_list<Event> events, int numSamples = blockSize)
{
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent (e.message, e.position);
    auto b = rig.makeBlock (numSamples);
    rig.process (b, midi);
    return b;
}

// Notes go on MIDI channel 1, and the velocity is narrowed to a byte.
juce::MidiMessage on (int note, int velocity) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

// Samples of main channel `ch` that are not zero.
std::vector<int> nonZero (const juce::AudioBuffer<float>& b, int ch = 0)
{
    std::vector<int> at;
    // The test compares with exact zero, which works only because midiMode leaves nothing but the
    // dry input, and that input is silent here.
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (ch, i) != 0.0f)
            at.push_back (i);
    return at;
}
} // namespace

TEST (ProcessorMidi, NotePeriodBecomesTheDelayTime)
{
    struct Case
    {
        int note;
        float periodMs, delayMs;
    };
    // The periods match 1000 / (440·2^((n−69)/12)) ms. For example, note 60 is 261.63 Hz, which
    // gives 3.8223 ms. Notes 84 and 127 fall below 1 ms, so the delay itself sits at 1 ms while
    // midiDelayTime and currentDelayTime keep the true period.
    const Case cases[] {
        { 69, 2.272727f, 2.272727f }, { 60, 3.822256f, 3.822256f }, { 0, 122.3122f, 122.3122f },
        { 83, 1.012385f, 1.012385f }, { 84, 0.955564f, 1.0f }, // above: the delay stops at 1 ms, the display shows the truth
        { 127, 0.0797203f, 1.0f },
    };

    // Both MIDI modes must set the pitch in the same way.
    for (const auto mode : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            Rig rig (midiMode (mode));
            play (rig, { { 0, on (c.note, 100) } });
            // The tolerance is relative: 1e-5 of the expected value.
            EXPECT_NEAR (rig.p.midiDelayTime.load(), c.periodMs, c.periodMs * 1e-5f) << c.note;
            EXPECT_NEAR (rig.p.currentDelayTime.load(), c.periodMs, c.periodMs * 1e-5f) << c.note;
            EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), c.delayMs, c.delayMs * 1e-5f) << c.note;
            EXPECT_TRUE (rig.p.midiDelayTimeChanged.load());
        }

    // At 48 kHz note 69 puts head 4 at 109.09 samples.
    Rig rig (midiMode (1.0f));
    play (rig, { { 0, on (69, 100) } });
    // Head index 3 is head 4. At 48 samples per ms, 2.272727 ms × 48 = 109.09 samples.
    EXPECT_NEAR (rig.p.delay.getHead (3).targetDelaySamples.load(), 109.0909f, 1e-3f);
}

TEST (ProcessorMidi, LegatoRepitchesWithoutPlucking)
{
    Rig rig (midiMode (2.0f));

    // With no note held, the note plucks a single sample at its own position. The level is
    // velocity / 127, so 100 / 127 ≈ 0.787, on both channels.
    auto b = play (rig, { { 5, on (60, 100) } });
    EXPECT_EQ (nonZero (b), std::vector<int> { 5 });
    EXPECT_EQ (b.getSample (0, 5), 100.0f / 127.0f);
    EXPECT_EQ (b.getSample (1, 5), 100.0f / 127.0f);
    EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), 3.8223f, 1e-4f);

    // Note 64 over the held 60 is legato. The delay moves to 64's period (329.63 Hz, 3.0337 ms),
    // and nothing sounds.
    b = play (rig, { { 7, on (64, 100) } });
    EXPECT_TRUE (nonZero (b).empty()) << "a note over a held note only moves the pitch";
    EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), 3.0337f, 1e-4f);

    // Releasing the upper note returns the pitch to the note still held.
    b = play (rig, { { 3, off (64) } });
    EXPECT_TRUE (nonZero (b).empty());
    EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), 3.8223f, 1e-4f) << "back to the held note";

    // The flag is cleared so the next step can show that releasing the last note does not raise it
    // again.
    rig.p.midiDelayTimeChanged.store (false);
    b = play (rig, { { 3, off (60) } });
    EXPECT_TRUE (nonZero (b).empty());
    EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), 3.8223f, 1e-4f) << "the last note's time stays";
    EXPECT_FALSE (rig.p.midiDelayTimeChanged.load());

    // A block without MIDI changes nothing either.
    rig.p.setPlayHead (nullptr);
    b = play (rig, {});
    // A block with no MIDI does not replace the MIDI delay time with the free or synced time.
    EXPECT_NEAR (rig.p.currentDelayTime.load(), 3.8223f, 1e-4f);
    EXPECT_FALSE (rig.p.midiDelayTimeChanged.load());
}

TEST (ProcessorMidi, OnlyFreshNotesWithVelocityAboveOnePluckInMidiInstrMode)
{
    struct Case
    {
        const char* name;
        float mode;
        int velocity;
        bool plucks;
    };
    // In MIDI Instr. mode a velocity of 1 is held back from plucking, while 2 plucks at 2 / 127 ≈
    // 0.0157. MIDI mode never plucks, whatever the velocity.
    const Case cases[] {
        { "MIDI Instr., velocity 2", 2.0f, 2, true },
        { "MIDI Instr., velocity 1", 2.0f, 1, false },
        { "MIDI, velocity 127", 1.0f, 127, false },
        { "MIDI, velocity 1", 1.0f, 1, false },
    };

    for (const auto& c : cases)
    {
        Rig rig (midiMode (c.mode));
        const auto b = play (rig, { { 20, on (69, c.velocity) } });
        EXPECT_EQ (nonZero (b), c.plucks ? std::vector<int> { 20 } : std::vector<int> {}) << c.name;
        if (c.plucks)
        {
            EXPECT_EQ (b.getSample (0, 20), (float) c.velocity / 127.0f) << c.name;
        }
        // Note 69 sets 2.2727 ms in every case, whether it plucked or not.
        EXPECT_NEAR (rig.p.midiDelayTime.load(), 2.2727f, 1e-4f) << c.name << ": the pitch follows anyway";
    }
}

TEST (ProcessorMidi, PlucksLandAtTheirSamplesAndPassThroughTheInputGain)
{
    Rig rig ({ { "OPMODE", 2.0f }, { "GWL", -60.0f }, { "RDW", 0.0f }, { "IG", -6.0f } });
    // g = 10^(−6/20) ≈ 0.501, the input gain as a factor. A velocity-127 pluck is 1.0 before the
    // gain, so afterwards it reads exactly g.
    const float g = std::pow (10.0f, -6.0f / 20.0f);

    // Released before the second starts: two plucks. Held: one.
    auto b = play (rig, { { 10, on (60, 127) }, { 100, off (60) }, { 200, on (67, 127) }, { 300, off (67) } });
    EXPECT_EQ (nonZero (b), (std::vector<int> { 10, 200 }));
    EXPECT_FLOAT_EQ (b.getSample (1, 200), g);
    // The input meter reads after the input gain, so it shows g rather than 1.0.
    EXPECT_FLOAT_EQ (rig.p.inputLevelL.get(), g);
    // The last note-on in the block sets the pitch.
    EXPECT_NEAR (rig.p.midiDelayTime.load(), KeysHistory::periodMsForNote (67), 1e-6f);

    // 60 is still held when 67 arrives, so 67 only repitches.
    b = play (rig, { { 10, on (60, 127) }, { 200, on (67, 127) } });
    EXPECT_EQ (nonZero (b), std::vector<int> { 10 });

    // A position beyond the block is clamped into it.
    play (rig, { { 0, off (60) }, { 0, off (67) } });
    b = play (rig, { { 5000, on (72, 127) } });
    // Position 5000 is clamped to the block's last sample.
    EXPECT_EQ (nonZero (b), std::vector<int> { blockSize - 1 });
}

TEST (ProcessorMidi, AllNotesOffAndAllSoundOffLetTheNextNotePluck)
{
    for (const int controller : { 120, 123 })
    {
        Rig rig (midiMode (2.0f));
        play (rig, { { 0, on (60, 100) } });
        // The controller at position 0 clears the held note, so the note at 50 counts as fresh and
        // plucks.
        auto b = play (rig, { { 0, juce::MidiMessage::controllerEvent (1, controller, 0) }, { 50, on (64, 90) } });
        EXPECT_EQ (nonZero (b), std::vector<int> { 50 }) << controller;

        // Without it, a note over the held one would not pluck.
        Rig control (midiMode (2.0f));
        play (control, { { 0, on (60, 100) } });
        b = play (control, { { 50, on (64, 90) } });
        EXPECT_TRUE (nonZero (b).empty()) << controller;
    }
}

TEST (ProcessorMidi, MidiPassesThroughUnchangedAndDefaultModeIgnoresIt)
{
    // OPMODE is left at its default here, with a free delay time of 250 ms.
    Rig rig ({ { "SYNCACTIVE", 0.0f }, { "GDT", 250.0f }, { "GWL", -60.0f }, { "RDW", 0.0f } });
    juce::MidiBuffer midi;
    midi.addEvent (on (69, 100), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 4);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 9);
    // The copy keeps the original events so the buffer can be compared after processing.
    juce::MidiBuffer copy (midi);

    auto b = rig.makeBlock (blockSize);
    rig.process (b, midi);
    EXPECT_TRUE (nonZero (b).empty());
    EXPECT_FLOAT_EQ (rig.p.delay.getDelayTimeMs(), 250.0f);
    // In the default mode the note sets no MIDI time: the value stays at −1, as it was before any
    // note arrived.
    EXPECT_EQ (rig.p.midiDelayTime.load(), -1.0f);

    rig.set ({ { "OPMODE", 2.0f } });
    auto c = rig.makeBlock (blockSize);
    // In MIDI Instr. mode the processor reads the events, yet it must leave the buffer with the
    // same events, positions and order.
    rig.process (c, midi);
    ASSERT_EQ (midi.getNumEvents(), copy.getNumEvents());
    auto it = copy.begin();
    for (const auto event : midi)
    {
        const auto expected = *it++;
        EXPECT_EQ (event.samplePosition, expected.samplePosition);
        EXPECT_EQ (event.getMessage().getDescription(), expected.getMessage().getDescription());
    }
}

TEST (ProcessorMidi, NoteInAnEmptyBlockSetsThePitchWithoutPlucking)
{
    Rig rig (midiMode (2.0f));
    // A zero-length block still takes the note's pitch, but there is no sample to pluck into.
    play (rig, { { 0, on (69, 127) } }, 0);
    EXPECT_NEAR (rig.p.midiDelayTime.load(), 2.2727f, 1e-4f);

    // The note is held now: the next one is legato and does not pluck either.
    const auto b = play (rig, { { 0, on (72, 127) } });
    EXPECT_TRUE (nonZero (b).empty());
}

TEST (ProcessorMidi, DelayTimeChangeInMidiModeHoldsUntilTheNextNote)
{
    Rig rig (midiMode (1.0f));
    play (rig, { { 0, on (69, 100) } });
    // In MIDI mode a GDT change takes effect in the next block, replacing the note's time.
    rig.set ({ { "GDT", 321.0f } });
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.p.delay.getDelayTimeMs(), 321.0f);
    // A new note takes over again. Note 57 is 220 Hz, which gives 4.5455 ms.
    play (rig, { { 0, off (69) }, { 1, on (57, 100) } });
    EXPECT_NEAR (rig.p.delay.getDelayTimeMs(), 4.5454545f, 1e-4f);
}
