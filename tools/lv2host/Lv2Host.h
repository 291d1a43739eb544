#pragma once

// A small LV2 host for tests and tools: loads one plug-in from a bundle folder with the
// host features JUCE plug-ins require, connects every port, and runs audio through it
// block by block with parameter changes (patch:Set), MIDI and tempo (time:Position)
// placed at exact frames. It reads back what the plug-in reports on its atom output and
// saves and restores the plug-in's state.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
struct ParameterReport
{
    int64_t frame;        // absolute frame (counted from instantiation)
    std::string property; // the parameter's URI
    float value;          // the plain value
};

struct MidiReport
{
    int64_t frame;
    std::vector<uint8_t> bytes;
};

// A plug-in state: its properties as the plug-in stored them.
struct State
{
    struct Property
    {
        std::string type; // URI of the value's type
        uint32_t flags = 0;
        std::vector<uint8_t> value;
    };

    std::map<std::string, Property> properties; // by key URI

    // A plain text form, one property a line: key, type, flags and the value in hex.
    std::string toString() const;
    static State fromString (const std::string& text);

    bool operator== (const State& other) const;
    bool operator!= (const State& other) const { return ! (*this == other); }
};

// Decodes the variant of base64 that JUCE's MemoryBlock::toBase64Encoding writes
// ("<size>.<chars>"), as JUCE plug-ins store their state blob in LV2 state.
std::vector<uint8_t> decodeJuceBase64 (const std::string& text);

class Plugin
{
public:
    // Loads `uri` from the bundle folder and instantiates it. Throws std::runtime_error
    // when the bundle, the plug-in or the instance cannot be had.
    Plugin (const std::string& bundleDir, const std::string& uri, double sampleRate = 48000.0, int blockSize = 512);
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    const std::string& uri() const;
    double sampleRate() const;
    int blockSize() const;
    int numAudioInputs() const;
    int numAudioOutputs() const;
    std::vector<std::string> audioInputSymbols() const;

    // Frames run so far; events are placed on this time line.
    int64_t position() const;

    // Events for later runs, at absolute frames. An event at a frame already run is sent
    // at the start of the next block.
    void setParameter (const std::string& id, float plainValue, int64_t frame); // id: the parameter's ID or full URI
    std::string parameterUri (const std::string& id) const;
    bool hasParameter (const std::string& id) const; // one of the plug-in's patch:writable parameters
    // A patch:Get: asks the plug-in for the value of one parameter, or of all (empty id).
    void requestParameters (const std::string& id, int64_t frame);
    void sendMidi (const std::vector<uint8_t>& bytes, int64_t frame);
    void setTempo (double bpm, int64_t frame, bool playing = true);

    // Runs `numFrames` frames in blocks of at most blockSize. inputs[c] feeds audio input c
    // (missing channels or frames are silent); returns one vector per audio output.
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& inputs, int64_t numFrames);

    // Runs exactly one block of n <= blockSize frames from and to caller-owned buffers.
    void runBlock (const float* const* inputs, float* const* outputs, int n);

    // Reports gathered from the atom output since the last call.
    std::vector<ParameterReport> takeParameterReports();
    std::vector<MidiReport> takeMidiReports();

    State saveState();
    void restoreState (const State& state);

    // The JUCE state blob inside a saved state (empty when there is none).
    std::vector<uint8_t> juceStateBlob (const State& state) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Reads a mono or multi-channel WAV file (16/24/32-bit PCM or 32-bit float) or writes
// one as 32-bit float. Channels are returned de-interleaved.
struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;
};

Audio readWav (const std::string& path);
void writeWav (const std::string& path, const Audio& audio);
} // namespace lv2host
