/*
 * Turns raw MIDI into note-ons for last-note priority: handleMessage keeps heldNotes in press
 * order and, whenever the newest held note differs from currentNote, calls emitPriorityNote, which
 * makes that note current and fills `emitted`. The velocity follows the latest note-on: its own
 * when nothing was held before it, otherwise 1.
 */
#include "KeysHistory.h"

#include <algorithm>
#include <cmath>

bool KeysHistory::emitPriorityNote (int samplePosition, NoteOn& emitted)
{
    // lastVelocity is 0..1, so a pressed velocity of 100 scales back to 100; nearbyint rounds and
    // jlimit keeps the result in 0..127.
    const int velocity = isFirstNote ? juce::jlimit (0, 127, (int) std::nearbyint (lastVelocity * 127.0f)) : 1;
    currentNote = heldNotes.back();
    emitted.samplePosition = samplePosition;
    emitted.noteNumber = currentNote & 0x7f;
    emitted.velocity = velocity;
    return true;
}

bool KeysHistory::handleMessage (const uint8_t* data, int numBytes, int samplePosition, NoteOn& emitted)
{
    if (data == nullptr || numBytes < 1)
        return false;

    const int status = data[0] & 0xf0;
    const int data1 = numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int data2 = numBytes > 2 ? (data[2] & 0x7f) : 0;

    // A note-on with velocity 0 counts as a release; messages under three bytes are neither.
    const bool isNoteOn = status == 0x90 && numBytes >= 3 && data2 > 0;
    const bool isNoteOff = numBytes >= 3 && (status == 0x80 || (status == 0x90 && data2 == 0));
    // Controllers 123 and 120 (All Notes Off, All Sound Off) empty the held list.
    const bool isAllOff = status == 0xb0 && numBytes >= 3 && (data1 == 123 || data1 == 120);

    if (isNoteOn)
    {
        // Taken before the push, so true only when no key was held.
        isFirstNote = heldNotes.empty();
        lastVelocity = (float) data2 / 127.0f;

        if (heldNotes.size() >= maxHeldNotes)
            heldNotes.erase (heldNotes.begin()); // a stuck key must not grow the list

        heldNotes.push_back (data1);

        // Re-pressing the sounding note stores a duplicate but emits nothing.
        if (heldNotes.size() > 1 && heldNotes.back() == currentNote)
            return false;

        return emitPriorityNote (samplePosition, emitted);
    }

    if (isNoteOff)
    {
        // Only the earliest duplicate is removed, so a note pressed twice stays held until
        // released twice.
        const auto it = std::find (heldNotes.begin(), heldNotes.end(), data1);
        if (it != heldNotes.end())
            heldNotes.erase (it);
        else
            heldNotes.clear(); // a release we never saw pressed: start afresh

        // Releasing the newest key falls back to the one pressed before it as a legato re-pitch;
        // releasing an older key emits nothing.
        if (! heldNotes.empty() && heldNotes.back() != currentNote)
            return emitPriorityNote (samplePosition, emitted);

        return false;
    }

    if (isAllOff)
    {
        heldNotes.clear();
        isFirstNote = true;
    }

    return false;
}

float KeysHistory::periodMsForNote (int noteNumber)
{
    // Equal temperament from note 69: note 57 gives 220 Hz, so 4.545 ms; note 81 gives 880 Hz, so
    // 1.136 ms.
    const float frequency = 440.0f * std::pow (2.0f, (float) (noteNumber - 69) / 12.0f);
    return 1000.0f / frequency;
}
