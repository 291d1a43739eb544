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
