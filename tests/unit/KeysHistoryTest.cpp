/*
 * Drives KeysHistory with three-byte MIDI messages built by a local helper and checks which
 * note-on it emits, its held-note list, current note and first-note flag. A table of steps walks a
 * legato sequence: a fresh note keeps its own velocity, and a re-pitch over held notes comes out
 * with velocity 1. Further tests cover all-notes-off, a list kept at a fixed capacity under stuck
 * notes, messages that must pass without effect, and the period in milliseconds of a note number.
 */
#include <gtest/gtest.h>

#include "KeysHistory.h"

#include <optional>

namespace
{
// One input to feed: its kind picks the status byte and how number and value fill the other two
// bytes.
struct Event
{
    enum Kind
    {
        On,
        Off,
        OffAsZeroVelocity,
        Controller
    } kind;
    int number;
    int value = 100;
};

// Returns the note-on that handleMessage reports, or nullopt when it reports none; position goes
// in as the sample position and comes back in the emitted note.
std::optional<KeysHistory::NoteOn> feed (KeysHistory& keys, const Event& e, int position = 0)
{
    uint8_t bytes[3] {};
    switch (e.kind)
    {
        case Event::On:
            bytes[0] = 0x91;
            bytes[1] = (uint8_t) e.number;
            bytes[2] = (uint8_t) e.value;
            break;
        case Event::Off:
            bytes[0] = 0x81;
            bytes[1] = (uint8_t) e.number;
            // Release velocity is fixed at 64, so Off events need no value.
            bytes[2] = 64;
            break;
        case Event::OffAsZeroVelocity:
            bytes[0] = 0x91;
            bytes[1] = (uint8_t) e.number;
            // A note-on with velocity 0, which MIDI treats as a release of that note.
            bytes[2] = 0;
            break;
        case Event::Controller:
            bytes[0] = 0xb0;
            bytes[1] = (uint8_t) e.number;
            bytes[2] = (uint8_t) e.value;
            break;
    }
    KeysHistory::NoteOn out;
    if (keys.handleMessage (bytes, 3, position, out))
        return out;
    return std::nullopt;
}

struct Step
{
    Event event;
    int expectedNote;     // -1: nothing emitted
    int expectedVelocity; // of the emitted note-on
};
} // namespace

TEST (KeysHistory, LegatoPlaysTheLastHeldNoteAndOnlyAFreshNoteCarriesItsVelocity)
{
    const Step steps[] {
        { { Event::On, 60, 100 }, 60, 100 },         // first note: its own velocity
        { { Event::On, 64, 90 }, 64, 1 },            // played over 60: legato re-pitch
        { { Event::Off, 64 }, 60, 1 },               // back to the held note, still legato
        { { Event::Off, 60 }, -1, 0 },               // list empty: nothing
        { { Event::On, 67, 2 }, 67, 2 },             // fresh note again
        { { Event::On, 67, 80 }, -1, 0 },            // same note pressed twice: nothing
        { { Event::OffAsZeroVelocity, 67 }, -1, 0 }, // one 67 still held, it is the current note
        { { Event::Controller, 123, 0 }, -1, 0 },
        { { Event::On, 50, 127 }, 50, 127 }, // after all-notes-off the next note is fresh
        { { Event::Off, 99 }, -1, 0 },       // release of a note never pressed empties the list
        { { Event::On, 52, 64 }, 52, 64 },
        { { Event::Controller, 120, 0 }, -1, 0 },
        { { Event::On, 53, 10 }, 53, 10 },
        { { Event::Controller, 7, 100 }, -1, 0 }, // other controllers change nothing
        { { Event::On, 55, 30 }, 55, 1 },
    };

    KeysHistory keys;
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (index++));
        // SCOPED_TRACE has already incremented index, so each step is fed at its step number plus
        // one, and the samplePosition check below expects that same value.
        const auto emitted = feed (keys, step.event, index);
        if (step.expectedNote < 0)
        {
            EXPECT_FALSE (emitted.has_value());
            continue;
        }
        ASSERT_TRUE (emitted.has_value());
        EXPECT_EQ (emitted->noteNumber, step.expectedNote);
        EXPECT_EQ (emitted->velocity, step.expectedVelocity);
        EXPECT_EQ (emitted->samplePosition, index);
        EXPECT_EQ (keys.currentNote, step.expectedNote);
    }
}

TEST (KeysHistory, AllNotesOffKeepsTheCurrentNote)
{
    KeysHistory keys;
    feed (keys, { Event::On, 60, 100 });
    // Controller 123 is all-notes-off.
    feed (keys, { Event::Controller, 123, 0 });
    EXPECT_TRUE (keys.heldNotes.empty());
    // All-notes-off empties the list and makes the next note fresh, yet currentNote stays 60
    // instead of going back to its initial value.
    EXPECT_TRUE (keys.isFirstNote);
    EXPECT_EQ (keys.currentNote, 60);
}

TEST (KeysHistory, StuckNotesNeverGrowTheListPastItsCapacity)
{
    KeysHistory keys;
    const auto capacity = keys.heldNotes.capacity();
    // Room for maxHeldNotes is reserved before any note arrives.
    ASSERT_GE (capacity, KeysHistory::maxHeldNotes);

    // 5000 note-ons with no release, cycling through all 128 notes; the list stays at maxHeldNotes
    // and keeps the newest, so its back is 4999 % 128 = 7.
    for (int i = 0; i < 5000; ++i)
        feed (keys, { Event::On, i % 128, 100 });

    EXPECT_EQ (keys.heldNotes.size(), KeysHistory::maxHeldNotes);
    EXPECT_EQ (keys.heldNotes.capacity(), capacity); // never reallocated
    EXPECT_EQ (keys.heldNotes.back(), 4999 % 128);
}

TEST (KeysHistory, ShortAndForeignMessagesPassWithoutEffect)
{
    KeysHistory keys;
    KeysHistory::NoteOn out;
    const uint8_t clock[] { 0xf8 };
    const uint8_t truncatedNoteOn[] { 0x90, 60 };
    const uint8_t sysex[] { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xf7 };
    EXPECT_FALSE (keys.handleMessage (clock, 1, 0, out));
    EXPECT_FALSE (keys.handleMessage (truncatedNoteOn, 2, 0, out));
    EXPECT_FALSE (keys.handleMessage (sysex, (int) sizeof (sysex), 0, out));
    EXPECT_FALSE (keys.handleMessage (nullptr, 0, 0, out));
    EXPECT_TRUE (keys.heldNotes.empty());
    // -1000 is the current note before any note is played; none of these messages may change it.
    EXPECT_EQ (keys.currentNote, -1000);
}

TEST (KeysHistory, NotePeriods)
{
    const struct
    {
        int note;
        float ms;
    } cases[] {
        { 69, 2.2727f }, { 60, 3.8223f }, { 64, 3.0337f }, { 0, 122.31f }, { 83, 1.0124f }, { 84, 0.9556f },
    };
    // Periods are 1000 / frequency in equal temperament with note 69 at 440 Hz: 1000 / 440 =
    // 2.2727 ms, and each octave down doubles it, so note 0 gives 122.31 ms. The tolerance is
    // relative, 1e-4 of each period.
    for (const auto& c : cases)
        EXPECT_NEAR (KeysHistory::periodMsForNote (c.note), c.ms, c.ms * 1.0e-4f) << "note " << c.note;
}
