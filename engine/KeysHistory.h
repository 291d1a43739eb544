#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// Held-note memory of the two MIDI play modes. The most recently pressed note that is
// still held sets the delay time (last-note priority); a note that starts while nothing
// is held is emitted with its own velocity, legato re-pitches with velocity 1, so only
// the former plucks the string. Audio thread only.
class KeysHistory : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Enough for every key held at once and then some; further note-ons push out the
    // oldest held note instead of growing the list on the audio thread.
    static constexpr size_t maxHeldNotes = 256;

    KeysHistory() { heldNotes.reserve (maxHeldNotes); }

    void parameterChanged (const juce::String&, float) override {}

    // A note-on that the note memory makes sound: the priority note and the velocity it
    // carries (1 for a legato re-pitch).
    struct NoteOn
    {
        int samplePosition = 0;
        int noteNumber = 0;
        int velocity = 0;
    };

    // Takes one raw MIDI message in block order. Returns true when it emits a note-on,
    // written into `emitted`. Reads the bytes in place, so messages of any length pass
    // without copying.
    bool handleMessage (const uint8_t* data, int numBytes, int samplePosition, NoteOn& emitted);

    // Period of one cycle of a note's pitch (A4 = 440 Hz), in milliseconds.
    static float periodMsForNote (int noteNumber);

    std::vector<int> heldNotes;
    int currentNote = -1000;
    float lastVelocity = 1.0f;
    bool isFirstNote = true;

private:
    bool emitPriorityNote (int samplePosition, NoteOn& emitted);
};
