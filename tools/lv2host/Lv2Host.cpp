/*
 * Hosts one LV2 plug-in through lilv for offline runs, and adds WAV file reading and writing and a
 * text form for saved plug-in state. Plugin forwards to Impl, which loads the bundle, gives the
 * instance a shared URID map, buffer-size options and atom ports, and connects every port buffer
 * once. Parameter, get, MIDI and tempo calls only queue events stamped with an absolute frame.
 * Each runBlock forges the events due in that block into the first atom input, runs the plug-in,
 * turns patch:Set and MIDI output into reports, then advances the position. saveState and
 * restoreState pass properties through State by URI string rather than by URID.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace lv2host
{
namespace
{
// Capacity in bytes of each atom port buffer, 64 KiB. It is also the sequenceSize option given to
// the plug-in and the room the forge may write into.
constexpr uint32_t atomBufferBytes = 1 << 16;

// The URID map every plug-in instance shares with the host.
class UridMap
{
public:
    // Returns the existing URID for a URI, or appends the URI and returns the new count. The first
    // URI mapped gets 1, so IDs never use 0.
    LV2_URID map (const char* uri)
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        uris.emplace_back (uri);
        const auto id = (LV2_URID) uris.size();
        ids.emplace (uris.back(), id);
        return id;
    }

    // Valid IDs run from 1 to the number mapped; 0 or any larger ID gives nullptr. The returned
    // pointer stays valid for the map's lifetime.
    const char* unmap (LV2_URID id)
    {
        std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    // C callbacks handed to the plug-in through the map and unmap features; the handle is the
    // UridMap itself.
    static LV2_URID mapFn (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); }
    static const char* unmapFn (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); }

private:
    // Held by each map and unmap call, so lookups from several threads don't race.
    std::mutex mutex;
    std::deque<std::string> uris; // index + 1 is the URID; a deque keeps the strings in place
    // Reverse lookup from URI text to URID; it and uris always grow together, one entry each per
    // new URI.
    std::unordered_map<std::string, LV2_URID> ids;
};

// One queued input for the plug-in; which fields matter depends on kind: property and value for
// Parameter, property alone for Get with 0 meaning none, bytes for Midi, and bpm and playing for
// Tempo.
struct Event
{
    enum class Kind
    {
        Parameter,
        Get,
        Midi,
        Tempo
    } kind;
    // Absolute frame counted from the first block, compared with the host's position to pick the
    // block and the offset within it.
    int64_t frame;
    uint64_t order; // keeps events at the same frame in the order they were given
    LV2_URID property = 0;
    float value = 0.0f;
    double bpm = 0.0;
    bool playing = true;
    std::vector<uint8_t> bytes;
};

// 8-byte aligned storage for an atom sequence.
struct AtomBuffer
{
    // 65536 bytes held as 8192 uint64_t words, which gives the sequence header the 8-byte
    // alignment atoms need.
    std::vector<uint64_t> storage = std::vector<uint64_t> (atomBufferBytes / 8);
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
};

// Two lowercase digits per byte, high nibble first: byte 0x1f gives 1f, and an empty vector gives
// an empty string.
std::string hex (const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : bytes)
    {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Reads pairs of hex digits back into bytes. An odd trailing character is ignored, and a pair
// starting with a non-hex character makes std::stoi throw.
std::vector<uint8_t> unhex (const std::string& s)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        bytes.push_back ((uint8_t) std::stoi (s.substr (i, 2), nullptr, 16));
    return bytes;
}
} // namespace

//==============================================================================
std::string State::toString() const
{
    // One line per property: key, type URI, flags and hex value, separated by tabs. Keys and types
    // must hold no tab or newline for fromString to read the line back.
    std::ostringstream out;
    for (const auto& [key, p] : properties)
        out << key << '\t' << p.type << '\t' << p.flags << '\t' << hex (p.value) << '\n';
    return out.str();
}

// Reverses toString line by line, skipping empty lines. A repeated key keeps its last line, and a
// missing or non-numeric flags field makes std::stoul throw.
State State::fromString (const std::string& text)
{
    State state;
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty())
            continue;
        std::istringstream fields (line);
        std::string key, type, flags, value;
        std::getline (fields, key, '\t');
        std::getline (fields, type, '\t');
        std::getline (fields, flags, '\t');
        std::getline (fields, value, '\t');
        state.properties[key] = { type, (uint32_t) std::stoul (flags), unhex (value) };
    }
    return state;
}

// Equal when both hold the same keys with the same type and bytes; flags are not compared, so
// states that differ only in flags count as equal.
bool State::operator== (const State& other) const
{
    if (properties.size() != other.properties.size())
        return false;
    for (const auto& [key, p] : properties)
    {
        auto it = other.properties.find (key);
        if (it == other.properties.end() || it->second.type != p.type || it->second.value != p.value)
            return false;
    }
    return true;
}

// Decodes text made of a size, a dot, then characters whose position in table is a 6-bit value.
// The output has exactly size bytes: missing bits stay zero and bits past the end are dropped. No
// dot, or a character outside table, gives an empty vector, and a non-numeric size makes
// std::stoull throw.
std::vector<uint8_t> decodeJuceBase64 (const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};

    const auto size = (size_t) std::stoull (text.substr (0, dot));
    std::vector<uint8_t> out (size, 0);
    size_t bit = 0;

    // bit counts the output bits consumed so far; decoding stops at the end of the text or at a
    // NUL character.
    for (size_t i = dot + 1; i < text.size() && text[i] != 0; ++i, bit += 6)
    {
        const auto v = table.find (text[i]);
        if (v == std::string::npos)
            return {};
        // JUCE packs six bits at a time, least significant bit first.
        for (int b = 0; b < 6; ++b)
            if ((v >> b) & 1)
            {
                // Example: with size 1, the first character fills bits 0 to 5 of byte 0, the
                // second character's low two bits fill bits 6 and 7, and its other four bits fall
                // at positions 8 to 11 and are dropped.
                const auto pos = bit + (size_t) b;
                if (pos / 8 < size)
                    out[pos / 8] |= (uint8_t) (1u << (pos % 8));
            }
    }
    return out;
}

//==============================================================================
struct Plugin::Impl
{
    std::string uri;
    double sampleRate;
    int blockSize;

    UridMap urids;
    LV2_URID_Map mapFeatureData { &urids, &UridMap::mapFn };
    LV2_URID_Unmap unmapFeatureData { &urids, &UridMap::unmapFn };
    // Option values the plug-in reads through pointers: blocks may run from 1 to block frames, the
    // nominal block is the block size, and atom sequences get atomBufferBytes.
    int32_t minBlock = 1, maxBlock, nominalBlock, sequenceSize = (int32_t) atomBufferBytes;
    float sampleRateOption;
    // The entry with a null value ends the list. Each value pointer refers to a field of this
    // Impl, so the Impl must stay at one address for the instance's life, which the heap
    // allocation in Plugin gives it.
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    // Null-terminated list of the four features, passed to instantiate and to the state save and
    // restore calls.
    std::vector<const LV2_Feature*> features;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    // Port indices by kind and direction, in port order; audioIns[c] is the port wired to
    // inBuffers[c], and likewise for the other lists.
    std::vector<uint32_t> audioIns, audioOuts, atomIns, atomOuts;
    std::vector<std::string> audioInSymbols;
    std::vector<float> controlValues; // one slot per port
    // Each holds blockSize samples and is connected once, which is why a block may never be longer
    // than blockSize.
    std::vector<std::vector<float>> inBuffers, outBuffers;
    std::vector<AtomBuffer> atomInBuffers, atomOutBuffers;

    // Queued events not yet written to the plug-in; each block takes those due before its end.
    std::vector<Event> pending;
    uint64_t nextOrder = 0;
    // Frames run so far; event times and report frames are measured against it.
    int64_t position = 0;
    std::vector<ParameterReport> parameterReports;
    std::vector<MidiReport> midiReports;

    LV2_Atom_Forge forge;

    // URIDs used while running.
    LV2_URID atomSequence, atomChunk, atomObject, atomBlank, atomFloat, atomDouble, atomLong, atomInt, atomUrid,
        atomString;
    LV2_URID patchSet, patchGet, patchProperty, patchValue, midiEvent;
    LV2_URID timePosition, timeBpm, timeSpeed, timeFrame, timeBeatsPerBar, timeBeatUnit;

    Impl (const std::string& bundleDir, const std::string& pluginUri, double rate, int block)
        : uri (pluginUri), sampleRate (rate), blockSize (block), maxBlock (block), nominalBlock (block),
          sampleRateOption ((float) rate)
    {
        // Checked before anything is allocated, since the buffers and options all take their
        // length from block.
        if (block < 1)
            throw std::runtime_error ("block size must be at least 1");

        // Maps the URIs used while running. This must come before the options list, which needs
        // atomInt and atomFloat.
        const auto m = [this] (const char* u) { return urids.map (u); };
        atomSequence = m (LV2_ATOM__Sequence);
        atomChunk = m (LV2_ATOM__Chunk);
        atomObject = m (LV2_ATOM__Object);
        atomBlank = m (LV2_ATOM__Blank);
        atomFloat = m (LV2_ATOM__Float);
        atomDouble = m (LV2_ATOM__Double);
        atomLong = m (LV2_ATOM__Long);
        atomInt = m (LV2_ATOM__Int);
        atomUrid = m (LV2_ATOM__URID);
        atomString = m (LV2_ATOM__String);
        patchSet = m (LV2_PATCH__Set);
        patchGet = m (LV2_PATCH__Get);
        patchProperty = m (LV2_PATCH__property);
        patchValue = m (LV2_PATCH__value);
        midiEvent = m (LV2_MIDI__MidiEvent);
        timePosition = m (LV2_TIME__Position);
        timeBpm = m (LV2_TIME__beatsPerMinute);
        timeSpeed = m (LV2_TIME__speed);
        timeFrame = m (LV2_TIME__frame);
        timeBeatsPerBar = m (LV2_TIME__beatsPerBar);
        timeBeatUnit = m (LV2_TIME__beatUnit);

        options = {
            { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &nominalBlock },
            { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, m (LV2_CORE__sampleRate), sizeof (float), atomFloat, &sampleRateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &mapFeatureData };
        unmapFeature = { LV2_URID__unmap, &unmapFeatureData };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        lv2_atom_forge_init (&forge, &mapFeatureData);

        world = lilv_world_new();
        auto dir = bundleDir;
        // Bundle URIs are directory URIs ending in a slash, so one is added when missing.
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, dir.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        // A constructor that throws never runs ~Impl, so each failure path frees the world itself
        // before throwing.
        if (plugin == nullptr)
        {
            lilv_world_free (world);
            throw std::runtime_error ("no plug-in " + uri + " in " + bundleDir);
        }

        // Ports are sorted before instantiation so controlValues and the port lists exist;
        // connecting waits for the instance, and activation follows once every port has a buffer.
        findPorts();

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
        {
            lilv_world_free (world);
            throw std::runtime_error ("cannot instantiate " + uri);
        }

        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Impl()
    {
        // Only reached after the constructor succeeded, so instance and world are both set here.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
        lilv_world_free (world);
    }

    // Puts each port into the audio or atom lists, or gives a control port its starting value: the
    // default from the plug-in's data, 0 when none is given, and 1 for a port designated
    // lv2:enabled. Ports of any other kind stay unlisted with a 0 slot.
    void findPorts()
    {
        LilvNode* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* enabled = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");
        LilvNode* designationKey = lilv_new_uri (world, LV2_CORE__designation);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controlValues.assign (numPorts, 0.0f);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            // A port not declared an input is treated as an output.
            const bool isInput = lilv_port_is_a (plugin, port, inputPort);

            if (lilv_port_is_a (plugin, port, audioPort))
            {
                (isInput ? audioIns : audioOuts).push_back (i);
                if (isInput)
                    audioInSymbols.push_back (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
            }
            else if (lilv_port_is_a (plugin, port, atomPort))
            {
                (isInput ? atomIns : atomOuts).push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, controlPort))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                controlValues[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);

                LilvNode* designation = lilv_port_get (plugin, port, designationKey);
                if (designation != nullptr && lilv_node_equals (designation, enabled))
                    controlValues[i] = 1.0f;
                lilv_node_free (designation);
            }
        }

        // Nodes from lilv_new_uri belong to the caller and are freed together once the scan ends.
        for (auto* n : { audioPort, controlPort, atomPort, inputPort, enabled, designationKey })
            lilv_node_free (n);
    }

    // Connects every port to its controlValues slot first, then reconnects audio and atom ports to
    // their own buffers, so only control ports end up on the slots. Reordering the loops would
    // leave audio and atom ports pointing at single floats.
    void connectPorts()
    {
        inBuffers.assign (audioIns.size(), std::vector<float> ((size_t) blockSize, 0.0f));
        outBuffers.assign (audioOuts.size(), std::vector<float> ((size_t) blockSize, 0.0f));
        atomInBuffers.resize (atomIns.size());
        atomOutBuffers.resize (atomOuts.size());

        for (uint32_t i = 0; i < controlValues.size(); ++i)
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        for (size_t c = 0; c < audioIns.size(); ++c)
            lilv_instance_connect_port (instance, audioIns[c], inBuffers[c].data());
        for (size_t c = 0; c < audioOuts.size(); ++c)
            lilv_instance_connect_port (instance, audioOuts[c], outBuffers[c].data());
        for (size_t a = 0; a < atomIns.size(); ++a)
            lilv_instance_connect_port (instance, atomIns[a], atomInBuffers[a].seq());
        for (size_t a = 0; a < atomOuts.size(); ++a)
            lilv_instance_connect_port (instance, atomOuts[a], atomOutBuffers[a].seq());
    }

    // Writes the events that fall before the end of this block into the input sequence.
    void fillInputSequence (int n)
    {
        // Every atom input starts each block as an empty sequence; only the first receives events
        // below, so any others stay empty.
        for (auto& buffer : atomInBuffers)
        {
            buffer.seq()->atom.size = sizeof (LV2_Atom_Sequence_Body);
            buffer.seq()->atom.type = atomSequence;
            buffer.seq()->body.unit = 0;
            buffer.seq()->body.pad = 0;
        }

        // With no atom input nothing is forged and the queued events stay in pending.
        if (atomInBuffers.empty())
            return;

        // Sorted by frame, then by the order they were added, so the events due in this block form
        // a prefix of pending.
        std::stable_sort (pending.begin(), pending.end(), [] (const Event& a, const Event& b) {
            return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
        });

        auto& seqBuffer = atomInBuffers.front();
        // The forge writes directly over the first input buffer, limited to its full capacity.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (seqBuffer.seq()), atomBufferBytes);
        LV2_Atom_Forge_Frame seqFrame;
        lv2_atom_forge_sequence_head (&forge, &seqFrame, 0);

        const auto end = position + n;
        size_t taken = 0;
        // Example: at position 512 with n 256, an event at frame 700 goes out at time 188, one at
        // 800 stays queued, and one at 400 that came too late goes out at time 0.
        for (; taken < pending.size() && pending[taken].frame < end; ++taken)
        {
            const auto& e = pending[taken];
            lv2_atom_forge_frame_time (&forge, std::max<int64_t> (0, e.frame - position));
            LV2_Atom_Forge_Frame obj;

            switch (e.kind)
            {
                case Event::Kind::Parameter:
                    lv2_atom_forge_object (&forge, &obj, 0, patchSet);
                    lv2_atom_forge_key (&forge, patchProperty);
                    lv2_atom_forge_urid (&forge, e.property);
                    lv2_atom_forge_key (&forge, patchValue);
                    lv2_atom_forge_float (&forge, e.value);
                    lv2_atom_forge_pop (&forge, &obj);
                    break;
                case Event::Kind::Get:
                    lv2_atom_forge_object (&forge, &obj, 0, patchGet);
                    if (e.property != 0)
                    {
                        lv2_atom_forge_key (&forge, patchProperty);
                        lv2_atom_forge_urid (&forge, e.property);
                    }
                    lv2_atom_forge_pop (&forge, &obj);
                    break;
                case Event::Kind::Tempo:
                    lv2_atom_forge_object (&forge, &obj, 0, timePosition);
                    lv2_atom_forge_key (&forge, timeBpm);
                    lv2_atom_forge_float (&forge, (float) e.bpm);
                    lv2_atom_forge_key (&forge, timeSpeed);
                    lv2_atom_forge_float (&forge, e.playing ? 1.0f : 0.0f);
                    lv2_atom_forge_key (&forge, timeFrame);
                    // The transport frame is never earlier than the start of this block, matching
                    // the clamped event time above.
                    lv2_atom_forge_long (&forge, std::max<int64_t> (e.frame, position));
                    lv2_atom_forge_key (&forge, timeBeatsPerBar);
                    // Beats per bar and beat unit are always sent as 4 and 4.
                    lv2_atom_forge_float (&forge, 4.0f);
                    lv2_atom_forge_key (&forge, timeBeatUnit);
                    lv2_atom_forge_int (&forge, 4);
                    lv2_atom_forge_pop (&forge, &obj);
                    break;
                case Event::Kind::Midi:
                    lv2_atom_forge_atom (&forge, (uint32_t) e.bytes.size(), midiEvent);
                    lv2_atom_forge_write (&forge, e.bytes.data(), (uint32_t) e.bytes.size());
                    break;
            }
        }
        lv2_atom_forge_pop (&forge, &seqFrame);

        // The check follows the writes: if the events did not fit, this throws before the erase,
        // so every event stays queued.
        if (forge.offset >= forge.size)
            throw std::runtime_error ("too many events for one block");

        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) taken);
    }

    // Turns each output sequence into reports with absolute frames: MIDI events become
    // MidiReports, and patch:Set objects whose property is a URID and whose value is a float,
    // double or int become ParameterReports. Buffers the plug-in left as a chunk, other object
    // types and other values are skipped.
    void readOutputSequences()
    {
        for (auto& buffer : atomOutBuffers)
        {
            auto* seq = buffer.seq();
            if (seq->atom.type != atomSequence)
                continue;

            LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
            {
                // Uses position before runBlock advances it, so this must run before position +=
                // n.
                const auto frame = position + ev->time.frames;

                if (ev->body.type == midiEvent)
                {
                    const auto* data = reinterpret_cast<const uint8_t*> (LV2_ATOM_BODY_CONST (&ev->body));
                    midiReports.push_back ({ frame, std::vector<uint8_t> (data, data + ev->body.size) });
                }
                else if (ev->body.type == atomObject || ev->body.type == atomBlank)
                {
                    const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
                    if (obj->body.otype != patchSet)
                        continue;

                    const LV2_Atom* property = nullptr;
                    const LV2_Atom* value = nullptr;
                    lv2_atom_object_get (obj, patchProperty, &property, patchValue, &value, 0);
                    if (property == nullptr || property->type != atomUrid || value == nullptr)
                        continue;

                    float v = 0.0f;
                    if (value->type == atomFloat)
                        v = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
                    else if (value->type == atomDouble)
                        v = (float) reinterpret_cast<const LV2_Atom_Double*> (value)->body;
                    else if (value->type == atomInt)
                        v = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
                    else
                        continue;

                    // The property URID is turned back into its URI text; an unknown ID gives an
                    // empty name.
                    const auto* name = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                    parameterReports.push_back ({ frame, name != nullptr ? name : "", v });
                }
            }
        }
    }

    // One block of at most blockSize frames: copy inputs into the port buffers, write due events,
    // prepare outputs, run, collect reports, copy outputs out, then advance position. A null
    // inputs array or channel plays silence, and null outputs skip the copy.
    void runBlock (const float* const* inputs, float* const* outputs, int n)
    {
        if (n < 0 || n > blockSize)
            throw std::runtime_error ("block longer than the block size");

        for (size_t c = 0; c < inBuffers.size(); ++c)
        {
            // Only the first n samples are written; the rest of each buffer keeps its earlier
            // contents, and the plug-in is run for n frames only.
            if (inputs != nullptr && inputs[c] != nullptr)
                std::copy (inputs[c], inputs[c] + n, inBuffers[c].begin());
            else
                std::fill (inBuffers[c].begin(), inBuffers[c].begin() + n, 0.0f);
        }

        fillInputSequence (n);

        // Each output starts as a chunk spanning the whole buffer, telling the plug-in how much
        // room it has to write its sequence into.
        for (auto& buffer : atomOutBuffers)
        {
            buffer.seq()->atom.size = atomBufferBytes - sizeof (LV2_Atom);
            buffer.seq()->atom.type = atomChunk;
        }

        lilv_instance_run (instance, (uint32_t) n);

        readOutputSequences();

        for (size_t c = 0; c < outBuffers.size(); ++c)
            if (outputs != nullptr && outputs[c] != nullptr)
                std::copy (outBuffers[c].begin(), outBuffers[c].begin() + n, outputs[c]);

        position += n;
    }

    // Stamps the event with a running counter so events given for the same frame keep their call
    // order after sorting.
    void addEvent (Event e)
    {
        e.order = nextOrder++;
        pending.push_back (std::move (e));
    }

    // Fetched on each call; a plug-in without the state extension makes saving and restoring
    // throw.
    const LV2_State_Interface* stateInterface() const
    {
        auto* iface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            throw std::runtime_error ("the plug-in has no state interface");
        return iface;
    }

    // Passed as the handle to store so the static callback can reach the URID map and the State
    // being filled.
    struct StoreContext
    {
        Impl* self;
        State* state;
    };

    // Stores one property under its key and type URIs instead of URIDs, so the saved State does
    // not depend on URID numbers. A key or type that was never mapped is refused, and a repeated
    // key replaces the earlier value.
    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t flags)
    {
        auto* ctx = static_cast<StoreContext*> (handle);
        const auto* keyUri = ctx->self->urids.unmap (key);
        const auto* typeUri = ctx->self->urids.unmap (type);
        if (keyUri == nullptr || typeUri == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        const auto* bytes = static_cast<const uint8_t*> (value);
        ctx->state->properties[keyUri] = { typeUri, flags, std::vector<uint8_t> (bytes, bytes + size) };
        return LV2_STATE_SUCCESS;
    }

    struct RetrieveContext
    {
        Impl* self;
        const State* state;
    };

    // Looks the key up by URI and maps the stored type back to a URID, adding it if new. The
    // returned pointer points into the State's bytes, so the State must outlive the restore call;
    // a missing key returns nullptr.
    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* ctx = static_cast<RetrieveContext*> (handle);
        const auto* keyUri = ctx->self->urids.unmap (key);
        if (keyUri == nullptr)
            return nullptr;
        auto it = ctx->state->properties.find (keyUri);
        if (it == ctx->state->properties.end())
            return nullptr;
        *size = it->second.value.size();
        *type = ctx->self->urids.map (it->second.type.c_str());
        *flags = it->second.flags;
        return it->second.value.data();
    }
};

//==============================================================================
Plugin::Plugin (const std::string& bundleDir, const std::string& uri, double sampleRate, int blockSize)
    : impl (std::make_unique<Impl> (bundleDir, uri, sampleRate, blockSize))
{}

Plugin::~Plugin() = default;

const std::string& Plugin::uri() const { return impl->uri; }
double Plugin::sampleRate() const { return impl->sampleRate; }
int Plugin::blockSize() const { return impl->blockSize; }
int Plugin::numAudioInputs() const { return (int) impl->audioIns.size(); }
int Plugin::numAudioOutputs() const { return (int) impl->audioOuts.size(); }
std::vector<std::string> Plugin::audioInputSymbols() const { return impl->audioInSymbols; }
int64_t Plugin::position() const { return impl->position; }

// Ids that already contain :// are full URIs; any other id is appended to the plug-in URI after a
// colon, so gain becomes the plug-in URI followed by :gain.
std::string Plugin::parameterUri (const std::string& id) const
{
    return id.find ("://") != std::string::npos ? id : impl->uri + ":" + id;
}

// True only when the plug-in's data lists the URI among its patch:writable values; the nodes and
// the list are freed before returning.
bool Plugin::hasParameter (const std::string& id) const
{
    LilvNode* writable = lilv_new_uri (impl->world, LV2_PATCH__writable);
    LilvNode* wanted = lilv_new_uri (impl->world, parameterUri (id).c_str());
    LilvNodes* parameters = lilv_plugin_get_value (impl->plugin, writable);
    const bool found = parameters != nullptr && lilv_nodes_contains (parameters, wanted);
    lilv_nodes_free (parameters);
    lilv_node_free (wanted);
    lilv_node_free (writable);
    return found;
}

// Only queues a patch:Set; it reaches the plug-in in the block whose range covers frame, or in the
// next block if frame has already passed.
void Plugin::setParameter (const std::string& id, float plainValue, int64_t frame)
{
    const auto uri = parameterUri (id);
    Event e { Event::Kind::Parameter, frame, 0 };
    e.property = impl->urids.map (uri.c_str());
    e.value = plainValue;
    impl->addEvent (std::move (e));
}

// An empty id sends a patch:Get with no property.
void Plugin::requestParameters (const std::string& id, int64_t frame)
{
    Event e { Event::Kind::Get, frame, 0 };
    e.property = id.empty() ? 0 : impl->urids.map (parameterUri (id).c_str());
    impl->addEvent (std::move (e));
}

void Plugin::sendMidi (const std::vector<uint8_t>& bytes, int64_t frame)
{
    Event e { Event::Kind::Midi, frame, 0 };
    e.bytes = bytes;
    impl->addEvent (std::move (e));
}

void Plugin::setTempo (double bpm, int64_t frame, bool playing)
{
    Event e { Event::Kind::Tempo, frame, 0 };
    e.bpm = bpm;
    e.playing = playing;
    impl->addEvent (std::move (e));
}

// Runs numFrames in chunks of at most blockSize; blockSize 512 and 1200 frames run as 512, 512 and
// 176. Input channels that are missing or shorter than numFrames are padded with zeros, extra
// input channels are ignored, and each output channel has exactly numFrames samples.
std::vector<std::vector<float>> Plugin::run (const std::vector<std::vector<float>>& inputs, int64_t numFrames)
{
    const auto numIn = impl->audioIns.size();
    const auto numOut = impl->audioOuts.size();
    std::vector<std::vector<float>> outputs (numOut, std::vector<float> ((size_t) numFrames, 0.0f));
    // Each chunk is copied into zeroed scratch buffers, so short or missing inputs are never read
    // past their end.
    std::vector<std::vector<float>> block (numIn, std::vector<float> ((size_t) impl->blockSize, 0.0f));
    std::vector<const float*> inPtrs (numIn);
    std::vector<float*> outPtrs (numOut);

    for (int64_t done = 0; done < numFrames;)
    {
        const auto n = (int) std::min<int64_t> (impl->blockSize, numFrames - done);

        for (size_t c = 0; c < numIn; ++c)
        {
            std::fill (block[c].begin(), block[c].end(), 0.0f);
            if (c < inputs.size())
                for (int i = 0; i < n; ++i)
                    if ((size_t) (done + i) < inputs[c].size())
                        block[c][(size_t) i] = inputs[c][(size_t) (done + i)];
            inPtrs[c] = block[c].data();
        }
        // Outputs are written in place, at offset done into each result vector.
        for (size_t c = 0; c < numOut; ++c)
            outPtrs[c] = outputs[c].data() + done;

        impl->runBlock (inPtrs.data(), outPtrs.data(), n);
        done += n;
    }

    return outputs;
}

void Plugin::runBlock (const float* const* inputs, float* const* outputs, int n)
{
    impl->runBlock (inputs, outputs, n);
}

// Returns the reports gathered since the last take and leaves the list empty.
std::vector<ParameterReport> Plugin::takeParameterReports() { return std::exchange (impl->parameterReports, {}); }
std::vector<MidiReport> Plugin::takeMidiReports() { return std::exchange (impl->midiReports, {}); }

// Asks the plug-in to save through store with plain, portable values; any status other than
// success throws, and a plug-in without the state interface throws before saving.
State Plugin::saveState()
{
    State state;
    Impl::StoreContext ctx { impl.get(), &state };
    const auto status = impl->stateInterface()->save (lilv_instance_get_handle (impl->instance), &Impl::store, &ctx,
                                                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features.data());
    if (status != LV2_STATE_SUCCESS)
        throw std::runtime_error ("the plug-in did not save its state");
    return state;
}

// restore reads through retrieve, which hands back pointers into state; they stay valid because
// state outlives this call.
void Plugin::restoreState (const State& state)
{
    Impl::RetrieveContext ctx { impl.get(), &state };
    const auto status =
        impl->stateInterface()->restore (lilv_instance_get_handle (impl->instance), &Impl::retrieve, &ctx,
                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features.data());
    if (status != LV2_STATE_SUCCESS)
        throw std::runtime_error ("the plug-in did not restore the state");
}

// Reads the property named by the plug-in URI plus :StateString as text and decodes it; a missing
// property gives an empty vector.
std::vector<uint8_t> Plugin::juceStateBlob (const State& state) const
{
    auto it = state.properties.find (impl->uri + ":StateString");
    if (it == state.properties.end())
        return {};
    std::string text (it->second.value.begin(), it->second.value.end());
    // Passing c_str cuts the text at its first NUL byte before decoding.
    return decodeJuceBase64 (text.c_str());
}

//==============================================================================
namespace
{
// Assembles n little-endian bytes, last byte first: bytes 34 12 with n 2 give 0x1234.
uint32_t readLe (const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Writes the low n bytes of v, least significant first.
void writeLe (std::ostream& out, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.put ((char) ((v >> (8 * i)) & 0xff));
}
} // namespace

// Walks the RIFF chunks after the 12-byte header, reads the format from fmt and returns the first
// data chunk's samples as floats, one vector per channel. fmt must come before data; 16, 24 and
// 32-bit PCM and 32-bit float are read, anything else throws.
Audio readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // A file that cannot be opened reads as empty and fails the header check.
    const std::vector<uint8_t> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path + ": not a WAV file");

    int format = 0, channels = 0, bits = 0;
    Audio audio;
    for (size_t pos = 12; pos + 8 <= data.size();)
    {
        const auto size = readLe (&data[pos + 4], 4);
        const auto* body = &data[pos + 8];
        if (pos + 8 + size > data.size())
            throw std::runtime_error (path + ": truncated chunk");

        if (std::memcmp (&data[pos], "fmt ", 4) == 0 && size >= 16)
        {
            format = (int) readLe (body, 2);
            channels = (int) readLe (body + 2, 2);
            audio.sampleRate = readLe (body + 4, 4);
            bits = (int) readLe (body + 14, 2);
            // For the WAV extensible tag the actual format code sits at offset 24 of the fmt body.
            if (format == 0xfffe && size >= 26)
                format = (int) readLe (body + 24, 2);
        }
        else if (std::memcmp (&data[pos], "data", 4) == 0)
        {
            if (channels < 1 || bits == 0)
                throw std::runtime_error (path + ": data before format");
            const int bytes = bits / 8;
            // A partial frame at the end of the chunk is dropped.
            const size_t frames = size / (size_t) (bytes * channels);
            audio.channels.assign ((size_t) channels, std::vector<float> (frames));
            for (size_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                {
                    const auto* s = body + (f * (size_t) channels + (size_t) c) * (size_t) bytes;
                    float v;
                    // Format 3 is IEEE float; format 1 is integer PCM scaled into -1 to 1. A
                    // 24-bit sample is shifted up and back down to extend its sign: bytes 00 00 80
                    // read as 0x800000, become 0x80000000, shift back to -8388608 and give -1.0.
                    if (format == 3 && bits == 32)
                        std::memcpy (&v, s, 4);
                    else if (format == 1 && bits == 16)
                        v = (float) (int16_t) readLe (s, 2) / 32768.0f;
                    else if (format == 1 && bits == 24)
                        v = (float) ((int32_t) (readLe (s, 3) << 8) >> 8) / 8388608.0f;
                    else if (format == 1 && bits == 32)
                        v = (float) ((double) (int32_t) readLe (s, 4) / 2147483648.0);
                    else
                        throw std::runtime_error (path + ": unsupported sample format");
                    audio.channels[(size_t) c][f] = v;
                }
            return audio;
        }
        // Chunks are padded to an even length, so a 3-byte chunk moves pos on by 12.
        pos += 8 + size + (size & 1);
    }
    throw std::runtime_error (path + ": no audio data");
}

// Always writes 32-bit float samples behind a 44-byte header. The frame count comes from the first
// channel, and every channel is read at that length.
void writeWav (const std::string& path, const Audio& audio)
{
    const auto channels = (uint32_t) audio.channels.size();
    const auto frames = channels > 0 ? (uint32_t) audio.channels[0].size() : 0u;
    const uint32_t dataBytes = frames * channels * 4;

    std::ofstream out (path, std::ios::binary);
    out.write ("RIFF", 4);
    // The RIFF size counts everything after these eight bytes, 36 header bytes plus the data: 2
    // channels of 100 frames give 800 data bytes and 836.
    writeLe (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    writeLe (out, 16, 4);
    writeLe (out, 3, 2);
    writeLe (out, channels, 2);
    writeLe (out, (uint32_t) audio.sampleRate, 4);
    // Byte rate, then block align, for 4 bytes per sample.
    writeLe (out, (uint32_t) audio.sampleRate * channels * 4, 4);
    writeLe (out, channels * 4, 2);
    writeLe (out, 32, 2);
    out.write ("data", 4);
    writeLe (out, dataBytes, 4);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            out.write (reinterpret_cast<const char*> (&audio.channels[c][f]), 4);
    // The stream is checked once, after all writes, so a file that did not open or a failed write
    // throws here.
    if (! out)
        throw std::runtime_error (path + ": cannot write");
}
} // namespace lv2host
