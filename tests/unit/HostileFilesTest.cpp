// Files a user (or anyone who can write to the user's folders) may put where the product
// reads: preset files reached through the menu bar, and the editor settings file. Each is
// refused, cut or made safe without blocking, and the next save holds what the
// parameters hold. A step that does block ends the program with a message after a
// deadline, so a fault shows as a failure and not as a hung suite.

#include <gtest/gtest.h>

#include "EditorSettings.h"
#include "EditorWithSettings.h"
#include "FS.h"
#include "ResizeableAudioProcessorEditor.h"
#include "StateBlob.h"
#include "TestHelpers.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testing_helpers;

namespace
{
// Ends the program when the step it guards is still running at the deadline.
class Watchdog
{
public:
    explicit Watchdog (juce::String stepName)
        : step (std::move (stepName)), thread ([this] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, std::chrono::seconds (60), [this] { return done; }))
              {
                  std::fprintf (stderr, "still running after 60 s, so it blocks: %s\n", step.toRawUTF8());
                  std::fflush (stderr);
                  std::_Exit (1);
              }
          })
    {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    juce::String step;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

enum class Where
{
    presetFolder, // a file of a preset category, loaded through the menu bar
    settingsFile  // the editor settings file, read when the editor opens
};

// A text of `characters` characters, words and spaces, as a pasted book would be.
juce::String longText (int characters)
{
    const juce::String words ("tape hiss and a long warm echo over the hills ");
    return juce::String::repeatedString (words, characters / words.length() + 1).substring (0, characters);
}

juce::String presetXml (const juce::String& inGain, const juce::String& mode, const juce::String& description)
{
    auto root = juce::XmlElement ("Vantrelle_Echo");
    root.setAttribute ("ProgramName", "Hostile");
    root.setAttribute ("ProgramDescription", description);
    auto* ig = root.createNewChildElement ("PARAM");
    ig->setAttribute ("id", "IG");
    ig->setAttribute ("value", inGain);
    auto* opmode = root.createNewChildElement ("PARAM");
    opmode->setAttribute ("id", "OPMODE");
    opmode->setAttribute ("value", mode);
    return root.toString (juce::XmlElement::TextFormat().singleLine());
}

bool writeBlob (const juce::File& file, const juce::String& xml)
{
    const auto blob = blobOf (xml);
    return file.replaceWithData (blob.getData(), blob.getSize());
}

bool writeSettings (const juce::File& file, const juce::String& ratio)
{
    juce::XmlElement root ("PROPERTIES");
    auto* entry = root.createNewChildElement ("VALUE");
    entry->setAttribute ("name", "sizeRatio");
    entry->setAttribute ("val", ratio);
    return root.writeTo (file);
}

bool makeSparse (const juce::File& file, std::uintmax_t bytes)
{
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (! file.replaceWithText ("VC2!"))
        return false;
    std::filesystem::resize_file (path, bytes, error);
    return ! error;
}

bool makeFifo (const juce::File& file)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (file);
    return false;
#else
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
#endif
}

bool linkToDevZero (const juce::File& file)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (file);
    return false;
#else
    return ::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()) == 0;
#endif
}

const juce::String before ("Before.");
const juce::String hostile ("Hostile.");
const juce::String oneMegabyte = longText (1000 * 1000);

// What a saved value must look like: a plain number that reads back as `expected`.
::testing::AssertionResult savedAs (const juce::String& text, float expected)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return ::testing::AssertionFailure() << "saved value text \"" << text << "\" is no plain number";
    if ((float) text.getDoubleValue() != expected)
        return ::testing::AssertionFailure() << "saved \"" << text << "\", the parameter holds " << expected;
    return ::testing::AssertionSuccess();
}

juce::String savedValueOf (const juce::XmlElement& state, const juce::String& id)
{
    juce::String value ("<no PARAM>");
    for (auto* child : state.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            value = child->hasAttribute ("value") ? child->getStringAttribute ("value") : juce::String ("<no value>");
    return value;
}

class HostileFiles : public EditorWithSettings
{
protected:
    TempFolder presetRoot;
    juce::MemoryBlock baseline;

    void SetUp() override
    {
        EditorWithSettings::SetUp();

        VantrelleEchoAudioProcessor source;
        source.presetsHandler.setProgramName ("Before");
        source.presetsHandler.setProgramDescription (before);
        baseline = saveState (source);
    }

    juce::String storedRatioText() const
    {
        juce::MemoryBlock data;
        if (FS::readRegularFile (settingsFile(), data, EditorSettings::maxFileBytes) != FS::ReadResult::ok)
            return "<no regular file>";
        const auto xml = juce::parseXML (data.toString());
        if (xml == nullptr)
            return "<no XML>";
        return sizeRatioIn (*xml);
    }
};
} // namespace

TEST_F (HostileFiles, EachShapeIsRefusedCutOrReadAndTheSaveHoldsWhatTheParametersHold)
{
    struct Shape
    {
        const char* name;
        Where where;
        std::function<bool (const juce::File&)> make; // false: the shape cannot be made here
        // Preset files: whether the file's state was applied, what IG and OPMODE hold and
        // save afterwards, and the description kept, shown and saved.
        bool applied;
        float inGain, mode;
        juce::String description;
        // Settings files: the width the editor opens at and the ratio saved when it closes.
        int width = 0;
        const char* savedRatio = "";
    };

    using Make = std::function<bool (const juce::File&)>;
    const auto preset = [] (const char* inGain, const char* mode) -> Make {
        return [=] (const juce::File& f) { return writeBlob (f, presetXml (inGain, mode, hostile)); };
    };
    const auto settings = [] (const char* ratio) -> Make {
        return [=] (const juce::File& f) { return writeSettings (f, ratio); };
    };
    const auto sparse = [] (const juce::File& f) { return makeSparse (f, 3ull << 30); };
    const auto folder = [] (const juce::File& f) { return f.createDirectory().wasOk(); };
    // A real state blob, but of 2 MB (its description): over the blob's limit.
    const auto twoMegabytes = [] (const juce::File& f) {
        return writeBlob (f, presetXml ("-3", "1", longText (2 * 1000 * 1000)));
    };
    const auto longDescription = [] (const juce::File& f) { return writeBlob (f, presetXml ("-3", "1", oneMegabyte)); };
    // A value the parameter state reads as 0, and a PARAM without a value.
    const auto hexAndNone = [] (const juce::File& f) {
        return writeBlob (f, presetXml ("0x1p+1024", "1", hostile).replace ("value=\"1\"", ""));
    };
    const auto nested = [] (const juce::File& f) {
        return f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                  + juce::String::repeatedString ("<VALUE>", 200000)
                                  + juce::String::repeatedString ("</VALUE>", 200000) + "</PROPERTIES>\n");
    };
    // 300,000 references in one value of a file within the size limit (1.2 MB).
    const auto manyReferences = [] (const juce::File& f) {
        juce::XmlElement root ("PROPERTIES");
        auto* ratio = root.createNewChildElement ("VALUE");
        ratio->setAttribute ("name", "sizeRatio");
        ratio->setAttribute ("val", "1.5");
        auto* other = root.createNewChildElement ("VALUE");
        other->setAttribute ("name", "note");
        other->setAttribute ("val", juce::String::repeatedString ("<", 300000));
        return root.writeTo (f);
    };
    const auto overTheLimit = [] (const juce::File& f) {
        return writeSettings (f, "1.5" + juce::String::repeatedString (" ", (int) EditorSettings::maxFileBytes));
    };

    const auto cut = oneMegabyte.substring (0, PresetsHandler::maxDescriptionLength);
    const auto defaultMode = (float) Parameters::defaultOperationMode;
    constexpr auto inPresets = Where::presetFolder;
    constexpr auto inSettings = Where::settingsFile;

    // clang-format off
    const Shape shapes[] {
        { "2 MB preset",                inPresets, twoMegabytes,    false, 0.0f,  0.0f,        before },
        { "3 GiB sparse preset",        inPresets, sparse,          false, 0.0f,  0.0f,        before },
        { "FIFO preset",                inPresets, makeFifo,        false, 0.0f,  0.0f,        before },
        { "directory named .xml",       inPresets, folder,          false, 0.0f,  0.0f,        before },
        { "link to /dev/zero",          inPresets, linkToDevZero,   false, 0.0f,  0.0f,        before },
        { "1 MB description",           inPresets, longDescription, true,  -3.0f, 1.0f,        cut },
        { "values nan",                 inPresets, preset ("nan", "nan"), true, Parameters::defaultInGain, defaultMode, hostile },
        { "values abc",                 inPresets, preset ("abc", "abc"), true, 0.0f,  0.0f,   hostile },
        { "values 1e9",                 inPresets, preset ("1e9", "1e9"), true, 18.0f, 2.0f,   hostile },
        { "values -5",                  inPresets, preset ("-5", "-5"),   true, -5.0f, 0.0f,   hostile },
        { "values 0x1p+1024 and none",  inPresets, hexAndNone,      true,  0.0f,  defaultMode, hostile },

        { "settings nested 200,000 deep", inSettings, nested,        false, 0.0f, 0.0f, {}, 700, "1.0" },
        { "settings FIFO",                inSettings, makeFifo,      false, 0.0f, 0.0f, {}, 700, "1.0" },
        { "settings link to /dev/zero",   inSettings, linkToDevZero, false, 0.0f, 0.0f, {}, 700, "1.0" },
        { "settings 3 GiB sparse",        inSettings, sparse,        false, 0.0f, 0.0f, {}, 700, "1.0" },
        { "settings over the size limit", inSettings, overTheLimit,  false, 0.0f, 0.0f, {}, 700, "1.0" },
        { "sizeRatio nan",                inSettings, settings ("nan"),  false, 0.0f, 0.0f, {}, 700,  "1.0" },
        { "sizeRatio abc",                inSettings, settings ("abc"),  false, 0.0f, 0.0f, {}, 700,  "1.0" },
        { "sizeRatio 1e9",                inSettings, settings ("1e9"),  false, 0.0f, 0.0f, {}, 1050, "1.5" },
        { "sizeRatio -5",                 inSettings, settings ("-5"),   false, 0.0f, 0.0f, {}, 700,  "1.0" },
        { "sizeRatio 0.75 (read as is)",  inSettings, settings ("0.75"), false, 0.0f, 0.0f, {}, 525,  "0.75" },
        { "sizeRatio 1e9999999999",       inSettings, settings ("1e9999999999"), false, 0.0f, 0.0f, {}, 700, "1.0" },
        { "settings with 300,000 references", inSettings, manyReferences, false, 0.0f, 0.0f, {}, 700, "1.0" },
    };
    // clang-format on

    const auto category = presetRoot.folder.getChildFile ("Hostile");
    ASSERT_TRUE (category.createDirectory().wasOk());

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.name);

        if (shape.where == Where::presetFolder)
        {
            category.deleteRecursively();
            ASSERT_TRUE (category.createDirectory().wasOk());
            const auto file = category.getChildFile ("shape.xml");
            if (! shape.make (file))
            {
                std::printf ("skipped (cannot be made here): %s\n", shape.name);
                continue;
            }

            processor.setStateInformation (baseline.getData(), (int) baseline.getSize());
            auto& ed = editor != nullptr ? *editor : open();
            auto& bar = ed.composition.menuBar;
            bar.presetRoot = presetRoot.folder;
            bar.populateMenu();
            auto& handler = processor.presetsHandler;
            // The scan lists files only; a folder named like a preset is tried as the
            // file dialog's Load would.
            if (handler.presetFiles.isEmpty())
                handler.presetFiles.add (file);
            ASSERT_EQ (handler.presetFiles, juce::Array<juce::File> { file });
            handler.currentPreset = -1;

            {
                const Watchdog watchdog (shape.name);
                bar.handlePresetsMenuResult (1);

                // The bar shows the description and is drawn.
                ed.composition.timerCallback();
                const auto snapshot = ed.createComponentSnapshot (ed.getLocalBounds());
                EXPECT_TRUE (snapshot.isValid());
            }

            EXPECT_EQ (handler.currentPreset, shape.applied ? 0 : -1);
            // Restoring SAFE after the load may mark the name; the name itself is what counts.
            EXPECT_EQ (handler.getProgramName().trimCharactersAtEnd ("*"), shape.applied ? "Hostile" : "Before");
            EXPECT_EQ (handler.getProgramDescription(), shape.description);
            EXPECT_EQ (ed.composition.descriptionBar.getText(), shape.description);
            EXPECT_EQ (plainValue (processor, "IG"), shape.inGain);
            EXPECT_EQ (plainValue (processor, "OPMODE"), shape.mode);

            const auto blob = saveState (processor);
            const auto saved = StateBlob::read (blob.getData(), (int) blob.getSize());
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("ProgramDescription"), shape.description);
            EXPECT_TRUE (savedAs (savedValueOf (*saved, "IG"), shape.inGain));
            EXPECT_TRUE (savedAs (savedValueOf (*saved, "OPMODE"), shape.mode));
        }
        else
        {
            close();
            settingsFile().deleteRecursively();
            if (! shape.make (settingsFile()))
            {
                std::printf ("skipped (cannot be made here): %s\n", shape.name);
                continue;
            }

            {
                const Watchdog watchdog (shape.name);
                EXPECT_EQ (open().getWidth(), shape.width);
                close();
            }

            EXPECT_EQ (storedRatioText(), shape.savedRatio);
        }
    }
}

// What the settings reader accepts and what it removes, on its own: an unreadable entry
// goes, a readable file stays as it was.
TEST_F (HostileFiles, UnreadableSettingsFilesAreRemovedAndReadableOnesKept)
{
    ASSERT_TRUE (writeSettings (settingsFile(), "1.25"));
    const auto written = settingsFile().loadFileAsString();
    EXPECT_TRUE (EditorSettings::isSafeToRead (settingsFile()));
    ASSERT_TRUE (EditorSettings::safeStorageOptions().has_value());
    EXPECT_EQ (settingsFile().loadFileAsString(), written);

    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"sizeRatio\" val=\"1.25\">"));
    EXPECT_FALSE (EditorSettings::isSafeToRead (settingsFile())) << "unclosed";
    ASSERT_TRUE (EditorSettings::safeStorageOptions().has_value());
    EXPECT_FALSE (settingsFile().exists());

    ASSERT_TRUE (settingsFile().replaceWithText ("<!DOCTYPE x [<!ENTITY e SYSTEM \"/dev/zero\">]><PROPERTIES/>"));
    EXPECT_FALSE (EditorSettings::isSafeToRead (settingsFile())) << "a DOCTYPE may pull in other files";

    ASSERT_TRUE (settingsFile().replaceWithText ("<OTHER/>"));
    EXPECT_FALSE (EditorSettings::isSafeToRead (settingsFile())) << "not a properties file";

    // A folder that cannot be removed: nothing is read or written.
    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().getChildFile ("inside").createDirectory().wasOk());
    EXPECT_FALSE (EditorSettings::safeStorageOptions().has_value());
    auto& ed = open();
    EXPECT_EQ (ed.getWidth(), 700);
    close();
    EXPECT_TRUE (settingsFile().isDirectory());
}

// The bar takes no more than the handler keeps, typed or pasted.
TEST_F (HostileFiles, PastingIntoTheDescriptionBarStopsAtTheKeptLength)
{
    auto& ed = open();
    auto& bar = ed.composition.descriptionBar;
    ed.composition.timerCallback();

    bar.selectAll();
    bar.insertTextAtCaret (oneMegabyte);
    bar.insertTextAtCaret ("and more");

    const auto kept = oneMegabyte.substring (0, PresetsHandler::maxDescriptionLength);
    EXPECT_EQ (bar.getText(), kept);
    ASSERT_TRUE (message_pump::pumpUntil ([&] { return processor.presetsHandler.getProgramDescription() == kept; }));
    EXPECT_TRUE (ed.createComponentSnapshot (ed.getLocalBounds()).isValid());
}

namespace
{
// A state document of the plug-in: `attributes` on the root beside the name and
// description, `children` (text) inside it.
juce::String stateXml (const juce::String& name, const juce::String& description, const juce::String& attributes,
                       const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ProgramName=\"" + name
         + "\" ProgramDescription=\"" + description + "\"" + attributes + ">" + children + "</Vantrelle_Echo>";
}

// The state's 58 values as the parameters hold them.
std::vector<float> parameterValues (VantrelleEchoAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values.push_back (plainValue (p, ranged->paramID));
    return values;
}
} // namespace

// States that a host, a preset file or another program may hand over, through the preset
// folder and a host's restore: each loads what it means or is refused, without blocking,
// and what is saved afterwards is the 58 parameters, the name and the description only:
// small, plain, and read back to the same values.
TEST_F (HostileFiles, EachStateLoadsWhatItMeansOrIsRefusedAndTheSaveReadsBack)
{
    enum class Path
    {
        presetFile,
        hostRestore
    };

    struct Case
    {
        const char* name;
        Path path;
        std::function<juce::String()> make; // the document; the blob around it is correct
        bool applied;                       // the name and values are the document's
        float delayTime;                    // GDT afterwards
        juce::String keptName = "Hostile";  // the name kept when applied
    };

    constexpr auto oneMebibyte = (int) StateBlob::maxBlobBytes;
    constexpr auto blobOverhead = 9;
    const auto gdt = [] (const char* value) { return juce::String ("<PARAM id=\"GDT\" value=\"") + value + "\"/>"; };

    // The largest description within the limit, each of its characters a reference.
    const auto references = [&] {
        const auto head = stateXml ("Hostile", "", "", gdt ("300"));
        const auto room = oneMebibyte - blobOverhead - 64 - head.length();
        return stateXml ("Hostile", juce::String::repeatedString ("&lt;", room / 4), "", gdt ("300"));
    };
    // Unknown children up to 64 bytes below the limit: the state saved from it used to
    // hold them and the parameters too, over the limit.
    const auto unknownChildren = [&] {
        const auto head = stateXml ("Hostile", "d", "", gdt ("300"));
        const auto room = oneMebibyte - blobOverhead - 64 - head.length();
        return stateXml ("Hostile", "d", "", gdt ("300") + juce::String::repeatedString ("<PARAM/>", room / 8));
    };
    const auto unknownAttributes = [&] {
        juce::String attributes;
        for (int i = 0; i < 100000; ++i)
            attributes << " a" << i << "=\"\"";
        return stateXml ("Hostile", "d", attributes, gdt ("300"));
    };
    const auto junkAndDuplicates = [&] {
        return stateXml ("Hostile", "d", " Extra=\"x\"",
                         gdt ("300") + "<Y><PARAM id=\"GDT\" value=\"abc\"/></Y>"
                             + juce::String::repeatedString (gdt ("5"), 35000));
    };
    const auto hugeExponent = [&] { return stateXml ("Hostile", "d", "", gdt ("1e9999999999")); };
    const auto hexNumber = [&] { return stateXml ("Hostile", "d", "", gdt ("0x1p+10")); };
    const auto megabyteName = [&] { return stateXml (oneMegabyte.substring (0, 1000000), "d", "", gdt ("300")); };

    constexpr auto preset = Path::presetFile;
    constexpr auto host = Path::hostRestore;
    const auto dflt = Parameters::defaultGlobalDelayTime;

    // clang-format off
    const Case cases[] {
        { "1 MiB, a description of 262,000 references (preset)",  preset, references,        false, 1234.0f },
        { "1 MiB, a description of 262,000 references (host)",    host,   references,        false, 1234.0f },
        { "1 MiB - 64 of unknown children (preset)",              preset, unknownChildren,   true,  300.0f },
        { "1 MiB - 64 of unknown children (host)",                host,   unknownChildren,   true,  300.0f },
        { "100,000 unknown root attributes",                      preset, unknownAttributes, false, 1234.0f },
        { "junk one level down and 35,000 duplicates",            host,   junkAndDuplicates, true,  300.0f },
        { "value 1e9999999999",                                   preset, hugeExponent,      true,  dflt },
        { "value 0x1p+10",                                        host,   hexNumber,         true,  dflt },
        { "a name of a million characters",                       host,   megabyteName,      true,  300.0f, oneMegabyte.substring (0, PresetsHandler::maxNameLength) },
    };
    // clang-format on

    const auto category = presetRoot.folder.getChildFile ("Hostile");
    ASSERT_TRUE (category.createDirectory().wasOk());
    const auto file = category.getChildFile ("state.xml");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blob = blobOf (c.make());
        ASSERT_LE ((int) blob.getSize(), oneMebibyte);

        processor.setStateInformation (baseline.getData(), (int) baseline.getSize());
        setPlain (processor, "GDT", 1234.0f);

        {
            const Watchdog watchdog (c.name);
            if (c.path == Path::presetFile)
            {
                ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
                EXPECT_EQ (processor.presetsHandler.loadFile (file), c.applied);
            }
            else
            {
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }
        }

        // Restoring SAFE after a preset load may mark the name; the name itself is what counts.
        const auto name = processor.presetsHandler.getProgramName().trimCharactersAtEnd ("*");
        EXPECT_EQ (name.length(), c.applied ? c.keptName.length() : 6);
        EXPECT_TRUE (name == (c.applied ? c.keptName : juce::String ("Before")));
        EXPECT_EQ (plainValue (processor, "GDT"), c.delayTime);

        // What is saved is what the state means, and it reads back.
        juce::MemoryBlock saved;
        {
            const Watchdog watchdog (juce::String ("saving after ") + c.name);
            saved = saveState (processor);
        }
        EXPECT_LT (saved.getSize(), 64u * 1024u);
        const auto xml = StateBlob::read (saved.getData(), (int) saved.getSize());
        const auto text = juce::parseXML (stateText (saved));
        if (xml == nullptr || text == nullptr)
        {
            ADD_FAILURE() << "the saved state is refused by the reader (" << saved.getSize() << " bytes)";
            continue;
        }
        EXPECT_EQ (text->getNumAttributes(), 2);
        EXPECT_EQ (text->getNumChildElements(), 58);
        for (auto* child : text->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "PARAM");
            EXPECT_EQ (child->getNumAttributes(), 2);
            const auto value = child->getStringAttribute ("value");
            EXPECT_TRUE (value.isNotEmpty() && value.containsOnly ("0123456789.-+eE") && value.length() < 48) << value;
        }

        VantrelleEchoAudioProcessor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (parameterValues (reloaded), parameterValues (processor));
        EXPECT_EQ (reloaded.presetsHandler.getProgramName(), processor.presetsHandler.getProgramName());
    }
}

// The largest name and description the handler keeps, each character written as a
// reference (characters beyond ASCII are), are within every limit of the reader: what
// the product writes, it reads back.
TEST_F (HostileFiles, TheLargestStateTheProductWritesReadsBack)
{
    const juce::String wide (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8")); // a guitar, four bytes
    setPlain (processor, "GDT", 321.0f);
    processor.presetsHandler.setProgramName (juce::String::repeatedString (wide, PresetsHandler::maxNameLength));
    processor.presetsHandler.setProgramDescription (
        juce::String::repeatedString (wide, PresetsHandler::maxDescriptionLength));

    const auto saved = saveState (processor);
    ASSERT_NE (StateBlob::read (saved.getData(), (int) saved.getSize()), nullptr);

    VantrelleEchoAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reloaded.presetsHandler.getProgramDescription(), processor.presetsHandler.getProgramDescription());
    EXPECT_EQ (reloaded.presetsHandler.getProgramName(), processor.presetsHandler.getProgramName());
    EXPECT_EQ (plainValue (reloaded, "GDT"), 321.0f);
}

// A read stops at the limit even when the file said it was smaller: /proc/self/maps says
// it holds nothing and gives a few kilobytes, as a file that grows while it is read.
TEST_F (HostileFiles, AReadStopsAtTheLimitWhateverTheFileSaidItHeld)
{
#if JUCE_LINUX
    const juce::File maps ("/proc/self/maps");
    ASSERT_EQ (maps.getSize(), 0);

    juce::MemoryBlock data;
    EXPECT_EQ (FS::readRegularFile (maps, data, 64), FS::ReadResult::tooBig);
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_EQ (FS::readRegularFile (maps, data, 1 << 20), FS::ReadResult::ok);
    EXPECT_GT (data.getSize(), 64u);
#else
    GTEST_SKIP() << "needs /proc";
#endif
}

// The standalone application's own settings, as the framework's standalone window would
// read them when it is built: a state whose byte count the framework's decoder would
// throw on or fill gigabytes for, a window position that overflows when the framework
// places the window, and numbers its readers overflow on are removed or clamped first;
// what is usable stays as it was.
#if 0
TEST_F (HostileFiles, TheStandaloneSettingsAreMadeSafeBeforeTheFrameworkReadsThem)
{
    const auto state = saveState (processor).toBase64Encoding();
    const juce::Rectangle<int> desktop (0, 0, 1920, 1080);
    constexpr auto removed = "<removed>";

    const struct
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> stored, expected;
    } cases[] {
        { "state of -1 bytes", { { "filterState", "-1.ABCD" } }, { { "filterState", removed } } },
        { "state of 2147483647 bytes", { { "filterState", "2147483647.A" } }, { { "filterState", removed } } },
        { "state over the limit", { { "filterState", "1048577.A" } }, { { "filterState", removed } } },
        { "a real state", { { "filterState", state } }, { { "filterState", state } } },
        { "window at 2147483647",
          { { "windowX", "2147483647" }, { "windowY", "2147483647" } },
          { { "windowX", "1919" }, { "windowY", "1079" } } },
        { "window at -2147483648",
          { { "windowX", "-2147483648" }, { "windowY", "5" } },
          { { "windowX", removed }, { "windowY", removed } } },
        { "window left of the desktop",
          { { "windowX", "-5000" }, { "windowY", "20" } },
          { { "windowX", "0" }, { "windowY", "20" } } },
        { "window on the desktop",
          { { "windowX", "100" }, { "windowY", "200" } },
          { { "windowX", "100" }, { "windowY", "200" } } },
        { "sample rate 1e9999999999",
          { { "audioSetup", "<DEVICESETUP audioDeviceRate=\"1e9999999999\"/>" } },
          { { "audioSetup", removed } } },
        { "device setup not XML", { { "audioSetup", "<DEVICESETUP" } }, { { "audioSetup", removed } } },
        { "a real device setup",
          { { "audioSetup", "<DEVICESETUP audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>" } },
          { { "audioSetup", "<DEVICESETUP audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>" } } },
        { "mute -2147483648", { { "shouldMuteInput", "-2147483648" } }, { { "shouldMuteInput", removed } } },
        { "mute 1", { { "shouldMuteInput", "1" } }, { { "shouldMuteInput", "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertiesFile::Options options;
        options.applicationName = "Standalone";
        options.filenameSuffix = ".settings";
        options.folderName = presetRoot.folder.getFullPathName();
        juce::PropertiesFile settings (options);
        settings.clear();
        for (const auto& [key, value] : c.stored)
            settings.setValue (key, value);

        EditorSettings::makeStandaloneSettingsSafe (settings, desktop);

        for (const auto& [key, value] : c.expected)
            EXPECT_EQ (settings.containsKey (key) ? settings.getValue (key) : juce::String (removed), value) << key;
    }

    // A value the framework would read from the fallback set (for the standalone, the same
    // file read again as the all-users one, and saved after the user's): the fallback is
    // left as it is, so its save cannot bring back what it held, and the value hidden.
    juce::PropertySet fallback, user;
    fallback.setValue ("filterState", "-1.ABCD");
    fallback.setValue ("windowX", "2147483647");
    fallback.setValue ("windowY", "abc");
    user.setFallbackPropertySet (&fallback);
    EditorSettings::makeStandaloneSettingsSafe (user, desktop);
    EXPECT_EQ (user.getValue ("filterState"), "");
    EXPECT_EQ (user.getValue ("windowX"), "-100");
    EXPECT_EQ (user.getValue ("windowY"), "-100");
    EXPECT_EQ (fallback.getValue ("filterState"), "-1.ABCD");
}
#endif
