// A tape-head tile driven through the framework's mouse pipeline: click, drag, axis locks,
// Alt reset, wheel, the inline editor, and what reaches the parameters and the host.

#include "TapeHeadTestSupport.h"

#include "TestHelpers.h"

using namespace TapeHeadTest;

namespace
{
using Gestures = std::vector<juce::String>;
}

class TapeHeadTile : public SectionFixture
{
protected:
    TapeHeadTile() { showOnDesktop(); }
};

TEST_F (TapeHeadTile, SmallMovesAreClicksThatToggleAndLeaveLevelAndPanAlone)
{
    GestureLog log (processor);

    // Movement from the press point; distances are rounded before the 4-pixel test.
    const std::pair<juce::Point<float>, bool> moves[] {
        { { 0.0f, 0.0f }, true },  { { 4.0f, 0.0f }, true },  { { 0.0f, -4.0f }, true }, { { 3.0f, 3.0f }, true },
        { { 3.2f, 3.2f }, false }, { { 5.0f, 0.0f }, false }, { { 0.0f, 4.6f }, false },
    };

    for (const auto& [move, isClick] : moves)
    {
        const auto wasOn = e (1).getToggleState();
        const auto levelBefore = value ("WLH1"), panBefore = value ("PH1");
        log.clear();

        const auto start = at (e (1));
        press (start);
        dragTo (start + move);
        release (start + move);

        EXPECT_EQ (e (1).getToggleState(), isClick ? ! wasOn : wasOn) << move.toString();
        EXPECT_EQ (value ("EAH1") > 0.5f, e (1).getToggleState()) << "the attachment carries the toggle";

        if (isClick)
        {
            EXPECT_EQ (value ("WLH1"), levelBefore) << move.toString();
            EXPECT_EQ (value ("PH1"), panBefore) << move.toString();
            // The press opened both gestures; the toggle is a complete gesture of its own.
            EXPECT_EQ (log.gestures, (Gestures { "WLH1+", "PH1+", "EAH1+", "EAH1-", "WLH1-", "PH1-" }))
                << move.toString();
        }
        else
        {
            EXPECT_FALSE (value ("WLH1") == levelBefore && value ("PH1") == panBefore) << move.toString();
            EXPECT_EQ (log.gestures, (Gestures { "WLH1+", "PH1+", "WLH1-", "PH1-" })) << move.toString();
        }
    }
}

TEST_F (TapeHeadTile, DragsMapPixelsToLevelAndPanAndModifiersLockAxes)
{
    struct Case
    {
        int keys;
        float dx, dy;     // whole pixels, so no rounding is involved
        float level, pan; // expected, starting from 0.5 and 0.5
        Gestures gestures;
    };

    const Case cases[] {
        { 0, 0.0f, -31.0f, 0.9f, 0.5f, { "FBH2+", "FBPH2+", "FBH2-", "FBPH2-" } }, // up raises the level
        { 0, 31.0f, 0.0f, 0.5f, 0.9f, { "FBH2+", "FBPH2+", "FBH2-", "FBPH2-" } },  // right moves the pan right
        { 0, -31.0f, 15.0f, 0.5f - 15.0f / 77.5f, 0.1f, { "FBH2+", "FBPH2+", "FBH2-", "FBPH2-" } },
        { 0, 0.0f, -39.0f, 1.0f, 0.5f, { "FBH2+", "FBPH2+", "FBH2-", "FBPH2-" } }, // 77.5 px span the range
        { 0, 0.0f, 38.0f, 0.5f - 38.0f / 77.5f, 0.5f, { "FBH2+", "FBPH2+", "FBH2-", "FBPH2-" } },
        { 0, -120.0f, 120.0f, 0.0f, 0.0f, { "FBH2+", "FBPH2+", "FBH2-", "FBPH2-" } }, // clamped, ends outside the tile
        { shift, 31.0f, -31.0f, 0.5f, 0.9f, { "FBPH2+", "FBPH2-" } },                 // Shift: pan only
        { ctrl, 31.0f, -31.0f, 0.9f, 0.5f, { "FBH2+", "FBH2-" } },                    // Ctrl: level only
        { shift | ctrl, 31.0f, -31.0f, 0.5f, 0.5f, {} },                              // both: nothing moves
    };

    GestureLog log (processor);
    set ("FBAH2", 1.0f);

    for (const auto& c : cases)
    {
        set ("FBH2", 0.5f);
        set ("FBPH2", 0.5f);
        log.clear();

        const auto start = at (f (2));
        drag (start, start + juce::Point<float> (c.dx, c.dy), c.keys);

        // The parameters keep 0.1 steps of their plain range (0.001 normalised); a pixel is 0.013.
        EXPECT_NEAR (value ("FBH2"), c.level, 1.0e-3f) << c.dx << ", " << c.dy << " keys " << c.keys;
        EXPECT_NEAR (value ("FBPH2"), c.pan, 1.0e-3f) << c.dx << ", " << c.dy << " keys " << c.keys;
        EXPECT_EQ (log.gestures, c.gestures) << c.dx << ", " << c.dy << " keys " << c.keys;
        EXPECT_TRUE (f (2).getToggleState()) << "a drag never toggles, also when it ends outside";
        EXPECT_FALSE (f (2).isDragging);
    }
}

TEST_F (TapeHeadTile, AltClickResetsTheEnabledAxesAndDoesNotToggle)
{
    const std::tuple<int, bool, bool> cases[] { { alt, true, true },
                                                { alt | shift, false, true },
                                                { alt | ctrl, true, false },
                                                { alt | shift | ctrl, false, false } };

    for (const auto& [keys, resetsLevel, resetsPan] : cases)
    {
        set ("WLH3", 0.8f);
        set ("PH3", 0.1f);
        const auto wasOn = e (3).getToggleState();

        click (at (e (3)), keys);

        EXPECT_FLOAT_EQ (value ("WLH3"), resetsLevel ? 0.5f : 0.8f) << "keys " << keys;
        EXPECT_FLOAT_EQ (value ("PH3"), resetsPan ? 0.5f : 0.1f) << "keys " << keys;
        EXPECT_EQ (e (3).getToggleState(), wasOn) << "keys " << keys;
    }

    // The defaults in the parameters' own units, as the value display shows them.
    click (at (e (3)), alt);
    section.timerCallback();
    EXPECT_EQ (BigTapeHeadButton::valueText (e (3).displayedLevel, e (3).displayedPan), "Vol: 50.0\nPan: 0.0");
}

TEST_F (TapeHeadTile, WheelStepsFollowTheAxesOfTheLastPress)
{
    struct Step
    {
        int pressKeys; // -1: no press before this step
        int wheelKeys;
        float delta;
        bool smooth;
        float level, pan; // expected after the step
    };

    set ("WLH4", 0.5f);
    set ("PH4", 0.5f);

    const Step steps[] {
        { -1, 0, 0.5f, false, 0.6075f, 0.5f }, // before any press both axes are enabled
        { -1, shift, -0.5f, false, 0.6075f, 0.3925f },
        { -1, 0, -0.05f, true, 0.5475f, 0.3925f },      // trackpad
        { ctrl, shift, 0.5f, false, 0.5475f, 0.3925f }, // after a Ctrl press the pan is locked
        { -1, 0, 0.05f, true, 0.6075f, 0.3925f },
        { shift, 0, 0.5f, false, 0.6075f, 0.3925f }, // after a Shift press the level is locked
        { -1, shift, 0.05f, true, 0.6075f, 0.4525f },
        { 0, 0, 2.0f, false, 1.0f, 0.4525f }, // clamped
        { -1, shift, -5.0f, true, 1.0f, 0.0f },
    };

    for (const auto& s : steps)
    {
        if (s.pressKeys >= 0)
            click (at (e (4)), s.pressKeys); // toggles, which leaves level and pan alone

        wheel (at (e (4)), s.delta, s.smooth, s.wheelKeys);

        EXPECT_NEAR (value ("WLH4"), s.level, 1.0e-3f) << "step " << (&s - steps);
        EXPECT_NEAR (value ("PH4"), s.pan, 1.0e-3f) << "step " << (&s - steps);
    }

    auto reversed = WidgetTest::wheel (0.5f, false);
    reversed.isReversed = true;
    e (4).mouseWheelMove (WidgetTest::mouseEventFor (e (4)), reversed);
    EXPECT_NEAR (value ("WLH4"), 1.0f - 0.1075f, 1.0e-3f) << "a reversed wheel steps the other way";
}

//==============================================================================
TEST_F (TapeHeadTile, DoubleClickOpensTheEditorWithTheValuesAndLeavesTheToggleAlone)
{
    set ("WLH2", 0.5f);
    set ("PH2", 0.375f);
    section.timerCallback();
    ASSERT_FALSE (e (2).getToggleState());

    doubleClick (at (e (2), 27.0f, 45.0f));

    EXPECT_TRUE (e (2).isEditing());
    EXPECT_TRUE (e (2).valueEditor.isVisible());
    EXPECT_FALSE (e (2).getToggleState()) << "the two clicks toggled twice";
    EXPECT_FALSE (value ("EAH2") > 0.5f);
    EXPECT_EQ (e (2).valueEditor.getText(), "Vol: 50.0\nPan: -12.5");
    EXPECT_EQ (e (2).valueEditor.getHighlightedText(), e (2).valueEditor.getText()) << "all selected";

    // While editing the tile itself is inert: wheel, and a press on it outside the text.
    wheel (at (e (2), 27.0f, 45.0f), 0.5f, false);
    EXPECT_FLOAT_EQ (value ("WLH2"), 0.5f);

    ASSERT_TRUE (finishEditing (e (2), juce::KeyPress::escapeKey));
    EXPECT_FALSE (e (2).valueEditor.isVisible()) << "no value display while the light is off";
}

TEST_F (TapeHeadTile, TypedTextIsReadByPositionOnReturn)
{
    struct Case
    {
        const char* typed;
        float level, pan; // expected normalised values, from 0.5 and 0.5
    };

    const Case cases[] {
        { "150", 1.0f, 0.5f },
        { "20, -80", 0.2f, 0.0f },
        { "Vol:20:Pan:-80", 0.2f, 0.0f },
        { "vol 75 pan 30", 0.75f, 0.8f },
        { "Pan: 80", 0.8f, 0.5f },  // by position, not by the words around it
        { "10 20 30", 0.1f, 0.7f }, // a third number is ignored
        { "-", 0.0f, 0.5f },
        { "12.5.7:x-3y", 0.125f, 0.47f }, // each token keeps its digits, signs and points
        { "", 0.5f, 0.5f },
        { "abc", 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        set ("WLH1", 0.5f);
        set ("PH1", 0.5f);
        section.timerCallback();

        doubleClick (at (e (1)));
        ASSERT_TRUE (e (1).isEditing()) << c.typed;
        pressKey (e (1), juce::KeyPress::backspaceKey); // clears the selected text
        type (e (1), c.typed);
        EXPECT_EQ (e (1).valueEditor.getText(), juce::String (c.typed));
        ASSERT_TRUE (finishEditing (e (1), juce::KeyPress::returnKey)) << c.typed;

        EXPECT_NEAR (value ("WLH1"), c.level, 1.0e-6f) << c.typed;
        EXPECT_NEAR (value ("PH1"), c.pan, 1.0e-6f) << c.typed;
    }

    // Return without typing applies the shown text, which changes nothing.
    set ("WLH1", 0.25f);
    section.timerCallback();
    doubleClick (at (e (1)));
    ASSERT_TRUE (finishEditing (e (1), juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (value ("WLH1"), 0.25f);
    EXPECT_FLOAT_EQ (value ("PH1"), 0.5f);
}

TEST_F (TapeHeadTile, EscapeLeavesTheValuesAndTheDisplayShowsThemAgainWhileTheLightIsOn)
{
    e (1).showValues = true;
    e (1).updateTextDisplay();
    ASSERT_TRUE (e (1).valueEditor.isVisible());
    const auto shown = e (1).valueEditor.getText();

    doubleClick (at (e (1)));
    type (e (1), "99 40");
    ASSERT_TRUE (finishEditing (e (1), juce::KeyPress::escapeKey));

    EXPECT_FLOAT_EQ (value ("WLH1"), 0.5f);
    EXPECT_FLOAT_EQ (value ("PH1"), 0.5f);
    EXPECT_TRUE (e (1).valueEditor.isVisible());
    EXPECT_EQ (e (1).valueEditor.getText(), shown);

    // A read-only value display takes no typing and no Return.
    type (e (1), "1");
    EXPECT_FALSE (pressKey (e (1), juce::KeyPress::returnKey));
    EXPECT_EQ (e (1).valueEditor.getText(), shown);
    EXPECT_FLOAT_EQ (value ("WLH1"), 0.5f);
}

TEST_F (TapeHeadTile, AClickOnAnotherTileAppliesTheOpenEditorAndIsHandledThere)
{
    doubleClick (at (e (1)));
    pressKey (e (1), juce::KeyPress::backspaceKey);
    type (e (1), "30 -50");

    const auto otherWasOn = f (3).getToggleState();
    click (at (f (3)));

    EXPECT_FALSE (e (1).isEditing());
    EXPECT_FLOAT_EQ (value ("WLH1"), 0.3f);
    EXPECT_FLOAT_EQ (value ("PH1"), 0.0f);
    EXPECT_EQ (f (3).getToggleState(), ! otherWasOn) << "the other tile took its own click";
}

TEST_F (TapeHeadTile, APressOnTheTileOutsideTheTextAppliesTheEditorWithoutToggling)
{
    set ("EAH1", 1.0f);
    set ("WLH1", 0.5f);
    doubleClick (at (e (1)));
    pressKey (e (1), juce::KeyPress::backspaceKey);
    type (e (1), "70");

    // Below the text field: the tile ignores the press, the click-outside rule applies the
    // text, and neither the release nor a drag of that press may act on the tile.
    const auto below = at (e (1), 27.0f, 45.0f);
    press (below);
    dragTo (below + juce::Point<float> (0.0f, -30.0f));
    release (below + juce::Point<float> (0.0f, -30.0f));

    EXPECT_FALSE (e (1).isEditing());
    EXPECT_FLOAT_EQ (value ("WLH1"), 0.7f);
    EXPECT_TRUE (e (1).getToggleState());
    EXPECT_FALSE (e (1).levelGesture.isHeld() || e (1).panGesture.isHeld());
}

TEST_F (TapeHeadTile, AnInputAttemptWhileModalAppliesTheEditor)
{
    doubleClick (at (e (2)));
    pressKey (e (2), juce::KeyPress::backspaceKey);
    type (e (2), "10");

    // (Clicks blocked by a modal tile also reach the click-outside tracker; the framework's
    // hook is called here on its own.)
    e (2).inputAttemptWhenModal();

    EXPECT_FALSE (e (2).isEditing());
    EXPECT_FLOAT_EQ (value ("WLH2"), 0.1f);
}

TEST_F (TapeHeadTile, ValueTextShowsTheParametersUnitsWithOneDecimal)
{
    const std::tuple<float, float, const char*> cases[] {
        { 0.5f, 0.375f, "Vol: 50.0\nPan: -12.5" },     { 1.0f, 1.0f, "Vol: 100.0\nPan: 50.0" },
        { 0.0f, 0.0f, "Vol: 0.0\nPan: -50.0" },        { 0.123f, 0.5f, "Vol: 12.3\nPan: 0.0" },
        { 0.6944f, 0.3194f, "Vol: 69.4\nPan: -18.1" }, { 0.0004f, 0.4999995f, "Vol: 0.0\nPan: 0.0" }, // never "-0.0"
        { 0.0f, 0.499f, "Vol: 0.0\nPan: -0.1" },
    };

    for (const auto& [level, pan, text] : cases)
        EXPECT_EQ (BigTapeHeadButton::valueText (level, pan), juce::String (text));

    // The display follows showValues, and shows the values during a drag.
    set ("WLH3", 0.5f);
    section.timerCallback();
    e (3).showValues = true;
    e (3).updateTextDisplay();
    EXPECT_TRUE (e (3).valueEditor.isVisible());
    EXPECT_EQ (e (3).valueEditor.getText(), "Vol: 50.0\nPan: 0.0");

    const auto start = at (e (3));
    press (start);
    dragTo (start + juce::Point<float> (0.0f, -31.0f));
    section.timerCallback();
    EXPECT_EQ (e (3).valueEditor.getText(), "Vol: 90.0\nPan: 0.0");
    release (start + juce::Point<float> (0.0f, -31.0f));

    e (3).showValues = false;
    e (3).updateTextDisplay();
    EXPECT_FALSE (e (3).valueEditor.isVisible());
}

TEST_F (TapeHeadTile, EveryKindOfWriteLandsInTheParametersAndSurvivesSaveAndLoad)
{
    drag (at (e (1)), at (e (1)) + juce::Point<float> (31.0f, -31.0f)); // WLH1 0.9, PH1 0.9
    wheel (at (f (2)), 0.5f, false);                                    // FBH2 0.6075
    wheel (at (f (2)), -0.05f, true, shift);                            // FBPH2 0.44
    click (at (e (3)));                                                 // EAH3 on
    set ("WLH4", 0.9f);
    click (at (e (4)), alt); // WLH4 back to 0.5
    doubleClick (at (f (1)));
    pressKey (f (1), juce::KeyPress::backspaceKey);
    type (f (1), "12.3, 45.6");
    ASSERT_TRUE (finishEditing (f (1), juce::KeyPress::returnKey)); // FBH1 0.123, FBPH1 0.956

    const std::pair<const char*, float> expected[] {
        { "WLH1", 0.9f }, { "PH1", 0.9f },  { "FBH2", 0.6075f }, { "FBPH2", 0.44f },
        { "EAH3", 1.0f }, { "WLH4", 0.5f }, { "FBH1", 0.123f },  { "FBPH1", 0.956f },
    };

    for (const auto& [id, v] : expected)
        EXPECT_NEAR (value (id), v, 1.0e-3f) << id;

    const auto blob = testing_helpers::saveState (processor);
    VantrelleEchoAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    for (const auto& [id, v] : expected)
        EXPECT_NEAR (restored.apvts.getParameter (id)->getValue(), value (id), 1.0e-3f) << id << " after a load";
}

//==============================================================================
TEST_F (TapeHeadTile, ATileDestroyedMidDragClosesItsGesturesLevelFirst)
{
    GestureLog log (processor);

    {
        BigTapeHeadButton tile (juce::Colours::orange, "E1");
        tile.levelParameter = &parameter ("WLH1");
        tile.panParameter = &parameter ("PH1");
        tile.setBounds (0, 0, 55, 55);
        section.addAndMakeVisible (tile);

        press ({ 20.0f, 20.0f });
        dragTo ({ 20.0f, 5.0f });
        ASSERT_TRUE (tile.isDragging);
        EXPECT_EQ (log.gestures, (Gestures { "WLH1+", "PH1+" }));
    } // the editor closes while the button is held

    EXPECT_EQ (log.gestures, (Gestures { "WLH1+", "PH1+", "WLH1-", "PH1-" }));
    release ({ 20.0f, 5.0f });
    EXPECT_EQ (log.gestures.size(), 4u);
}

TEST_F (TapeHeadTile, ATileDestroyedWhileEditingLeavesNoMouseListenerBehind)
{
    {
        BigTapeHeadButton tile (juce::Colours::orange, "E1");
        tile.levelParameter = &parameter ("WLH1");
        tile.setBounds (0, 0, 55, 55);
        section.addAndMakeVisible (tile);

        doubleClick ({ 20.0f, 20.0f });
        ASSERT_TRUE (tile.isEditing());
        type (tile, "80");
    }

    // A press anywhere would reach a dangling tracker (caught under ASan) or apply "80".
    click (at (f (4)));
    EXPECT_FLOAT_EQ (value ("WLH1"), 0.5f);
}

TEST_F (TapeHeadTile, CursorShowsTheAxesADragWouldMove)
{
    const std::pair<int, juce::MouseCursor::StandardCursorType> cases[] {
        { 0, juce::MouseCursor::CrosshairCursor },
        { shift, juce::MouseCursor::LeftRightResizeCursor },
        { ctrl, juce::MouseCursor::UpDownResizeCursor },
        { shift | ctrl, juce::MouseCursor::CrosshairCursor },
    };

    for (const auto& [keys, cursor] : cases)
    {
        Mods::currentModifiers = Mods (keys);
        EXPECT_TRUE (e (1).getMouseCursor() == cursor) << "keys " << keys;
    }

    Mods::currentModifiers = {};
    doubleClick (at (e (1)));
    EXPECT_TRUE (e (1).getMouseCursor() == juce::MouseCursor::NormalCursor) << "the arrow while editing";
}

//==============================================================================
// Every gesture on a tile is one undo step of its own: a click that switches the head on,
// followed at once (before the parameter state's own timer has written anything to its
// tree) by a drag, an Alt reset, a wheel step or a typed entry. One Undo takes back that
// gesture alone; the click stays, and a second Undo takes it back.
TEST_F (TapeHeadTile, EachGestureIsOneUndoStepOfItsOwn)
{
    struct Case
    {
        const char* name;
        std::function<void()> gesture;
    };

    const Case cases[] {
        { "drag", [this] { drag (at (e (1)), at (e (1)) + juce::Point<float> (20.0f, -20.0f)); } },
        { "Alt-click", [this] { click (at (e (1)), alt); } },
        { "wheel", [this] { wheel (at (e (1)), 0.5f, false); } },
        { "wheel, Shift", [this] { wheel (at (e (1)), 0.5f, false, shift); } },
        { "typed entry",
          [this] {
        e (1).mouseDoubleClick (WidgetTest::mouseEventFor (e (1)));
        pressKey (e (1), juce::KeyPress::backspaceKey);
        type (e (1), "20 -30");
        ASSERT_TRUE (finishEditing (e (1), juce::KeyPress::returnKey));
         } },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("EAH1", 0.0f);
        set ("WLH1", 0.8f);
        set ("PH1", 0.3f);
        processor.apvts.copyState();
        processor.undoManager.clearUndoHistory();
        GestureLog log (processor);

        click (at (e (1)));
        ASSERT_TRUE (e (1).getToggleState());
        c.gesture();
        processor.apvts.copyState(); // the state's timer would write the values to its tree now

        ASSERT_TRUE (value ("WLH1") != 0.8f || value ("PH1") != 0.3f) << "the gesture changed nothing";
        ASSERT_EQ (value ("EAH1"), 1.0f);

        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_FLOAT_EQ (value ("WLH1"), 0.8f);
        EXPECT_FLOAT_EQ (value ("PH1"), 0.3f);
        EXPECT_EQ (value ("EAH1"), 1.0f) << "the click went back with the gesture after it";

        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_EQ (value ("EAH1"), 0.0f);
        EXPECT_FALSE (processor.undoManager.canUndo());

        // Every gesture the host was told about ended, none began twice.
        EXPECT_TRUE (gesturesAreBalanced (log.gestures))
            << juce::StringArray (log.gestures.data(), (int) log.gestures.size()).joinIntoString (" ");
    }
}

// Pointer events in orders a real pointer produces but the usual click does not: a release
// with no press, a press after a press, a double-click's second press opening the inline
// editor, a wheel step while pressed. The host must see every gesture begin once and end.
TEST_F (TapeHeadTile, UnpairedPointerEventsLeaveEveryGestureBalanced)
{
    struct Case
    {
        const char* name;
        std::function<void()> events;
    };

    const Case cases[] {
        { "release without press", [this] { release (at (e (2))); } },
        { "press, press, release",
          [this] {
        press (at (e (2)));
        press (at (e (2)) + juce::Point<float> (10.0f, 0.0f));
        release (at (e (2)));
         } },
        { "double-click, then type and apply",
          [this] {
        doubleClick (at (e (2)));
        type (e (2), "40");
        ASSERT_TRUE (finishEditing (e (2), juce::KeyPress::returnKey));
         } },
        { "wheel while pressed",
          [this] {
        press (at (e (2)));
        e (2).mouseWheelMove (WidgetTest::mouseEventFor (e (2)), WidgetTest::wheel (0.5f, false));
        release (at (e (2)));
         } },
        { "press, then the tile's editor opens by itself",
          [this] {
        press (at (e (2)));
        e (2).mouseDoubleClick (WidgetTest::mouseEventFor (e (2)));
        release (at (e (2)));
        ASSERT_TRUE (finishEditing (e (2), juce::KeyPress::escapeKey));
         } },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GestureLog log (processor);
        c.events();
        EXPECT_FALSE (e (2).levelGesture.isHeld() || e (2).panGesture.isHeld());
        EXPECT_TRUE (gesturesAreBalanced (log.gestures))
            << juce::StringArray (log.gestures.data(), (int) log.gestures.size()).joinIntoString (" ");
    }
}

namespace
{
// Undo and Redo with the values of the last gesture written to the history first.
bool undoNow (juce::AudioProcessorValueTreeState& state)
{
    state.copyState();
    return state.undoManager->undo();
}

bool redoNow (juce::AudioProcessorValueTreeState& state)
{
    state.copyState();
    return state.undoManager->redo();
}
} // namespace

//==============================================================================
// A double-click opens the text field and leaves the head and the undo history as they
// were, with or without steps to redo: after Escape, Undo and Redo do what they would
// have done before it; after a typed entry, one Undo takes back the entry and the next
// the step before the double-click.
TEST_F (TapeHeadTile, ADoubleClickLeavesTheHeadAndTheUndoHistoryAsTheyWere)
{
    auto& state = processor.apvts;

    for (const bool headOn : { false, true })
    {
        for (const bool withRedo : { false, true })
        {
            for (const bool typed : { false, true })
            {
                SCOPED_TRACE (juce::String ("head ") + (headOn ? "on" : "off") + (withRedo ? ", a step to redo" : "")
                              + (typed ? ", typed entry" : ", Escape"));
                set ("EAH2", headOn ? 1.0f : 0.0f);
                set ("WLH2", 0.5f);
                set ("WLH3", 0.2f);
                state.copyState();
                processor.undoManager.clearUndoHistory();

                for (const auto level : { 0.6f, 0.9f })
                {
                    EditorAttachments::startUndoStep (state);
                    set ("WLH3", level);
                }

                if (withRedo)
                {
                    ASSERT_TRUE (undoNow (state));
                }

                doubleClick (at (e (2)));
                ASSERT_TRUE (e (2).isEditing());
                EXPECT_EQ (value ("EAH2"), headOn ? 1.0f : 0.0f);
                EXPECT_EQ (e (2).getToggleState(), headOn);

                if (typed)
                {
                    type (e (2), "40");
                    ASSERT_TRUE (finishEditing (e (2), juce::KeyPress::returnKey));
                    ASSERT_FLOAT_EQ (value ("WLH2"), 0.4f);
                    ASSERT_TRUE (undoNow (state));
                    EXPECT_FLOAT_EQ (value ("WLH2"), 0.5f);
                }
                else
                {
                    ASSERT_TRUE (finishEditing (e (2), juce::KeyPress::escapeKey));
                    EXPECT_EQ (processor.undoManager.canRedo(), withRedo);

                    if (withRedo)
                    {
                        ASSERT_TRUE (redoNow (state));
                        EXPECT_FLOAT_EQ (value ("WLH3"), 0.9f);
                        ASSERT_TRUE (undoNow (state));
                    }
                }

                EXPECT_EQ (value ("EAH2"), headOn ? 1.0f : 0.0f);
                ASSERT_TRUE (undoNow (state));
                EXPECT_FLOAT_EQ (value ("WLH3"), withRedo ? 0.2f : 0.6f);
                EXPECT_EQ (value ("EAH2"), headOn ? 1.0f : 0.0f) << "the head was switched in the history";
            }
        }
    }
}

// A single click switches the head at its release, with no wait for a double-click. Its
// step is recorded when Undo comes at once, and by itself once the double-click time
// has passed.
TEST_F (TapeHeadTile, ASingleClickSwitchesAtOnceAndIsItsOwnUndoStep)
{
    auto& state = processor.apvts;
    set ("EAH3", 0.0f);
    state.copyState();
    processor.undoManager.clearUndoHistory();

    click (at (e (3)));
    EXPECT_EQ (value ("EAH3"), 1.0f);
    ASSERT_TRUE (EditorAttachments::undo (state));
    EXPECT_EQ (value ("EAH3"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    click (at (e (3)));
    EXPECT_EQ (value ("EAH3"), 1.0f);
    ASSERT_TRUE (message_pump::pumpUntil ([this] { return processor.undoManager.canUndo(); }));
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (value ("EAH3"), 0.0f);
    EXPECT_TRUE (processor.undoManager.canRedo());
}
