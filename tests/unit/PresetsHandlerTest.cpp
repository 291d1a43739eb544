/*
 * Tests the presets handler held by the processor: its start values, how a parameter change marks
 * the program name with a trailing star, how the name reaches the listener, and how preset files
 * are loaded. The fixture makes a NameRecorder the handler's listener in SetUp and clears it in
 * TearDown. Changes or pushes made on another thread are expected to reach the recorder only after
 * the processor's timer runs on the message thread, which the tests wait for with pumpUntil
 * followed by one extra timerCallback. PresetFiles adds a temporary folder and writes preset files
 * saved from a second processor.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"

using namespace testing_helpers;

namespace
{
struct Presets : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;
    // Declared after the processor, so it is destroyed before the processor; TearDown clears the
    // pointer to it first.
    NameRecorder recorder;

    void SetUp() override { processor.presetsHandler.listener = &recorder; }
    void TearDown() override { processor.presetsHandler.listener = nullptr; }

    juce::String name() const { return processor.presetsHandler.getProgramName(); }
};
} // namespace

TEST_F (Presets, FreshHandlerStartValues)
{
    auto& h = processor.presetsHandler;
    EXPECT_EQ (h.processor, &processor);
    EXPECT_EQ (h.getProgramName(), "Default program");
    EXPECT_EQ (h.getProgramDescription(),
               "Current settings are based on the default program. Click here to enter a description.");
    EXPECT_EQ (h.currentPreset, 0);
    EXPECT_TRUE (h.presetFiles.isEmpty());
    EXPECT_EQ (h.presetFolder, FS::defaultPresetLocation);
}

// The first change adds the star and pushes one name; later changes, to the same or another
// parameter, neither add a second star nor push again.
TEST_F (Presets, FirstChangeOnTheMessageThreadMarksOnceAndPushes)
{
    setPlain (processor, "GDT", 800.0f);
    EXPECT_EQ (name(), "Default program*");
    EXPECT_EQ (recorder.names, juce::StringArray ({ "Default program*" }));

    setPlain (processor, "GDT", 900.0f);
    setPlain (processor, "OG", -3.0f);
    EXPECT_EQ (name(), "Default program*");
    EXPECT_EQ (recorder.names.size(), 1);
}

// A name that already ends in a star is left as it is, and nothing is pushed.
TEST_F (Presets, ANameEndingInAStarGetsNoSecond)
{
    processor.presetsHandler.setProgramName ("Starry*");
    setPlain (processor, "GDT", 800.0f);
    EXPECT_EQ (name(), "Starry*");
    EXPECT_TRUE (recorder.names.isEmpty());
}

TEST_F (Presets, ChangesOffTheMessageThreadWaitForTheTimer)
{
    runOnOtherThread ([this] { setPlain (processor, "GDT", 800.0f); });

    // Right after a change on another thread, neither the name nor the recorder has changed.
    EXPECT_EQ (name(), "Default program") << "the other thread only raises a flag";
    EXPECT_TRUE (recorder.names.isEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.names.isEmpty(); })) << "the timer never pushed the name";
    // The extra tick catches a second push: the recorder would then hold two entries.
    processor.timerCallback(); // one more tick: a second push would show here

    EXPECT_EQ (name(), "Default program*");
    EXPECT_EQ (recorder.names, juce::StringArray ({ "Default program*" }));
    EXPECT_TRUE (recorder.allOnMessageThread);
}

// A host that saves right after a change made on another thread (automation, a host's
// own parameter thread) saves the marked name, before the timer's tick, whichever thread
// saves; the editor is still told once, on the message thread.
TEST_F (Presets, AStateSavedBeforeTheTimerTicksCarriesTheMark)
{
    // Runs twice, saving first on the message thread and then on another thread; each pass resets
    // the name to "Tape" and clears the recorder, so each pass starts unmarked.
    for (const bool saveOnOtherThread : { false, true })
    {
        SCOPED_TRACE (saveOnOtherThread ? "saved on another thread" : "saved on the message thread");
        processor.presetsHandler.setProgramName ("Tape");
        recorder.names.clear();
        // Adds 100 ms to the current delay time, so the second pass also changes the value (500 to
        // 600, then 600 to 700 from the layout's default).
        runOnOtherThread ([this] { setPlain (processor, "GDT", plainValue (processor, "GDT") + 100.0f); });

        juce::MemoryBlock blob;
        if (saveOnOtherThread)
            runOnOtherThread ([&] { blob = saveState (processor); });
        else
            blob = saveState (processor);
        // The saved XML must already carry the starred name, although no timer tick has happened
        // yet.
        EXPECT_TRUE (stateText (blob).contains ("ProgramName=\"Tape*\"")) << stateText (blob);

        ASSERT_TRUE (pumpUntil ([&] { return ! recorder.names.isEmpty(); })) << "the timer never pushed the name";
        processor.timerCallback();
        EXPECT_EQ (recorder.names, juce::StringArray ({ "Tape*" }));
        EXPECT_TRUE (recorder.allOnMessageThread);
    }
}

TEST_F (Presets, PushesOffTheMessageThreadWaitForTheTimer)
{
    processor.presetsHandler.setProgramName ("Pushed");
    runOnOtherThread ([this] { processor.presetsHandler.updateNameInEditor(); });
    EXPECT_TRUE (recorder.names.isEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.names.isEmpty(); })) << "the timer never pushed the name";
    processor.timerCallback();
    EXPECT_EQ (recorder.names, juce::StringArray ({ "Pushed" }));
    EXPECT_TRUE (recorder.allOnMessageThread);

    // Without a listener a push goes nowhere.
    processor.presetsHandler.listener = nullptr;
    // With the listener cleared, the push here is on the message thread and the recorder keeps its
    // single entry.
    processor.presetsHandler.updateNameInEditor();
    EXPECT_EQ (recorder.names.size(), 1);
}

TEST_F (Presets, AStateLoadOnAnotherThreadShowsTheLoadedNameUnmarked)
{
    VantrelleEchoAudioProcessor source;
    setPlain (source, "GDT", 1200.0f);
    source.presetsHandler.setProgramName ("Loaded");
    const auto blob = saveState (source);

    runOnOtherThread ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    // Waits until the loaded name arrives; values the load applies must not mark it, so the name
    // stays "Loaded".
    ASSERT_TRUE (pumpUntil ([&] { return recorder.names.contains ("Loaded"); }))
        << "the timer never pushed the loaded name";
    processor.timerCallback();

    EXPECT_EQ (plainValue (processor, "GDT"), 1200.0f);
    EXPECT_EQ (name(), "Loaded");
    // Asserted first so getLast is never called on an empty list.
    ASSERT_FALSE (recorder.names.isEmpty());
    EXPECT_EQ (recorder.names.strings.getLast(), "Loaded");
    EXPECT_TRUE (recorder.allOnMessageThread);

    // The next change marks the loaded name.
    setPlain (processor, "GDT", 1300.0f);
    EXPECT_EQ (name(), "Loaded*");
}

TEST_F (Presets, AStateLoadOnTheMessageThreadPushesTheNewName)
{
    VantrelleEchoAudioProcessor source;
    setPlain (source, "GDT", 1200.0f);
    source.presetsHandler.setProgramName ("Loaded");
    const auto blob = saveState (source);

    // On the message thread the new name reaches the recorder at once, without pumping or a timer
    // tick.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (name(), "Loaded");
    EXPECT_EQ (recorder.names.strings.getLast(), "Loaded");
}

namespace
{
struct PresetFiles : Presets
{
    TempFolder temp;

    // Saves a fresh processor with the given delay time and program name, and writes that state
    // blob to a file in the temporary folder.
    juce::File writePreset (const juce::String& fileName, float delayTime, const juce::String& presetName)
    {
        VantrelleEchoAudioProcessor source;
        setPlain (source, "GDT", delayTime);
        source.presetsHandler.setProgramName (presetName);
        const auto file = temp.folder.getChildFile (fileName);
        file.replaceWithData (saveState (source).getData(), saveState (source).getSize());
        return file;
    }
};
} // namespace

TEST_F (PresetFiles, LoadPresetLoadsTheListedFileAndRemembersItsIndex)
{
    auto& h = processor.presetsHandler;
    h.presetFiles.add (writePreset ("a.xml", 700.0f, "A"));
    h.presetFiles.add (writePreset ("b.xml", 900.0f, "B"));

    // The flag is raised while the load applies its values.
    bool flagSeenDuringLoad = false;
    // Records whether isLoadingPreset was set during any notification for GDT; the OR keeps the
    // flag once it has been seen, so later notifications cannot clear it.
    struct FlagWatcher : juce::AudioProcessorValueTreeState::Listener
    {
        VantrelleEchoAudioProcessor& p;
        bool& seen;
        FlagWatcher (VantrelleEchoAudioProcessor& proc, bool& s) : p (proc), seen (s) {}
        void parameterChanged (const juce::String&, float) override { seen = seen || p.isLoadingPreset.load(); }
    } watcher { processor, flagSeenDuringLoad };
    processor.apvts.addParameterListener ("GDT", &watcher);

    h.loadPreset (1);
    EXPECT_EQ (h.currentPreset, 1);
    EXPECT_EQ (plainValue (processor, "GDT"), 900.0f);
    EXPECT_EQ (name(), "B");
    EXPECT_TRUE (flagSeenDuringLoad);
    EXPECT_FALSE (processor.isLoadingPreset.load());

    processor.apvts.removeParameterListener ("GDT", &watcher);

    // An index below zero, one past the end (2) or far past it leaves both the current index and
    // the loaded values unchanged.
    for (int index : { -1, 2, 100 })
    {
        h.loadPreset (index);
        EXPECT_EQ (h.currentPreset, 1) << index;
        EXPECT_EQ (plainValue (processor, "GDT"), 900.0f) << index;
    }
}

TEST_F (PresetFiles, LoadFileFailsWhenNothingWasApplied)
{
    auto& h = processor.presetsHandler;
    const auto good = writePreset ("good.xml", 700.0f, "Good");
    const auto deleted = writePreset ("deleted.xml", 800.0f, "Deleted");
    deleted.deleteFile();

    // Plain XML that reads in full but is no state blob: the load applies nothing, so it
    // is reported as a failure and the current preset stays.
    const auto plainXml = temp.folder.getChildFile ("plain.xml");
    // Well-formed XML with a PARAM entry, but not a state blob, so the load applies nothing.
    plainXml.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo><PARAM id=\"GDT\" value=\"900\"/></Vantrelle_Echo>");
    // A directory whose name ends in ".xml", so the name alone cannot mark it as a preset.
    const auto folder = temp.folder.getChildFile ("a folder.xml");
    folder.createDirectory();

    // Index 0 is the good file, 1 the deleted file, 2 the plain XML and 3 the directory.
    h.presetFiles.addArray ({ good, deleted, plainXml, folder });
    h.loadPreset (0);
    ASSERT_EQ (h.currentPreset, 0);

    for (int index : { 1, 2, 3 })
    {
        // Each failing index must leave the delay time, the name and the current index from preset
        // 0, and must not leave the loading flag set.
        h.loadPreset (index);
        EXPECT_EQ (h.currentPreset, 0) << index;
        EXPECT_EQ (plainValue (processor, "GDT"), 700.0f) << index;
        EXPECT_EQ (name(), "Good") << index;
        EXPECT_FALSE (processor.isLoadingPreset.load()) << index;
    }

    // loadFile returns true only for the readable state file; each failing kind, including a
    // default-constructed File, returns false.
    EXPECT_TRUE (h.loadFile (good));
    EXPECT_FALSE (h.loadFile (plainXml));
    EXPECT_FALSE (h.loadFile (deleted));
    EXPECT_FALSE (h.loadFile (folder));
    EXPECT_FALSE (h.loadFile (juce::File()));
}
