// libFuzzer target for the plug-in's state reader, its preset file loader, the LV2 state
// string and the standalone application's settings file.
//
// Every input is fed five ways into one long-lived processor (starting from the
// default state each time): the blob reader alone (StateBlob::read), a host restore
// (setStateInformation), a preset file load (PresetsHandler::loadFile, through a file
// holding the bytes), an LV2 state string (the bytes as the text the LV2 wrapper's restore
// decodes with StateBlob::decodeBase64State) and the standalone application's settings
// file (the bytes as that file: the check before the framework reads it, the check of its
// values, then what the framework's standalone window reads from it: the state, the
// device setup's numbers, the window position and the mute switch). After each load every parameter must be finite and inside its
// range, a save followed by a load must give back the same values, name and description, and a
// block of audio through the processor must come out finite; the saved state must hold
// the parameters' values, not a loaded text. Any breach aborts, which
// libFuzzer reports as a crash with the input saved.
//
// Mutations: libFuzzer's own byte mutations plus a custom mutator that mostly keeps the
// 8-byte header consistent with the mutated XML text, so the fuzzer gets past the header
// checks into the XML and the parameter values (fuzz/state.dict supplies tokens such as
// "nan", "inf", huge numbers and parameter IDs).
//
// VANTRELLE_WRITE_SEEDS=<folder> writes the seed corpus (real blobs of the processor and
// hand-made damaged variants) into that folder and exits; fuzz/corpus/ holds its output.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "EditorSettings.h"
#include "PluginProcessor.h"
#include "StateBlob.h"

// libFuzzer's entry points and the mutator it lends us.
extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VantrelleEchoAudioProcessor> processor;
    juce::MemoryBlock defaultState;
    juce::File presetFile;
    juce::File settingsFolder;
    juce::AudioBuffer<float> audio { 4, 64 };
    juce::MidiBuffer midi;
};

Harness* harness = nullptr;

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "state fuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

juce::MemoryBlock save (VantrelleEchoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void checkParameters (VantrelleEchoAudioProcessor& p, const char* after)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;

        const float normalised = ranged->getValue();
        const float plain = p.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();

        if (! std::isfinite (normalised) || ! std::isfinite (plain))
            fail (after, "non-finite parameter " + ranged->paramID + " = " + juce::String (plain));
        if (normalised < 0.0f || normalised > 1.0f || plain < range.start || plain > range.end)
            fail (after, "parameter out of range " + ranged->paramID + " = " + juce::String (plain));
    }
}

void checkAudio (Harness& h, const char* after)
{
    auto& p = *h.processor;
    juce::Random random (1);
    for (int ch = 0; ch < h.audio.getNumChannels(); ++ch)
        for (int i = 0; i < h.audio.getNumSamples(); ++i)
            h.audio.setSample (ch, i, i == 0 ? 0.7f : 0.1f * (random.nextFloat() - 0.5f));
    h.midi.clear();
    p.processBlock (h.audio, h.midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < h.audio.getNumSamples(); ++i)
            if (! std::isfinite (h.audio.getSample (ch, i)) || std::abs (h.audio.getSample (ch, i)) > 1.0f)
                fail (after, "output sample not finite or beyond +-1");
}

juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// The saved state holds what the parameters hold: every child naming a parameter has a
// plain number that reads back as the parameter's value (never a loaded text such as
// "abc" or an out-of-range number), and the name and description are within the lengths
// the preset handler keeps.
void checkSavedState (VantrelleEchoAudioProcessor& p, const char* after)
{
    const auto blob = save (p);
    const auto xml = StateBlob::read (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        fail (after, "the saved state does not read back");

    for (auto* child : xml->getChildIterator())
    {
        const auto* held = p.apvts.getRawParameterValue (child->getStringAttribute ("id"));
        if (held == nullptr)
            continue;

        const auto text = child->getStringAttribute ("value");
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE") || (float) text.getDoubleValue() != held->load())
            fail (after, "saved value \"" + text + "\" for " + child->getStringAttribute ("id") + ", which holds "
                             + juce::String (held->load()));
    }

    if (xml->getStringAttribute ("ProgramName").length() > PresetsHandler::maxNameLength + 1 // and a "*"
        || xml->getStringAttribute ("ProgramDescription").length() > PresetsHandler::maxDescriptionLength)
        fail (after, "name or description longer than the handler keeps");
}

// Save, then load what was saved: the same parameter values, name and description.
void checkRoundTrip (VantrelleEchoAudioProcessor& p)
{
    auto snapshot = [&p] {
        juce::StringArray s;
        for (auto* param : p.getParameters())
            s.add (juce::String (param->getValue(), 9));
        s.add (p.presetsHandler.getProgramName());
        s.add (p.presetsHandler.getProgramDescription());
        return s;
    };

    const auto before = snapshot();
    const auto saved = save (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto after = snapshot();
    if (before != after)
        fail ("round trip", "save-load changed the state:\n" + before.joinIntoString (" ") + "\n"
                                + after.joinIntoString (" ") + "\n" + textOf (saved));
}

void restoreDefault (Harness& h)
{
    h.processor->setStateInformation (h.defaultState.getData(), (int) h.defaultState.getSize());
}

//======================================================================================
// Seed corpus

juce::MemoryBlock blobAround (const juce::MemoryBlock& text, int lengthField, bool withNul)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (text.getData(), text.getSize());
    if (withNul)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return blobAround (bytes, (int) bytes.getSize(), true);
}

void setPlain (VantrelleEchoAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    auto write = [&] (const char* name, const juce::MemoryBlock& data) {
        folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());
    };

    VantrelleEchoAudioProcessor fresh;
    const auto real = save (fresh);
    write ("real-default.blob", real);

    VantrelleEchoAudioProcessor edited;
    for (auto [id, v] : { std::pair<const char*, float> { "GDT", 250.0f },
                          { "SYNCACTIVE", 0.0f },
                          { "GTS", 7.5f },
                          { "GFBL", 110.0f },
                          { "FBAH1", 1.0f },
                          { "FBAH2", 1.0f },
                          { "EAH1", 1.0f },
                          { "FBH1", 80.0f },
                          { "PH2", -50.0f },
                          { "DRIVE", 12.0f },
                          { "DMD", 12.0f },
                          { "DMW", 4.0f },
                          { "RSIZEF", 1.0f },
                          { "RDC", 20.0f },
                          { "RR", 0.0f },
                          { "OPMODE", 2.0f },
                          { "SAFE", 0.0f } })
        setPlain (edited, id, v);
    edited.presetsHandler.setProgramName ("Tape Wash");
    edited.presetsHandler.setProgramDescription (juce::CharPointer_UTF8 ("\xc3\x89"
                                                                         "chos \xe2\x80\x94 wet & <long>"));
    const auto realEdited = save (edited);
    write ("real-edited.blob", realEdited);

    const auto text = textOf (real);
    const juce::MemoryBlock textBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

    write ("length-beyond-data.blob", blobAround (textBytes, (int) textBytes.getSize() + 4096, true));
    write ("length-zero.blob", blobAround (textBytes, 0, true));
    write ("length-negative.blob", blobAround (textBytes, -5, true));
    write ("missing-nul.blob", blobAround (textBytes, (int) textBytes.getSize(), false));
    write ("truncated.blob", juce::MemoryBlock (real.getData(), real.getSize() / 2));
    write ("header-only.blob", juce::MemoryBlock (real.getData(), 8));

    {
        juce::MemoryOutputStream bad;
        bad << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ProgramName=\"";
        const unsigned char invalid[] = { 0xC3, 0x28, 0xFF, 0xFE, 0xE2, 0x82 };
        bad.write (invalid, sizeof (invalid));
        bad << "\"><PARAM id=\"GDT\" value=\"300\"/></Vantrelle_Echo>";
        write ("non-utf8.blob", blobAround (bad.getMemoryBlock(), (int) bad.getDataSize(), true));
    }

    write ("foreign-root.blob", blobOf (text.replace ("Vantrelle_Echo", "SomeOtherPlugin")));
    write ("lowercase-root.blob", blobOf (text.replace ("Vantrelle_Echo", "vantrelle_echo")));

    const juce::String head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ProgramName=\"x\">");
    const juce::String tail ("</Vantrelle_Echo>");
    write ("unknown-duplicate-ids.blob",
           blobOf (head
                   + "<PARAM id=\"NOPE\" value=\"1\"/><PARAM id=\"GFBL\" value=\"120\"/><PARAM id=\"GFBL\" value=\"5\"/>"
                     "<PARAM id=\"GDT\"/><PARAM value=\"3\"/><OTHER id=\"IG\" value=\"12\"/><PARAM id=\"\" value=\"\"/>"
                   + tail));
    write ("nan-inf.blob",
           blobOf (head
                   + "<PARAM id=\"GDT\" value=\"nan\"/><PARAM id=\"IG\" value=\"inf\"/><PARAM id=\"OG\" value=\"-inf\"/>"
                     "<PARAM id=\"GFBL\" value=\"NaN\"/><PARAM id=\"RDC\" value=\"1e999\"/><PARAM id=\"DMR\" value=\"-nan\"/>"
                   + tail));
    write ("huge-numbers.blob",
           blobOf (head
                   + "<PARAM id=\"GDT\" value=\"3.4e38\"/><PARAM id=\"IG\" value=\"-3.4e38\"/>"
                     "<PARAM id=\"SYNCDIV\" value=\"99999999999999999999\"/><PARAM id=\"RR\" value=\"-2147483649\"/>"
                     "<PARAM id=\"DMW\" value=\"0x7fffffff\"/><PARAM id=\"OPMODE\" value=\"1e10\"/>"
                   + tail));

    {
        juce::String deep;
        for (int i = 0; i < 20000; ++i)
            deep << "<a>";
        for (int i = 0; i < 20000; ++i)
            deep << "</a>";
        write ("deep-nesting.blob", blobOf (head + deep + tail));
    }

    write ("plain-xml-no-header.blob", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    write ("empty.blob", juce::MemoryBlock());

    // Text inputs: an LV2 state string and a standalone settings file, each real and damaged.
    const auto writeText = [&] (const char* name, const juce::String& t) {
        write (name, juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()));
    };
    writeText ("lv2-state-string.txt", real.toBase64Encoding());
    writeText ("lv2-state-string-negative.txt", "-1.ABCDEF");
    const auto settingsWith = [&] (const juce::String& values) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    };
    writeText ("settings-real.xml",
               settingsWith ("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP audioDeviceType=&quot;ALSA&quot; "
                             "audioDeviceRate=&quot;48000.0&quot; audioDeviceBufferSize=&quot;512&quot;/&gt;\"/>"
                             "<VALUE name=\"shouldMuteInput\" val=\"1\"/><VALUE name=\"filterState\" val=\""
                             + realEdited.toBase64Encoding()
                             + "\"/><VALUE name=\"windowX\" val=\"100\"/>"
                               "<VALUE name=\"windowY\" val=\"80\"/>"));
    writeText ("settings-hostile.xml",
               settingsWith ("<VALUE name=\"filterState\" val=\"-1.ABCD\"/><VALUE name=\"windowX\" val=\"2147483647\"/>"
                             "<VALUE name=\"windowY\" val=\"2147483647\"/><VALUE name=\"audioSetup\" "
                             "val=\"&lt;DEVICESETUP audioDeviceRate=&quot;1e9999999999&quot;/&gt;\"/>"));

    juce::Random random (42);
    juce::MemoryBlock junk (512);
    random.fillBitsRandomly (junk.getData(), junk.getSize());
    write ("random-bytes.blob", junk);
}

//======================================================================================
// Custom mutator: mutate the XML text and (mostly) fix the header around it.

constexpr uint32_t magic = 0x21324356;

size_t mutate (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    const bool looksLikeBlob = size >= 9 && std::memcmp (data, &magic, 4) == 0;
    if (! looksLikeBlob || seed % 8 == 0 || maxSize < 10)
        return LLVMFuzzerMutate (data, size, maxSize);

    // The text without the header and the final 0 byte.
    const size_t textSize = LLVMFuzzerMutate (data + 8, size - 9, maxSize - 9);
    size_t newSize = 8 + textSize;
    data[newSize++] = 0;

    uint32_t length = (uint32_t) textSize;
    switch ((seed >> 3) % 16)
    {
        case 0: length = 0; break;
        case 1: length = (uint32_t) textSize + 1 + (seed >> 7) % 100000; break;
        case 2: length = 0x80000000u | (seed >> 7); break;
        case 3: --newSize; break; // no trailing 0
        default: break;           // consistent header
    }
    std::memcpy (data + 4, &length, 4);
    return newSize;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* folder = std::getenv ("VANTRELLE_WRITE_SEEDS"))
    {
        juce::ScopedJuceInitialiser_GUI juce;
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
        std::exit (0);
    }

    harness = new Harness();
    auto& h = *harness;
    h.processor = std::make_unique<VantrelleEchoAudioProcessor>();
    h.processor->enableAllBuses();
    h.processor->prepareToPlay (48000.0, h.audio.getNumSamples());
    h.defaultState = save (*h.processor);
    h.presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("vantrelle-fuzz-preset", ".xml", false);
    h.settingsFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("vantrelle-fuzz-settings", "", false);
    h.settingsFolder.createDirectory();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return mutate (data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = *harness;
    auto& p = *h.processor;
    const int n = (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max());

    // The reader on its own.
    if (auto xml = StateBlob::read (data, n))
        if (xml->getTagName().isEmpty())
            fail ("reader", "document without a root tag");

    // A host restore.
    restoreDefault (h);
    p.setStateInformation (data, n);
    checkParameters (p, "host restore:");
    checkSavedState (p, "host restore:");
    checkRoundTrip (p);
    checkParameters (p, "round trip:");
    checkAudio (h, "host restore:");

    // A preset file load.
    restoreDefault (h);
    if (! h.presetFile.replaceWithData (data, size))
        fail ("could not write", h.presetFile.getFullPathName());
    p.presetsHandler.loadFile (h.presetFile);
    checkParameters (p, "preset load:");
    checkSavedState (p, "preset load:");
    checkAudio (h, "preset load:");

    // An LV2 state string, as the LV2 wrapper's restore takes it.
    restoreDefault (h);
    {
        const juce::String text (reinterpret_cast<const char*> (data), size);
        juce::MemoryBlock block;
        if (StateBlob::decodeBase64State (text, block))
        {
            if (block.getSize() > (size_t) StateBlob::maxBlobBytes)
                fail ("LV2 state string:", "decoded beyond the limit");
            p.setStateInformation (block.getData(), (int) block.getSize());
        }
    }
    checkParameters (p, "LV2 state string:");
    checkSavedState (p, "LV2 state string:");

    // The standalone application's settings file.
    restoreDefault (h);
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Vantrelle_Echo";
        options.filenameSuffix = ".settings";
        options.folderName = h.settingsFolder.getFullPathName();
        const auto file = options.getDefaultFile();
        if (! file.replaceWithData (data, size))
            fail ("could not write", file.getFullPathName());

        if (const auto safe = EditorSettings::safeStorageOptions (options))
        {
            juce::PropertiesFile settings (*safe);
            EditorSettings::makeStandaloneSettingsSafe (settings, { 0, 0, 1920, 1080 });

            // What the framework's standalone window reads, with the framework's readers.
            juce::MemoryBlock state;
            if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
                p.setStateInformation (state.getData(), (int) state.getSize());
            if (auto setup = settings.getXmlValue ("audioSetup"))
                juce::ignoreUnused (setup->getDoubleAttribute ("audioDeviceRate"),
                                    setup->getIntAttribute ("audioDeviceBufferSize"));
            const juce::Rectangle<int> display (0, 0, 1920, 1080);
            const auto x = settings.getIntValue ("windowX", -100), y = settings.getIntValue ("windowY", -100);
            juce::ignoreUnused (display.getIntersection ({ x, y, 708, 519 }),
                                settings.getBoolValue ("shouldMuteInput", true));
        }
        file.deleteFile();
    }
    checkParameters (p, "settings file:");
    checkSavedState (p, "settings file:");
    return 0;
}
