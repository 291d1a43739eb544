// Real-time safety of the audio thread: everything the audio thread runs is bracketed
// (RealtimeBracket.h) while other threads do what hosts and the editor do meanwhile.
// A RealtimeSanitizer hit ends the process with a stack trace; the counting hook's total
// must stay 0.
#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "RealtimeBracket.h"
#include "SmoothDucker.h"
#include "TarvosaDelay.h"
#include "VersatileFDNReverb.h"
#include "MessagePump.h"
#include "TestHelpers.h"
#include <chrono>

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 256;

struct RealtimeSafety : ::testing::Test
{
    void SetUp() override
    {
        rtcheck::initialise();
        rtcheck::resetCount();
    }

    void TearDown() override
    {
        if (rtcheck::countingHookInstalled())
        {
            EXPECT_EQ (rtcheck::countedAllocations(), 0) << "allocations or frees inside a real-time bracket";
        }
    }
};

// Runs `work` on a second thread until `stop` is set; returns the thread.
template <typename Work>
std::thread runUntil (std::atomic<bool>& stop, Work work)
{
    return std::thread ([&stop, work]() mutable {
        std::mt19937 rng (12345);
        while (! stop.load())
            work (rng);
    });
}

// Waits until the audio thread has finished another block (or the run stops): paces a
// simulated host or editor thread by the audio itself, not by a time.
void waitForNextBlock (const std::atomic<int>& audioBlocks, const std::atomic<bool>& stop)
{
    const int seen = audioBlocks.load();
    while (audioBlocks.load() == seen && ! stop.load())
        std::this_thread::yield();
}

float uniform (std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float amp)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, uniform (rng, -amp, amp));
}
} // namespace

//======================================================================================
// The detectors themselves: a bracket that allocates must be caught.

TEST_F (RealtimeSafety, CountingHookSeesAnAllocationInsideTheBracket)
{
    if (! rtcheck::countingHookInstalled())
        GTEST_SKIP() << "sanitizer build: no counting hook";

    using Detectors = rtcheck::ScopedRealtime::Detectors;

    auto* outside = new int (1);
    delete outside;
    EXPECT_EQ (rtcheck::countedAllocations(), 0) << "allocations outside brackets count nothing";

    {
        rtcheck::ScopedRealtime rt (Detectors::countOnly);
        {
            rtcheck::ScopedNonRealtime lifted;
            auto* p = new std::vector<int> (100);
            delete p;
        }
        EXPECT_EQ (rtcheck::countedAllocations(), 0) << "lifted brackets count nothing";

        auto* p = new std::vector<int> (100); // the vector and its storage
        delete p;
    }
    EXPECT_EQ (rtcheck::countedAllocations(), 4);
    rtcheck::resetCount();
}

TEST_F (RealtimeSafety, SanitizerEndsTheProcessOnAMallocOrALockInsideTheBracket)
{
    if (! rtcheck::sanitizerAvailable())
        GTEST_SKIP() << "RealtimeSanitizer runtime not linked";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            rtcheck::ScopedRealtime rt;
            void* volatile p = std::malloc (64);
            std::free (p);
        },
        "Real-time violation");
    EXPECT_DEATH (
        {
            static std::mutex m;
            rtcheck::ScopedRealtime rt;
            m.lock();
            m.unlock();
        },
        "Real-time violation");
}

//======================================================================================
// The DSP classes: blocks of every size up to the prepared one, resets on the audio
// thread, while a second thread calls every setter with random values.

TEST_F (RealtimeSafety, DspClassesStayRealtimeSafeWhileSettingsChangeOnAnotherThread)
{
    TarvosaDelay delay;
    SmoothDucker ducker;
    VersatileFDNReverb reverb;

    std::atomic<float> clamped { -1.0f };
    delay.onSafeFeedbackClamp = [&clamped] (float v) { clamped.store (v); };

    delay.prepare (rate, maxBlock);
    ducker.prepare (rate);
    reverb.prepare ({ rate, (juce::uint32) maxBlock, 1 });

    std::atomic<bool> stop { false };
    auto setter = runUntil (stop, [&] (std::mt19937& rng) {
        const int head = (int) (rng() % 4);
        switch (rng() % 24)
        {
            case 0: delay.setDelayTimeMs (uniform (rng, 1.0f, 2000.0f)); break;
            case 1: delay.setTapSpacing (uniform (rng, 1.0f, 9.0f)); break;
            case 2: delay.setGlideMs (uniform (rng, 10.0f, 1500.0f)); break;
            case 3: delay.setWetLevelDb (uniform (rng, -60.0f, 18.0f)); break;
            case 4: delay.setGlobalFeedbackPercent (uniform (rng, 0.0f, 120.0f)); break;
            case 5: delay.setSafeMode ((rng() & 1) != 0); break;
            case 6: delay.setHeadOutputActive (head, (float) (rng() & 1)); break;
            case 7: delay.setHeadFeedbackActive (head, (float) (rng() & 1)); break;
            case 8: delay.setHeadOutputLevelPercent (head, uniform (rng, 0.0f, 100.0f)); break;
            case 9: delay.setHeadFeedbackLevelPercent (head, uniform (rng, 0.0f, 100.0f)); break;
            case 10: delay.setHeadOutputPan (head, uniform (rng, -50.0f, 50.0f)); break;
            case 11: delay.setHeadFeedbackPan (head, uniform (rng, -50.0f, 50.0f)); break;
            case 12: delay.setLfoShape ((int) (rng() % 5)); break;
            case 13: delay.setLfoRateHz (uniform (rng, 0.1f, 3500.0f)); break;
            case 14: delay.setLfoDepthMs (uniform (rng, 0.0f, 60.0f)); break;
            case 15: delay.setLfoStereoOffsetDegrees (uniform (rng, 0.0f, 360.0f)); break;
            case 16: delay.setHighpassCutoffHz (uniform (rng, 20.0f, 2000.0f)); break;
            case 17: delay.setLowpassCutoffHz (uniform (rng, 20.0f, 20000.0f)); break;
            case 18: delay.setDriveDb (uniform (rng, 0.0f, 12.0f)); break;
            case 19:
                ducker.setThreshold (uniform (rng, -60.0f, 0.0f));
                ducker.setDepth (uniform (rng, 0.0f, 100.0f));
                break;
            case 20:
                ducker.setAttack (uniform (rng, 10.0f, 1000.0f));
                ducker.setRelease (uniform (rng, 10.0f, 1500.0f));
                break;
            case 21:
                reverb.setMix (uniform (rng, 0.0f, 100.0f));
                reverb.setDecayTime (uniform (rng, 0.1f, 20.0f));
                reverb.setSize (uniform (rng, 0.0f, 1.0f));
                break;
            case 22:
                reverb.setDiffusion (uniform (rng, 0.2f, 0.75f));
                reverb.setLowpassCutoff (uniform (rng, 200.0f, 20000.0f));
                reverb.setHighpassCutoff (uniform (rng, 20.0f, 2000.0f));
                break;
            default:
                reverb.setModulationDepth (uniform (rng, 0.4f, 1.0f));
                reverb.setModulationRate (uniform (rng, 0.1f, 3.5f));
                delay.updateFeedbackSafeThreshold();
                break;
        }
        std::this_thread::yield();
    });

    juce::AudioBuffer<float> input (2, maxBlock), sidechain (2, maxBlock), work (2, maxBlock);
    std::mt19937 rng (99);
    bool finite = true;

    for (int blockIndex = 0; blockIndex < 1500; ++blockIndex)
    {
        const int n = blockIndex % 7 == 0 ? 1 + (int) (rng() % maxBlock) : maxBlock;
        fillNoise (input, rng, 0.5f);
        fillNoise (sidechain, rng, 0.5f);
        work.makeCopyOf (input, true);
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, n);
        {
            rtcheck::ScopedRealtime rt;
            if (blockIndex % 200 == 199)
            {
                delay.reset();
                reverb.reset();
            }
            delay.processBlock (view);
            ducker.processBlock (view, sidechain);
            juce::dsp::AudioBlock<float> block (view);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite (view.getSample (ch, i));
    }

    stop.store (true);
    setter.join();
    EXPECT_TRUE (finite);
}

//======================================================================================
// The processor's block road, as a host drives it: the audio thread runs processBlock
// (and, like an LV2 host, delivers some automation through parameterChanged on the
// audio thread); a second thread automates every parameter; the message thread loads
// states (host restores and preset files) and runs the processor's timer; a fourth
// thread reads every value the editor shows.

#include "PluginProcessor.h"

namespace
{
void readEditorValues (VantrelleEchoAudioProcessor& p, float& sink)
{
    float s = p.inputLevelL.get() + p.inputLevelR.get() + p.outputLevelL.get() + p.outputLevelR.get() + p.mixLevel.get()
            + p.sidechainLevel.get() + p.currentDelayTime.load() + p.midiDelayTime.load()
            + p.delay.echoLevelPreFader.get() + p.delay.echoLevelPostFader.get() + p.delay.feedbackLevelPreFader.get()
            + p.delay.feedbackLevelPostFader.get() + p.delay.lfoValueL.get() + p.delay.lfoValueR.get()
            + p.delay.getFeedbackSafeThreshold() + p.ducker.gainReduction.get() + p.getDryGainTarget();
    for (int k = 0; k < 4; ++k)
        s += p.delay.headOutputLevels[(size_t) k].get() + p.delay.headFeedbackLevels[(size_t) k].get();
    if (p.midiDelayTimeChanged.exchange (false))
        s += 1.0f;
    sink = s;
}

// Blocks per run: about 13 s of audio; fewer in sanitizer builds, which run this as a
// threaded stress test at a tenth of the speed or less.
constexpr int processorBlocks = RTCHECK_DETECTORS ? 2500 : 700;

void runProcessorUnderLoad (int mode)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VantrelleEchoAudioProcessor p;
    testing_helpers::TempFolder temp;

    auto setPlain = [&p] (const char* id, float v) { testing_helpers::setPlain (p, id, v); };
    setPlain ("OPMODE", (float) mode);
    setPlain ("SYNCACTIVE", 0.0f);
    for (auto* id : { "EAH1", "EAH2", "EAH3", "FBAH1", "FBAH2", "FBAH3" })
        setPlain (id, 1.0f);

    // Two states to alternate between, also as preset files.
    juce::MemoryBlock stateA, stateB;
    p.getStateInformation (stateA);
    setPlain ("RR", 0.0f);
    setPlain ("GDT", 120.0f);
    setPlain ("DMD", 3.0f);
    p.getStateInformation (stateB);
    const auto presetA = temp.folder.getChildFile ("A.xml"), presetB = temp.folder.getChildFile ("B.xml");
    presetA.replaceWithData (stateA.getData(), stateA.getSize());
    presetB.replaceWithData (stateB.getData(), stateB.getSize());

    p.enableAllBuses();
    p.prepareToPlay (rate, maxBlock);

    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 };
    constexpr int changesPerBlock = 4;
    int automationChanges = 0;

    auto params = p.getParameters();
    auto automation = runUntil (stop, [&] (std::mt19937& rng) {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) (rng() % (unsigned) params.size())]);
        if (param->paramID != "OPMODE" && param->paramID != "BYPASS")
            param->setValueNotifyingHost (uniform (rng, 0.0f, 1.0f));
        // A host sends a few changes per block, not an endless stream.
        if (++automationChanges % changesPerBlock == 0)
            waitForNextBlock (audioBlocks, stop);
    });

    float sink = 0.0f;
    auto editor = runUntil (stop, [&] (std::mt19937&) {
        readEditorValues (p, sink);
        // Reads once per block, like an editor that repaints what the audio changed.
        waitForNextBlock (audioBlocks, stop);
    });

    std::thread audio ([&] {
        std::mt19937 rng (7);
        juce::AudioBuffer<float> buffer (4, maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const juce::String ids[] = { "GDT", "GFBL", "FBH1", "DMR", "RDW", "LOWPASS", "IG", "GLIDE" };

        for (int blockIndex = 0; blockIndex < processorBlocks; ++blockIndex)
        {
            const int n = blockIndex % 5 == 0 ? 1 + (int) (rng() % maxBlock) : maxBlock;
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 4, n);
            fillNoise (view, rng, 0.4f);

            // The host's MIDI for this block (filled before the call, as hosts do).
            midi.clear();
            for (int e = (int) (rng() % 4); --e >= 0;)
            {
                const int note = 36 + (int) (rng() % 48), pos = (int) (rng() % (unsigned) n);
                switch (rng() % 5)
                {
                    case 0:
                    case 1:
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + rng() % 127)), pos);
                        break;
                    case 2:
                    case 3: midi.addEvent (juce::MidiMessage::noteOff (1, note), pos); break;
                    default:
                        midi.addEvent (juce::MidiMessage::controllerEvent (1, rng() % 2 ? 123 : 120, 0), pos);
                        break;
                }
            }
            if (blockIndex % 50 == 0)
                p.impulseRequested.store (true);

            {
                rtcheck::ScopedRealtime rt;
                // Automation delivered on the audio thread (as the LV2 wrapper does); our
                // listeners' part only: the framework's own listener locks are outside.
                if (blockIndex % 3 == 0)
                {
                    const auto& id = ids[rng() % 8];
                    auto* param = p.apvts.getParameter (id);
                    const float plain = param->convertFrom0to1 (uniform (rng, 0.0f, 1.0f));
                    p.parameterChanged (id, plain);
                    p.presetsHandler.parameterChanged (id, plain);
                }
                p.processBlock (view, midi);
            }
            audioBlocks.store (blockIndex + 1);
        }
    });

    // The message thread: state loads and the processor's timer until the audio is done.
    // The timer is driven directly, once per load; each round then runs the message loop
    // until the audio thread has played another block, so every load meets the audio at
    // any machine speed.
    for (int i = 0, played = 0; played < processorBlocks; ++i)
    {
        switch (i % 4)
        {
            case 0: p.setStateInformation (stateA.getData(), (int) stateA.getSize()); break;
            case 1: p.presetsHandler.loadFile (presetB); break;
            case 2: p.setStateInformation (stateB.getData(), (int) stateB.getSize()); break;
            default: p.presetsHandler.loadFile (presetA); break;
        }
        setPlain ("OPMODE", (float) mode); // a state load may carry another play mode
        p.timerCallback();

        const bool advanced = message_pump::pumpUntil ([&] { return audioBlocks.load() > played; });
        played = audioBlocks.load();
        if (! advanced)
        {
            ADD_FAILURE() << "the audio thread stopped after " << played << " blocks";
            break;
        }
    }

    audio.join();
    stop.store (true);
    automation.join();
    editor.join();
    EXPECT_TRUE (std::isfinite (sink));
}
} // namespace

TEST_F (RealtimeSafety, ProcessorBlockRoadInDefaultModeUnderHostAndEditorLoad) { runProcessorUnderLoad (0); }

TEST_F (RealtimeSafety, ProcessorBlockRoadInMidiModeUnderHostAndEditorLoad) { runProcessorUnderLoad (1); }

TEST_F (RealtimeSafety, ProcessorBlockRoadInMidiInstrumentModeUnderHostAndEditorLoad) { runProcessorUnderLoad (2); }

// Host automation that reaches the preset handler's listener on the audio thread (the
// LV2 wrapper delivers every parameter change inside run()) must take no lock. JUCE
// 7.0.5's MessageManager::isThisTheMessageThread() locks a std::mutex, so the handler
// must not ask it there.
TEST_F (RealtimeSafety, PresetNameMarkFromTheAudioThreadTakesNoLock)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VantrelleEchoAudioProcessor p;
    const juce::String id ("GDT");
    std::thread audio ([&] {
        rtcheck::ScopedRealtime rt;
        p.presetsHandler.parameterChanged (id, 250.0f);
    });
    audio.join();
}

//======================================================================================
// The same road with the whole editor open and bound: a host automating every parameter
// on the audio thread reaches every listener the editor registered (its attachments and
// the mode button's parameter listener). Those listener bodies run inside the bracket;
// only the framework's own dispatch (its listener lock) stays outside, as above.

#include "EditorSettings.h"
#include "ParameterAttachments.h"
#include "ResizeableAudioProcessorEditor.h"

#include <map>
#include <set>

namespace
{
// The parameter's listener list, which the framework keeps private: reached through an
// explicit instantiation (which ignores access), so the test can call each listener as
// the framework's dispatch does, without the dispatch's lock.
template <typename Tag, typename Tag::type member>
struct PrivateAccess
{
    friend typename Tag::type get (Tag) { return member; }
};

struct ParameterListenersTag
{
    using type = juce::Array<juce::AudioProcessorParameter::Listener*> juce::AudioProcessorParameter::*;
    friend type get (ParameterListenersTag);
};

template struct PrivateAccess<ParameterListenersTag, &juce::AudioProcessorParameter::listeners>;

std::set<juce::AudioProcessorParameter::Listener*> listenersOf (juce::AudioProcessorParameter& parameter)
{
    const auto& list = parameter.*get (ParameterListenersTag {});
    return { list.begin(), list.end() };
}
} // namespace

TEST_F (RealtimeSafety, HostAutomationOnTheAudioThreadWithTheWholeEditorOpen)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VantrelleEchoAudioProcessor p;
    p.enableAllBuses();
    p.prepareToPlay (rate, maxBlock);

    auto params = p.getParameters();
    std::map<juce::AudioProcessorParameter*, std::set<juce::AudioProcessorParameter::Listener*>> before;
    for (auto* param : params)
        before[param] = listenersOf (*param);

    // The editor's size file stays in a folder of this test's own.
    testing_helpers::TempFolder editorSettings;
    EditorSettings::folderForTesting = editorSettings.folder;

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    auto* frame = dynamic_cast<ResizeableAudioProcessorEditor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto& panel = frame->composition.pluginGUI;

    // Every listener the editor added, per parameter; bound parameters must have one.
    std::vector<std::pair<juce::RangedAudioParameter*, std::vector<juce::AudioProcessorParameter::Listener*>>> bound;
    for (auto* param : params)
    {
        std::vector<juce::AudioProcessorParameter::Listener*> added;
        for (auto* l : listenersOf (*param))
            if (before[param].count (l) == 0)
                added.push_back (l);
        if (! added.empty())
            bound.emplace_back (dynamic_cast<juce::RangedAudioParameter*> (param), std::move (added));
    }
    // The main panel's 19 bindings, the tone box's 3, the advanced panel's 10, the tiles' 8.
    EXPECT_GE (bound.size(), 40u);

    std::atomic<int> audioBlocks { 0 };
    constexpr int blocks = RTCHECK_DETECTORS ? 2000 : 500;

    std::thread audio ([&] {
        std::mt19937 rng (11);
        juce::AudioBuffer<float> buffer (4, maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int blockIndex = 0; blockIndex < blocks; ++blockIndex)
        {
            fillNoise (buffer, rng, 0.4f);
            midi.clear();
            if (blockIndex % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (int) (rng() % 40), (juce::uint8) 100), 0);

            {
                rtcheck::ScopedRealtime rt;

                // A few parameters per block, each to a new value, every listener told.
                for (int k = 0; k < 3; ++k)
                {
                    auto& [param, listeners] = bound[rng() % bound.size()];
                    const auto normalised = uniform (rng, 0.0f, 1.0f);
                    param->setValue (normalised);
                    for (auto* l : listeners)
                        l->parameterValueChanged (param->getParameterIndex(), normalised);
                    const auto plain = param->convertFrom0to1 (normalised);
                    p.parameterChanged (param->paramID, plain);
                    p.presetsHandler.parameterChanged (param->paramID, plain);
                    if (param->paramID == "OPMODE")
                        panel.modeButton.parameterChanged (param->paramID, plain);
                }

                p.processBlock (buffer, midi);
            }
            audioBlocks.store (blockIndex + 1);
        }
    });

    // The message thread: every editor timer (the attachments' service included), the
    // processor's timer, and repaints of what changed, until the audio is done. A timer of
    // the test's own, with the attachments' period and started after every editor timer,
    // marks the rounds: once it has run, the timers due before it have run too. Each round
    // runs the message loop until it has (with a deadline), not for a fixed time.
    struct RoundTimer : juce::Timer
    {
        int rounds = 0;
        void timerCallback() override { ++rounds; }
    } roundTimer;
    roundTimer.startTimer (EditorAttachments::ParameterLink::foreignChangeIntervalMs);

    juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (int i = 0; audioBlocks.load() < blocks; ++i)
    {
        const int roundsBefore = roundTimer.rounds;
        if (! message_pump::pumpUntil ([&] { return roundTimer.rounds > roundsBefore; }))
        {
            ADD_FAILURE() << "the message thread's timers stopped";
            break;
        }
        if (i % 2 == 0)
        {
            juce::Graphics g (canvas);
            editor->paintEntireComponent (g, false);
        }
    }
    audio.join();

    // What the host set last reaches every bound control on the message thread.
    auto* gain = p.apvts.getParameter ("IG");
    gain->setValueNotifyingHost (0.25f);
    EXPECT_NEAR (panel.inGainSlider.getValue(), gain->convertFrom0to1 (0.25f), 1.0e-3);

    p.editorBeingDeleted (editor.get());
    editor.reset();
    EditorSettings::folderForTesting = juce::File();
}
