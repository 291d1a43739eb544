/*
 * Checks what the processor shows a host before any audio runs: its buses and which layouts it
 * accepts, its single fixed program, its name and MIDI flags, the start values of its shared
 * atomics and gains, the sync multiplier table and the editor it creates. Each test gets a fresh
 * processor from the fixture, so no state carries between tests. The layout helper builds
 * host-style bus layouts, and the program test compares saved state to show that program calls
 * change nothing.
 */
#include <gtest/gtest.h>

#include "EditorSettings.h"
#include "ResizeableAudioProcessorEditor.h"
#include "TestHelpers.h"

using namespace testing_helpers;

namespace
{
struct ProcessorBase : ::testing::Test
{
    // Members are built in declaration order, so the JUCE GUI initialiser exists before the
    // processor is constructed and outlives its destruction.
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;
};

using Set = juce::AudioChannelSet;

// Input index 0 is the main bus and index 1 the sidechain; an empty vector gives no bus of that
// direction, as the "no input bus" and "no output bus" cases need.
juce::AudioProcessor::BusesLayout layout (std::vector<Set> ins, std::vector<Set> outs)
{
    juce::AudioProcessor::BusesLayout l;
    for (auto& s : ins)
        l.inputBuses.add (s);
    for (auto& s : outs)
        l.outputBuses.add (s);
    return l;
}
} // namespace

TEST_F (ProcessorBase, BusesAreInputOutputAndSidechainAllStereoAndEnabled)
{
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");

    // All three buses are checked in one loop, including the sidechain, which starts enabled and
    // stereo.
    for (auto* bus : { processor.getBus (true, 0), processor.getBus (false, 0), processor.getBus (true, 1) })
    {
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_EQ (bus->getCurrentLayout(), Set::stereo());
    }
}

TEST_F (ProcessorBase, LayoutRuleAcceptsAndRefusesPerCase)
{
    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout l;
        bool accepted;
    } cases[] {
        { "stereo, sidechain stereo", layout ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
        { "stereo, sidechain mono", layout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "stereo, sidechain disabled", layout ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true },
        { "stereo, no sidechain bus", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "further output buses are not examined", layout ({ Set::stereo() }, { Set::stereo(), Set::create5point1() }),
          true },
        { "mono in and out", layout ({ Set::mono() }, { Set::mono() }), false },
        { "stereo in, mono out", layout ({ Set::stereo() }, { Set::mono() }), false },
        { "mono in, stereo out", layout ({ Set::mono() }, { Set::stereo() }), false },
        { "main input disabled", layout ({ Set::disabled() }, { Set::stereo() }), false },
        { "no input bus", layout ({}, { Set::stereo() }), false },
        { "no output bus", layout ({ Set::stereo() }, {}), false },
        { "sidechain 5.1", layout ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false },
        { "sidechain quadraphonic", layout ({ Set::stereo(), Set::quadraphonic() }, { Set::stereo() }), false },
        { "three input buses", layout ({ Set::stereo(), Set::stereo(), Set::mono() }, { Set::stereo() }), false },
    };

    // The case text is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.l), c.accepted) << c.what;
}

TEST_F (ProcessorBase, HostSeesOneUnnamedProgramThatCannotBeChanged)
{
    // Moving the delay time off its default makes the later state comparison meaningful: any
    // program call that reset or altered parameters would change the saved blob.
    setPlain (processor, Parameters::nameGlobal_DelayTime, 1234.0f);
    const auto before = saveState (processor);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    processor.setCurrentProgram (0);
    // Index 3 is outside the single program and must be ignored, like the call with 0.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (saveState (processor), before);
}

TEST_F (ProcessorBase, NameMidiFlagsAndTail)
{
    EXPECT_EQ (processor.getName(), "Vantrelle_Echo");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Vantrelle_Echo");
}

TEST_F (ProcessorBase, FreshInstanceStartValues)
{
    // Values of a processor that has never been prepared.
    EXPECT_FALSE (processor.isDelayTimeLocked.load());
    EXPECT_EQ (processor.lastGlobalDelayTime.load(), 500.0f);
    EXPECT_FALSE (processor.isBypassed.load());
    EXPECT_EQ (processor.currentDelayTime.load(), 500.0f);
    // A value of -1 here and in the pending feedback level means nothing is waiting; the timer
    // puts -1 back after handing a level over.
    EXPECT_EQ (processor.midiDelayTime.load(), -1.0f);
    EXPECT_EQ (processor.reverbRouting.load(), 2);
    EXPECT_EQ (processor.pendingFeedbackLevel.load(), -1.0f);
    EXPECT_FALSE (processor.resetRequested.load());
    EXPECT_FALSE (processor.isLoadingPreset.load());
    EXPECT_FALSE (processor.impulseRequested.load());
    EXPECT_FALSE (processor.isAdvancedPanelOpen);
    EXPECT_FALSE (processor.isLightOn);
    EXPECT_EQ (processor.dryGain.getTargetValue(), 1.0f);
    EXPECT_FALSE (processor.inputGain.isSmoothing());
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 33);

    // resetState only raises the request flag; nothing in this test consumes it.
    processor.resetState();
    EXPECT_TRUE (processor.resetRequested.load());
}

TEST_F (ProcessorBase, SyncMultipliersFollowTheDivisionOrder)
{
    // Entry i is the multiplier for sync division i, so this table must follow the division order.
    const float expected[] { 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1, 1.5f, 4.0f / 3.0f, 2, 3, 4, 8, 16 };
    // Asserting equal sizes first keeps the twelve-step loop from reading past either table.
    ASSERT_EQ (VantrelleEchoAudioProcessor::syncMultipliers.size(), (size_t) Parameters::syncDivisions.size());
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (VantrelleEchoAudioProcessor::syncMultipliers[i], expected[i]) << Parameters::syncDivisions[(int) i];
}

TEST_F (ProcessorBase, CreateEditorGivesTheResizableEditorAtItsDesignSize)
{
    // Editor settings are redirected into a temporary folder so the editor neither reads nor
    // writes the user's own settings; the redirect is cleared at the end.
    TempFolder settings;
    EditorSettings::folderForTesting = settings.folder;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<ResizeableAudioProcessorEditor*> (editor.get()), nullptr);
    // The editor opens at its design size of 700 by 455, placed at the origin.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 455));
    // The processor keeps a pointer to its active editor, so it is told before the editor is
    // destroyed.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EditorSettings::folderForTesting = juce::File();
}
