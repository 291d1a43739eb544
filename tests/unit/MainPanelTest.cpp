// The main panel, opened as the processor's editor: bindings, buttons, the 33 ms timer,
// the value-text switch, the advanced panel and the bypass overlay.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "EditorSettings.h"
#include "MessagePump.h"
#include "ProcessorTestSupport.h"
#include "ResizeableAudioProcessorEditor.h"

namespace
{
using processor_test::Rig;

// Returns pumpUntil's answer; the tests treat false as a change that never reached the message
// thread.
bool waitUntil (const std::function<bool()>& condition) { return message_pump::pumpUntil (condition); }

// A real click (the button's own click path, posted as a message) and its handlers.
void click (juce::Button& button)
{
    int clicks = 0;
    // Counts clicks through the button's own listener list, so the count rises only when the
    // posted click has been delivered and handled.
    struct Counter : juce::Button::Listener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void buttonClicked (juce::Button*) override { ++n; }
    } counter (clicks);

    button.addListener (&counter);
    button.triggerClick();
    const auto clicked = waitUntil ([&] { return clicks > 0; });
    // Removed before the assertion, because a failed ASSERT returns from this helper and must not
    // leave the stack-local counter registered on the button.
    button.removeListener (&counter);
    ASSERT_TRUE (clicked) << button.getName() << " was never clicked";
}

// Records the gestures and values a parameter reports, in order.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so a recorder in a block captures exactly the
    // events of that block; it must not outlive its parameter.
    explicit ParameterRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    // Values are formatted with three decimals, so expected lists can be compared as text, for
    // example "value 0.000".
    void parameterValueChanged (int, float v) override { events.push_back ("value " + juce::String (v, 3)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    std::vector<juce::String> events;
};

struct MainPanel : ::testing::Test
{
    // Owns the processor under test; each test gets a fresh one.
    Rig rig;
    testing_helpers::TempFolder settingsFolder; // the editor's size file
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Points into the open editor's composition and is null while no editor is open.
    PluginGUI* panel = nullptr;

    VantrelleEchoAudioProcessor& p() { return rig.p; }
    juce::RangedAudioParameter& param (const juce::String& id) { return *p().apvts.getParameter (id); }
    float value (const char* id) { return rig.value (id); }
    void set (const char* id, float plain) { testing_helpers::setPlain (p(), id, plain); }

    void openEditor()
    {
        // Set before the editor is created, so the editor's size file goes to the temporary
        // folder.
        EditorSettings::folderForTesting = settingsFolder.folder;
        editor.reset (p().createEditorIfNeeded());
        auto* frame = dynamic_cast<ResizeableAudioProcessorEditor*> (editor.get());
        ASSERT_NE (frame, nullptr);
        panel = &frame->composition.pluginGUI;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;

        // The processor is told first, so it no longer refers to the editor once reset destroys
        // it.
        p().editorBeingDeleted (editor.get());
        editor.reset();
        panel = nullptr;
    }

    void TearDown() override
    {
        closeEditor();
        // An empty File, so the test folder setting is not left behind for later tests.
        EditorSettings::folderForTesting = juce::File();
    }

    // Starts the undo history at the current parameter values.
    void clearUndoHistory()
    {
        p().apvts.copyState(); // records pending parameter values first
        // Any later undo then goes back only to changes made after this point.
        p().undoManager.clearUndoHistory();
    }
};

//======================================================================================
// Bindings: every bound control follows its parameter, and one gesture is one undo step.

TEST_F (MainPanel, EveryBoundKnobFollowsItsParameterAndADragIsOneUndoStep)
{
    openEditor();

    const std::vector<std::pair<const char*, juce::Slider*>> knobs {
        { "IG", &panel->inGainSlider },
        { "OG", &panel->outGainSlider },
        { "GDT", &panel->delayTimeSlider },
        { "SYNCDIV", &panel->syncDivisionSlider },
        { "GTS", &panel->timeSpacingSlider },
        { "GDL", &panel->dryLevelSlider },
        { "GWL", &panel->wetLevelSlider },
        { "GFBL", &panel->feedbackSlider },
        { "RDW", &panel->reverbMixSlider },
        { "RDC", &panel->reverbDecaySlider },
        { "RLP", &panel->reverbLowpassSlider },
        { "RHP", &panel->reverbHipassSlider },
        { "RMD", &panel->reverbModDepthSlider },
        { "RMR", &panel->reverbModRateSlider },
        { "RDIFF", &panel->reverbDiffusionSlider },
        { "RSIZEF", &panel->reverbSizeSlider },
    };

    for (const auto& [id, knob] : knobs)
    {
        SCOPED_TRACE (id);
        auto& parameter = param (id);
        // Converts the parameter's normalised value into the units the knob shows.
        auto plain = [&parameter] { return parameter.convertFrom0to1 (parameter.getValue()); };

        // The host on the message thread: the knob moves at once.
        parameter.setValueNotifyingHost (0.3f);
        // The tolerance is 0.1 % of the value plus 1e-4: for 20000 it is about 20, for 0 it is
        // 1e-4.
        EXPECT_NEAR (knob->getValue(), plain(), 1.0e-3 * std::abs (plain()) + 1.0e-4);

        // The host on another thread: the knob moves on the message thread, later.
        testing_helpers::runOnOtherThread ([&parameter] { parameter.setValueNotifyingHost (0.7f); });
        // Read straight after the other thread's call, so it holds the parameter's new value even
        // before the knob shows it.
        const auto automated = plain();
        EXPECT_TRUE (waitUntil (
            [&] { return std::abs (knob->getValue() - automated) <= 1.0e-3 * std::abs (automated) + 1.0e-4; }));

        // Each drag, through two values, is one undoable step.
        clearUndoHistory();
        // Two values inside one ScopedDragNotification: begin on entering the block, end on
        // leaving it, so at least three events must be recorded.
        auto drag = [&] (double from, double to) {
            ParameterRecorder recorder (parameter);
            {
                juce::Slider::ScopedDragNotification gesture (*knob);
                knob->setValue (knob->proportionOfLengthToValue (from), juce::sendNotificationSync);
                knob->setValue (knob->proportionOfLengthToValue (to), juce::sendNotificationSync);
            }
            p().apvts.copyState(); // records the values in the undo history
            EXPECT_GE (recorder.events.size(), 3u);
            EXPECT_EQ (recorder.events.front(), "begin");
            EXPECT_EQ (recorder.events.back(), "end");
            EXPECT_NEAR (plain(), knob->getValue(), 1.0e-3 * std::abs (plain()) + 1.0e-4);
            return plain();
        };
        // 0.25 then 0.2 and 0.15 then 0.1 of the knob's length, so the two drags end on different
        // values and each undo can be told apart.
        const auto first = drag (0.25, 0.2);
        drag (0.15, 0.1);

        // The first undo returns to the end of the first drag, the second to the automated value,
        // which clearUndoHistory made the start of the history; nothing is left after that.
        for (const auto expected : { first, automated })
        {
            ASSERT_TRUE (p().undoManager.canUndo());
            p().undoManager.undo();
            EXPECT_NEAR (plain(), expected, 1.0e-3 * std::abs (expected) + 1.0e-4);
            EXPECT_NEAR (knob->getValue(), expected, 1.0e-3 * std::abs (expected) + 1.0e-4);
        }
        EXPECT_FALSE (p().undoManager.canUndo());
    }
}

TEST_F (MainPanel, EveryBoundButtonFollowsItsParameterAndAClickIsOneUndoStep)
{
    openEditor();

    const std::vector<std::pair<const char*, juce::Button*>> buttons {
        { "SAFE", &panel->safeButton },
        { "SYNCACTIVE", &panel->syncButton },
        { "BYPASS", &panel->powerButton },
    };

    for (const auto& [id, button] : buttons)
    {
        SCOPED_TRACE (id);
        auto& parameter = param (id);

        // From the message thread the toggle follows at once; from another thread it follows only
        // after messages are pumped.
        parameter.setValueNotifyingHost (1.0f);
        EXPECT_TRUE (button->getToggleState());
        testing_helpers::runOnOtherThread ([&parameter] { parameter.setValueNotifyingHost (0.0f); });
        EXPECT_TRUE (waitUntil ([&] { return ! button->getToggleState(); }));

        // Each click is one undoable step.
        clearUndoHistory();
        // Clicks go 0 to 1, then back to 0, each with exactly one begin, one value and one end.
        for (const auto expected : { 1.0f, 0.0f })
        {
            ParameterRecorder recorder (parameter);
            click (*button);
            p().apvts.copyState(); // records the value in the undo history
            EXPECT_EQ (parameter.getValue(), expected);
            EXPECT_EQ (recorder.events,
                       (std::vector<juce::String> { "begin", "value " + juce::String (expected, 3), "end" }));
        }

        // Undoing the second click gives 1, undoing the first gives 0 again.
        for (const auto expected : { 1.0f, 0.0f })
        {
            ASSERT_TRUE (p().undoManager.canUndo());
            p().undoManager.undo();
            EXPECT_EQ (parameter.getValue(), expected);
            EXPECT_EQ (button->getToggleState(), expected == 1.0f);
        }
        EXPECT_FALSE (p().undoManager.canUndo());
    }
}

// Every click of the panel is an undo step of its own, also when it comes right after a
// knob drag whose last values the parameter state has not written to its tree yet (it
// does that on a timer), and the host sees it as one gesture.
TEST_F (MainPanel, EveryClickIsOneUndoStepOfItsOwnRightAfterADrag)
{
    // With SAFE off the Kill button is shown, and a feedback of 80 lets Kill change the value,
    // which the check on before needs.
    set ("SAFE", 0.0f); // shows Kill
    set ("GFBL", 80.0f);
    openEditor();
    // One tick shows or hides the controls that depend on SAFE.
    panel->timerCallback();

    const struct
    {
        const char* id;
        juce::Button* button;
    } rows[] {
        { "SAFE", &panel->safeButton },   { "SYNCACTIVE", &panel->syncButton }, { "BYPASS", &panel->powerButton },
        { "OPMODE", &panel->modeButton }, { "RR", &panel->routingButton },      { "GFBL", &panel->killButton },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& parameter = param (row.id);
        clearUndoHistory();
        // Each row first drags the reverb mix to 90 % of the knob, then clicks at once, before the
        // mix's last value has been written to the tree.
        const auto mixBefore = param ("RDW").getValue();

        {
            juce::Slider::ScopedDragNotification drag (panel->reverbMixSlider);
            panel->reverbMixSlider.setValue (panel->reverbMixSlider.proportionOfLengthToValue (0.9),
                                             juce::sendNotificationSync);
        }
        const auto mixDragged = param ("RDW").getValue();
        ASSERT_NE (mixDragged, mixBefore);

        const auto before = parameter.getValue();
        ParameterRecorder recorder (parameter);
        click (*row.button);
        p().apvts.copyState(); // the state's timer would write the values to its tree now
        ASSERT_NE (parameter.getValue(), before);
        ASSERT_GE (recorder.events.size(), 3u);
        EXPECT_EQ (recorder.events.front(), "begin");
        EXPECT_EQ (recorder.events.back(), "end");

        // The first undo reverts only the click: the mix keeps its dragged value.
        ASSERT_TRUE (p().undoManager.undo());
        EXPECT_EQ (parameter.getValue(), before);
        EXPECT_EQ (param ("RDW").getValue(), mixDragged) << "the drag went back with the click";

        // The second undo reverts the drag.
        ASSERT_TRUE (p().undoManager.undo());
        EXPECT_EQ (param ("RDW").getValue(), mixBefore);
    }
}

// Mouse events reach a knob in orders other than press, drag, release: a double-click
// arrives after a second press, a release may come without a press, the wheel turns, the
// knob may go mid-drag. Hosts record automation from the gestures, so each must begin
// once and end once, with every value inside.
TEST_F (MainPanel, EveryKnobKeepsItsGesturesBalancedWhateverTheMouseDoes)
{
    openEditor();

    // Each kind of knob of the panel (the editor is built anew for every case).
    using Knob = juce::Slider& (*) (PluginGUI&);
    const std::pair<const char*, Knob> knobs[] {
        { "GDT", [] (PluginGUI& g) -> juce::Slider& { return g.delayTimeSlider; } },
        { "GTS", [] (PluginGUI& g) -> juce::Slider& { return g.timeSpacingSlider; } },
        { "GFBL", [] (PluginGUI& g) -> juce::Slider& { return g.feedbackSlider; } },
        { "RDW", [] (PluginGUI& g) -> juce::Slider& { return g.reverbMixSlider; } },
        { "IG", [] (PluginGUI& g) -> juce::Slider& { return g.inGainSlider; } },
        { "RLP", [] (PluginGUI& g) -> juce::Slider& { return g.reverbLowpassSlider; } },
    };

    // Builds a mouse event at the knob's centre with the given click count, adding the left-button
    // flag unless buttonDown is false, as for a wheel event.
    auto event = [] (juce::Slider& knob, int clicks, juce::ModifierKeys mods, bool buttonDown = true) {
        const auto now = juce::Time::getCurrentTime();
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                 buttonDown ? mods.withFlags (juce::ModifierKeys::leftButtonModifier) : mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now,
                                 centre, now, clicks, false);
    };

    // A double-click up to its second press (the double-click event comes with that press).
    auto doubleClickPressed = [&] (juce::Slider& k) {
        k.mouseDown (event (k, 1, {}));
        k.mouseUp (event (k, 1, {}));
        k.mouseDown (event (k, 2, {}));
        k.mouseDoubleClick (event (k, 2, {}));
    };

    const struct
    {
        const char* name;
        std::function<void (juce::Slider&)> events;
    } sequences[] {
        { "double-click",
          [&] (juce::Slider& k) {
        doubleClickPressed (k);
        k.mouseUp (event (k, 2, {}));
         } },
        { "double-click without the second release", doubleClickPressed },
        { "release without press", [&] (juce::Slider& k) { k.mouseUp (event (k, 1, {})); } },
        { "wheel notch",
          [&] (juce::Slider& k) {
        juce::MouseWheelDetails notch {};
        notch.deltaY = 0.5f;
        k.mouseWheelMove (event (k, 0, {}, false), notch);
         } },
        { "double-click inside a press that opened no drag",
          [&] (juce::Slider& k) { k.mouseDoubleClick (event (k, 2, {})); } },
        { "Alt-click",
          [&] (juce::Slider& k) {
        k.mouseDown (event (k, 1, juce::ModifierKeys::altModifier));
        k.mouseUp (event (k, 1, juce::ModifierKeys::altModifier));
         } },
        { "press, press, release",
          [&] (juce::Slider& k) {
        k.mouseDown (event (k, 1, {}));
        k.mouseDown (event (k, 1, {}));
        k.mouseUp (event (k, 1, {}));
         } },
        };

    for (const auto& [id, knobOf] : knobs)
        for (const auto& sequence : sequences)
        {
            SCOPED_TRACE (juce::String (id) + ", " + sequence.name);
            // Fetched from the current panel, because each case ends by closing the editor and the
            // loop opens a new one.
            auto& knob = knobOf (*panel);
            // Set before the recorder exists, so this move is not part of the recorded events.
            knob.setValue (knob.proportionOfLengthToValue (0.3), juce::sendNotificationSync);

            std::vector<juce::String> events;
            {
                ParameterRecorder recorder (param (id));
                sequence.events (knob);
                closeEditor(); // ends whatever the sequence left open, as the editor closing would
                // Copied while the recorder is still alive, so the events from closing the editor
                // are included.
                events = recorder.events;
            }
            openEditor();

            // Counts open gestures: a begin must find none open, an end exactly one, and every
            // value must fall inside a gesture.
            int open = 0;
            for (const auto& e : events)
            {
                if (e == "begin")
                    EXPECT_EQ (open++, 0) << "began twice";
                else if (e == "end")
                    EXPECT_EQ (open--, 1) << "ended without beginning";
                else
                    EXPECT_EQ (open, 1) << "a value outside a gesture: " << e;
            }
            EXPECT_EQ (open, 0) << "left open";
        }
}

TEST_F (MainPanel, AnAudioThreadChangeOnlyRaisesAFlagUntilTheMessageThreadServesIt)
{
    openEditor();
    // The attachment's link carries the cross-thread change flag this test checks.
    auto* link = panel->inGainAttachment->getLink();
    ASSERT_NE (link, nullptr);
    const auto before = panel->inGainSlider.getValue();

    testing_helpers::runOnOtherThread ([this] { param ("IG").setValueNotifyingHost (0.9f); });
    // runOnOtherThread has returned and no message has been pumped since, so the change is only
    // flagged and the slider still shows the old value.
    EXPECT_TRUE (link->hasForeignChangePending());
    EXPECT_EQ (panel->inGainSlider.getValue(), before);

    // Serving the flag on the message thread moves the slider and clears the flag.
    link->serviceForeignChange();
    EXPECT_FALSE (link->hasForeignChangePending());
    EXPECT_NEAR (panel->inGainSlider.getValue(), value ("IG"), 1.0e-4);
}

//======================================================================================
// Kill, SAFE, the warning LED, routing, Trigger.

TEST_F (MainPanel, KillSetsTheFeedbackToZeroInOneGestureAndRequestsAReset)
{
    set ("SAFE", 0.0f);
    set ("GFBL", 80.0f);
    openEditor();
    // Cleared first, so a true value afterwards can only come from Kill.
    p().resetRequested.store (false);
    ASSERT_TRUE (panel->killButton.isVisible());

    clearUndoHistory();
    set ("GDL", -6.0f); // a change just before, which Kill must not join
    // Records the GDL change as a step of its own before Kill.
    p().apvts.copyState();
    ParameterRecorder recorder (param ("GFBL"));
    click (panel->killButton);

    EXPECT_EQ (value ("GFBL"), 0.0f);
    EXPECT_NEAR (panel->feedbackSlider.getValue(), 0.0, 1.0e-9);
    // Exactly one gesture with a single value of 0.
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "value 0.000", "end" }));
    EXPECT_TRUE (p().resetRequested.load());

    p().apvts.copyState();
    p().undoManager.undo();
    // One undo restores the feedback of 80 while GDL keeps -6, so Kill's step holds only the
    // feedback.
    EXPECT_EQ (value ("GFBL"), 80.0f);
    EXPECT_EQ (value ("GDL"), -6.0f);
}

TEST_F (MainPanel, SafeShowsOrHidesKillAndTheWarningWithinOneTick)
{
    openEditor();
    EXPECT_FALSE (panel->killButton.isVisible()); // SAFE is on by default
    EXPECT_FALSE (panel->warningLed.isVisible());

    for (const auto safe : { 0.0f, 1.0f, 0.0f })
    {
        // SAFE changes on another thread; the single tick below must update Kill and the warning
        // without pumping messages.
        testing_helpers::runOnOtherThread ([this, safe] { set ("SAFE", safe); });
        panel->timerCallback();
        EXPECT_EQ (panel->killButton.isVisible(), safe == 0.0f);
        EXPECT_EQ (panel->warningLed.isVisible(), safe == 0.0f);
        // The SAFE button's toggle follows only through messages, so it is waited for.
        EXPECT_TRUE (waitUntil ([&] { return panel->safeButton.getToggleState() == (safe == 1.0f); }));
    }
}

TEST_F (MainPanel, WarningLightsOnlyAboveTheSafeLimitWithSafeOff)
{
    // All four heads in the loop at full level bring the safe limit well below 100 %.
    for (auto* id : { "FBAH1", "FBAH2", "FBAH3", "FBAH4" })
        set (id, 1.0f);
    for (auto* id : { "FBH1", "FBH2", "FBH3", "FBH4" })
        set (id, 100.0f);
    set ("SAFE", 0.0f);
    // One block of silence lets the processor work out the safe limit for these heads.
    rig.runSilence (1);
    const auto limit = p().delay.getFeedbackSafeThreshold();
    ASSERT_LT (limit, 1.1f);
    openEditor();

    const struct
    {
        float safe;
        float feedbackRatio;
        bool lit;
    } cases[] {
        { 0.0f, limit + 0.003f, true }, { 0.0f, limit + 0.0005f, false }, // within the margin
        { 0.0f, limit - 0.1f, false },  { 1.0f, limit + 0.003f, false },  // SAFE on never warns
        { 0.0f, 1.2f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.safe) + " " + juce::String (c.feedbackRatio));
        set ("SAFE", c.safe);
        // GFBL is in percent, so a ratio of 1.2 is set as 120.
        set ("GFBL", c.feedbackRatio * 100.0f);
        panel->timerCallback();
        EXPECT_EQ (panel->warningLed.isLit, c.lit);
    }
}

TEST_F (MainPanel, RoutingClicksCycleEndPrePostAndTheTextFollowsOnTheNextTick)
{
    set ("RR", 0.0f); // PRE before the editor opens: shown from the first paint, before any tick
    openEditor();
    EXPECT_EQ (panel->routingButton.getButtonText(), "1: PRE");
    set ("RR", 2.0f);
    // A change made after opening shows only after a tick.
    panel->timerCallback();
    EXPECT_EQ (panel->routingButton.getButtonText(), "3: END");

    // Clicks cycle END, PRE, POST, END; the text is a position, a colon and a space, then the
    // parameter's own text, which substring(3) isolates.
    for (const auto* expected : { "1: PRE", "2: POST", "3: END" })
    {
        click (panel->routingButton);
        p().apvts.copyState(); // records the value in the undo history
        panel->timerCallback();
        EXPECT_EQ (panel->routingButton.getButtonText(), juce::String (expected));
        EXPECT_EQ (panel->routingButton.getButtonText().substring (3), param ("RR").getCurrentValueAsText());
    }

    // Each click is an undo step of its own, not part of the change before it.
    for (const auto* expected : { "2: POST", "1: PRE", "3: END" })
    {
        ASSERT_TRUE (p().undoManager.canUndo());
        p().undoManager.undo();
        panel->timerCallback();
        EXPECT_EQ (panel->routingButton.getButtonText(), juce::String (expected));
    }
}

TEST_F (MainPanel, TriggerRaisesTheTestImpulseAndTheNextBlockCarriesIt)
{
    openEditor();

    // Processes one 256-sample block and returns its first sample on channel 0.
    auto firstSample = [this] {
        auto block = rig.makeBlock (256);
        rig.process (block);
        return block.getSample (0, 0);
    };

    EXPECT_EQ (firstSample(), 0.0f);
    click (panel->triggerButton);
    EXPECT_TRUE (p().impulseRequested.load());
    // The block after the click starts with the impulse, and processing it clears the request
    // flag.
    EXPECT_GT (std::abs (firstSample()), 0.5f);
    EXPECT_FALSE (p().impulseRequested.load());
}

//======================================================================================
// MIDI, sync, light, lock, advanced panel, bypass.

TEST_F (MainPanel, MidiNotesMoveTheDelayKnobWithoutWritingTheDelayTimeUntilModeReturnsToDefault)
{
    // With sync off the delay time knob is the one in use.
    set ("SYNCACTIVE", 0.0f);
    openEditor();
    const auto delayTime = value ("GDT");

    // A note 69 on and off, in two blocks through the same buffer.
    auto playNote = [this] {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        auto block = rig.makeBlock (256);
        rig.process (block, midi);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
        rig.process (block, midi);
    };

    // In the default mode a note does not move the knob.
    playNote();
    panel->timerCallback();
    EXPECT_NEAR (panel->delayTimeSlider.getValue(), delayTime, 1.0e-3);

    click (panel->modeButton); // MIDI
    ASSERT_EQ (value ("OPMODE"), 1.0f);
    playNote();
    panel->timerCallback();
    // In MIDI mode the knob shows the note's period, 1000 / 440 = 2.27 ms, while GDT keeps its
    // value.
    EXPECT_NEAR (panel->delayTimeSlider.getValue(), 1000.0 / 440.0, 0.01);
    EXPECT_EQ (value ("GDT"), delayTime);

    click (panel->modeButton); // MIDI Instr.
    EXPECT_EQ (value ("GDT"), delayTime);
    click (panel->modeButton); // Default: the last played time becomes the delay time
    EXPECT_EQ (value ("OPMODE"), 0.0f);
    // Returning to the default mode writes the last played period into GDT, and the knob agrees
    // with it.
    EXPECT_NEAR (value ("GDT"), 1000.0f / 440.0f, 0.01f);
    EXPECT_NEAR (panel->delayTimeSlider.getValue(), value ("GDT"), 1.0e-4);
}

TEST_F (MainPanel, SyncShowsExactlyOneDelayKnobFollowingTheHost)
{
    openEditor();
    EXPECT_TRUE (panel->syncDivisionSlider.isVisible()); // sync is on by default
    EXPECT_FALSE (panel->delayTimeSlider.isVisible());
    // Sync is on by default with a quarter note as the division.
    EXPECT_EQ (panel->syncDivisionSlider.getTextFromValue (panel->syncDivisionSlider.getValue()), "1/4");

    for (const auto onOtherThread : { false, true })
    {
        for (const auto sync : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (sync) + (onOtherThread ? " from another thread" : ""));
            if (onOtherThread)
            {
                testing_helpers::runOnOtherThread ([this, sync] { set ("SYNCACTIVE", sync); });
                // The tick swaps the knobs from the parameter value itself, before the sync button
                // has caught up.
                panel->timerCallback(); // the tick catches up even before the button does
            }
            else
            {
                // From the message thread the swap follows the set at once, without a tick.
                set ("SYNCACTIVE", sync); // the button's handler swaps at once
            }

            EXPECT_EQ (panel->syncDivisionSlider.isVisible(), sync == 1.0f);
            EXPECT_EQ (panel->delayTimeSlider.isVisible(), sync == 0.0f);
        }
    }
}

TEST_F (MainPanel, LightShowsEveryDynamicValueAndADragShowsItOnlyWhileTheLightIsOff)
{
    openEditor();
    auto& knob = panel->feedbackSlider;
    // The feedback knob's text colour shows whether its value is visible: transparent hides it,
    // white shows it.
    auto textColour = [&knob] { return knob.findColour (juce::Slider::textBoxTextColourId); };
    // True only when all four output heads and all four feedback heads show values as expected.
    auto tilesShowValues = [this] (bool expected) {
        for (size_t i = 0; i < 4; ++i)
            if (panel->tapeHeadsSection.outputHeads[i].showValues != expected
                || panel->tapeHeadsSection.feedbackHeads[i].showValues != expected)
                return false;
        return true;
    };

    EXPECT_EQ (textColour(), juce::Colours::transparentBlack);
    // The reverb mix text is always white, whatever the light.
    EXPECT_EQ (panel->reverbMixSlider.findColour (juce::Slider::textBoxTextColourId), juce::Colours::white);

    {
        juce::Slider::ScopedDragNotification drag (knob);
        EXPECT_EQ (textColour(), juce::Colours::white);
    }
    EXPECT_EQ (textColour(), juce::Colours::transparentBlack);

    click (panel->lightButton);
    EXPECT_TRUE (p().isLightOn);
    EXPECT_EQ (textColour(), juce::Colours::white);
    EXPECT_TRUE (tilesShowValues (true));
    {
        juce::Slider::ScopedDragNotification drag (knob);
    }
    // With the light on, the end of a drag does not hide the value again.
    EXPECT_EQ (textColour(), juce::Colours::white);

    click (panel->lightButton);
    EXPECT_FALSE (p().isLightOn);
    EXPECT_EQ (textColour(), juce::Colours::transparentBlack);
    EXPECT_TRUE (tilesShowValues (false));
    EXPECT_EQ (panel->reverbMixSlider.findColour (juce::Slider::textBoxTextColourId), juce::Colours::white);
}

TEST_F (MainPanel, LightLockAndAdvancedStatesSurviveClosingAndReopeningTheEditor)
{
    openEditor();
    click (panel->lightButton);
    click (panel->lockButton);
    click (panel->advancedButton);
    // The lock reaches the processor at once.
    EXPECT_TRUE (p().isDelayTimeLocked.load());
    closeEditor();

    openEditor();
    EXPECT_TRUE (panel->lightButton.getToggleState());
    EXPECT_EQ (panel->feedbackSlider.findColour (juce::Slider::textBoxTextColourId), juce::Colours::white);
    EXPECT_TRUE (panel->lockButton.getToggleState());
    EXPECT_TRUE (panel->advancedButton.getToggleState());
    EXPECT_TRUE (panel->advancedPanel.isVisible());
    // The editor reopens at the height it has with the advanced panel open.
    EXPECT_EQ (editor->getHeight(), 550);

    click (panel->lockButton);
    EXPECT_FALSE (p().isDelayTimeLocked.load());
    EXPECT_FALSE (panel->lockButton.getToggleState());
}

TEST_F (MainPanel, AdvancedOpensThePanelBelowAndGrowsTheEditor)
{
    openEditor();
    EXPECT_FALSE (panel->advancedPanel.isVisible());
    // Closed, the editor is 700 by 455; opening the panel adds its 95 px height, giving 550.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 455));

    std::vector<bool> toggles;
    // The editor's own resize callback is kept and called from the wrapper, so the editor still
    // resizes while each toggle is recorded.
    auto resizeEditor = panel->onAdvancedPanelToggled;
    panel->onAdvancedPanelToggled = [&] (bool open) {
        toggles.push_back (open);
        resizeEditor (open);
    };

    click (panel->advancedButton);
    EXPECT_TRUE (p().isAdvancedPanelOpen);
    EXPECT_TRUE (panel->advancedPanel.isVisible());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 550));
    // The panel starts 30 px down and grows by the same 95 px, from 400 to 495.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 30, 700, 495));
    EXPECT_EQ (panel->advancedPanel.getBounds(), juce::Rectangle<int> (10, 400, 680, 95));

    click (panel->advancedButton);
    EXPECT_FALSE (p().isAdvancedPanelOpen);
    EXPECT_FALSE (panel->advancedPanel.isVisible());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 455));
    EXPECT_EQ (toggles, (std::vector<bool> { true, false }));
}

TEST_F (MainPanel, BypassOnAtOpenShowsTheOverlayWithThePowerButtonInFrontAndClickable)
{
    set ("BYPASS", 1.0f);
    openEditor();

    EXPECT_TRUE (panel->bypassOverlay.isVisible());
    EXPECT_EQ (panel->bypassOverlay.getBounds(), panel->getLocalBounds());
    // The power button is the panel's last child, so it is drawn above the overlay and is what a
    // click at its centre reaches.
    EXPECT_EQ (panel->getChildren().getLast(), &panel->powerButton);
    EXPECT_EQ (panel->getComponentAt (panel->powerButton.getBounds().getCentre()), &panel->powerButton);

    // Every other control is under the overlay.
    for (juce::Component* control :
         { (juce::Component*) &panel->triggerButton, (juce::Component*) &panel->modeButton,
           (juce::Component*) &panel->syncButton, (juce::Component*) &panel->reverbMixSlider,
           (juce::Component*) &panel->signatureLink, (juce::Component*) panel->dryMeterL.get() })
        EXPECT_EQ (panel->getComponentAt (control->getBounds().getCentre()), &panel->bypassOverlay) << control->getName();

    click (panel->powerButton);
    EXPECT_EQ (value ("BYPASS"), 0.0f);
    EXPECT_FALSE (panel->bypassOverlay.isVisible());

    testing_helpers::runOnOtherThread ([this] { set ("BYPASS", 1.0f); });
    // Bypass set from another thread shows the overlay only once messages are pumped, and the
    // power button stays on top.
    EXPECT_TRUE (waitUntil ([this] { return panel->bypassOverlay.isVisible(); }));
    EXPECT_EQ (panel->getComponentAt (panel->powerButton.getBounds().getCentre()), &panel->powerButton);
}

TEST_F (MainPanel, ControlsSitWhereTheLayoutPutsThemWithTheirTooltips)
{
    openEditor();

    const struct
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
        // Empty for components that are not tooltip clients.
        const char* tooltipStart;
    } table[] {
        { &panel->delayTimeSlider,
          { 100, 69, 75, 75 },
          "Master Delay Time related to Tap 4. Accepts as input to the Text Box: \"C#2\"" },
        { &panel->syncDivisionSlider, { 100, 69, 75, 75 }, "Master Delay Time (Synced to Host)." },
        { &panel->timeSpacingSlider, { 198, 231, 243, 35 }, "Spacing: set the rhythmic subdivision" },
        { &panel->inGainSlider, { 0, 10, 50, 50 }, "Initial Input Gain." },
        { &panel->outGainSlider, { 650, 10, 50, 50 }, "Final Output Gain." },
        { &panel->wetLevelSlider, { 465, 69, 75, 75 }, "Delay Output Gain. Can distort if pushed!" },
        { &panel->dryLevelSlider, { 465, 221, 75, 75 }, "Dry signal Gain:" },
        { &panel->feedbackSlider, { 100, 221, 75, 75 }, "Echoes Repeats. SAFE ON:" },
        { &panel->reverbMixSlider, { 575, 77, 50, 50 }, "Reverb Mix:" },
        { &panel->reverbDecaySlider, { 575, 141, 50, 50 }, "Reverb Decay:" },
        { &panel->reverbDiffusionSlider, { 557, 205, 45, 45 }, "Diffusion:" },
        { &panel->reverbSizeSlider, { 597, 205, 45, 45 }, "Size:" },
        { &panel->reverbHipassSlider, { 557, 270, 45, 45 }, "Low-Cut:" },
        { &panel->reverbLowpassSlider, { 597, 270, 45, 45 }, "High-Cut:" },
        { &panel->reverbModDepthSlider, { 597, 333, 45, 45 }, "Modulation Depth:" },
        { &panel->reverbModRateSlider, { 557, 333, 45, 45 }, "Modulation Rate:" },
        { &panel->powerButton, { 54, 18, 36, 36 }, "Bypass the whole plugin." },
        { &panel->modeButton, { 48, 68, 50, 20 }, "Delay Modes: MIDI" },
        { &panel->syncButton, { 48, 95, 50, 24 }, "Synchronize Delay Time to Host BPM." },
        { &panel->lockButton, { 63, 125, 20, 20 }, "Locks Delay Time during preset changes." },
        { &panel->triggerButton, { 55, 190, 50, 23 }, "Trigger a test click" },
        { &panel->killButton, { 57, 242, 44, 20 }, "Instantly clear delay buffers" },
        { &panel->safeButton, { 55, 285, 50, 23 }, "Limit feedback level" },
        { &panel->lightButton, { 453, 159, 26, 26 }, "Show/Hide Taps values" },
        { &panel->advancedButton, { 477, 363, 70, 30 }, "Open/Close the advanced settings" },
        { &panel->routingButton, { 570, 43, 60, 18 }, "Reverb Routing - PRE:" },
        { &panel->warningLed, { 71, 265, 16, 16 }, "Lights up when the overall feedback" },
        { panel->lfoLedL.get(), { 122, 22, 12, 12 }, "Delay time Modulation Amount on channel L." },
        { panel->lfoLedR.get(), { 140, 22, 12, 12 }, "Delay time Modulation Amount on channel R." },
        { panel->dryMeterL.get(), { 10, 80, 10, 310 }, "Plugin Input Level on Channel L." },
        { panel->dryMeterR.get(), { 25, 80, 10, 310 }, "Plugin Input Level on Channel R." },
        { panel->wetMeterL.get(), { 665, 80, 10, 310 }, "Plugin Output Level on Channel L." },
        { panel->wetMeterR.get(), { 680, 80, 10, 310 }, "Plugin Output Level on Channel R." },
        { panel->delayWetMeter.get(), { 444, 78, 6, 40 }, "Echoes amplitude (post-fader)." },
        { panel->feedbackMeter.get(), { 190, 163, 6, 40 }, "Feedback amplitude (post-fader)." },
        { panel->mixMeter.get(), { 542, 165, 6, 40 }, "Mix of the Dry signal and the Compressor Wet output." },
        { &panel->tapeHeadsSection, { 190, 45, 260, 195 }, "" },
        { &panel->tapeAmp, { 210, 280, 220, 90 }, "" },
        { &panel->signatureLink, { 420, 0, 200, 15 }, "" },
    };

    for (const auto& row : table)
    {
        // The meters and LEDs are taken from pointers, so a missing one fails here before it is
        // used.
        ASSERT_NE (row.control, nullptr);
        SCOPED_TRACE (row.tooltipStart);
        EXPECT_EQ (row.control->getBounds(), row.bounds);
        EXPECT_EQ (row.control->getParentComponent(), panel);

        // Tooltips are checked only for controls that are tooltip clients.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (row.control))
        {
            EXPECT_TRUE (client->getTooltip().startsWith (row.tooltipStart)) << client->getTooltip();
        }
    }

    // Meter sources: each meter reads its own processor value.
    EXPECT_EQ (panel->dryMeterL->source, &p().inputLevelL);
    EXPECT_EQ (panel->wetMeterR->source, &p().outputLevelR);
    EXPECT_EQ (panel->delayWetMeter->source, &p().delay.echoLevelPostFader);
    EXPECT_EQ (panel->feedbackMeter->source, &p().delay.feedbackLevelPostFader);
    EXPECT_EQ (panel->mixMeter->source, &p().mixLevel);
    EXPECT_EQ (panel->lfoLedR->lfoSource, &p().delay.lfoValueR);
}
} // namespace
