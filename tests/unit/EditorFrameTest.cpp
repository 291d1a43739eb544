// The editor frame: first size, the stored scale and its checks, the reset button, the
// host-proposal rule of the constrainer, the advanced-panel toggle, and the description
// bar. Every test keeps its settings file in a folder of its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>

#include "EditorSettings.h"
#include "EditorWithSettings.h"
#include "Meters.h"
#include "ResizeableAudioProcessorEditor.h"
#include "TestHelpers.h"

using namespace testing_helpers;

namespace
{
// Fixture helpers that write the stored scale as raw text, read it back, and resize the open
// editor as a user's corner drag would.
class EditorFrame : public EditorWithSettings
{
protected:
    // Replaces the whole settings file with a single sizeRatio entry, so the next open reads
    // exactly this text, even "nan" or "text".
    void storeRatioText (const juce::String& value)
    {
        juce::XmlElement root ("PROPERTIES");
        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", "sizeRatio");
        entry->setAttribute ("val", value);
        ASSERT_TRUE (root.writeTo (settingsFile()));
    }

    // Gives "<no file>" when the settings file is missing or does not parse.
    juce::String storedRatioText() const
    {
        const auto xml = juce::parseXML (settingsFile());
        if (xml == nullptr)
            return "<no file>";
        return sizeRatioIn (*xml);
    }

    // A corner drag to the proposed size (the corner resizer stretches bottom and right).
    void dragCornerTo (int width, int height)
    {
        // Goes through the editor's own constrainer, so size limits and the fixed ratio apply
        // before the bounds are set.
        editor->aspectRatioConstrainer.setBoundsForComponent (editor.get(), editor->getBounds().withSize (width, height),
                                                              false, false, true, true);
    }
};

} // namespace

TEST_F (EditorFrame, FirstOpenIsAtTheDesignSizeForThePanelState)
{
    struct Case
    {
        bool panelOpen;
        int height, minHeight, maxHeight, resetY;
    };

    // Closed, the design size is 700 x 455; open, 700 x 550. Limits are 0.75 and 1.5 times these,
    // truncated: 455 x 0.75 = 341.25 gives 341, 455 x 1.5 = 682.5 gives 682, 550 gives 412 and
    // 825. The reset button sits 23 px above the bottom: 455 - 23 = 432.
    for (const auto& c : { Case { false, 455, 341, 682, 432 }, Case { true, 550, 412, 825, 527 } })
    {
        processor.isAdvancedPanelOpen = c.panelOpen;
        auto& ed = open();

        EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 700, c.height)) << c.panelOpen;
        EXPECT_EQ (ed.composition.getBounds(), juce::Rectangle<int> (0, 0, 700, c.height));
        EXPECT_EQ (ed.composition.menuBar.getBounds(), juce::Rectangle<int> (0, 0, 700, 30));
        // The plugin GUI gets what the 30 px menu bar and 25 px description bar leave: 455 - 55 =
        // 400.
        EXPECT_EQ (ed.composition.pluginGUI.getBounds(), juce::Rectangle<int> (0, 30, 700, c.height - 55));
        EXPECT_EQ (ed.composition.descriptionBar.getBounds(), juce::Rectangle<int> (0, c.height - 25, 700, 25));
        EXPECT_EQ (ed.resetSizeButton.getButtonText(), "100%");
        // A 45 x 22 button that leaves 20 px to the right edge: 700 - 45 - 20 = 635.
        EXPECT_EQ (ed.resetSizeButton.getBounds(), juce::Rectangle<int> (635, c.resetY, 45, 22));

        EXPECT_EQ (ed.getConstrainer(), &ed.aspectRatioConstrainer);
        // 525 and 1050 are 0.75 and 1.5 times the 700 design width.
        EXPECT_EQ (ed.aspectRatioConstrainer.getMinimumWidth(), 525);
        EXPECT_EQ (ed.aspectRatioConstrainer.getMaximumWidth(), 1050);
        EXPECT_EQ (ed.aspectRatioConstrainer.getMinimumHeight(), c.minHeight);
        EXPECT_EQ (ed.aspectRatioConstrainer.getMaximumHeight(), c.maxHeight);
        EXPECT_DOUBLE_EQ (ed.aspectRatioConstrainer.getFixedAspectRatio(), 700.0 / c.height);
        EXPECT_TRUE (ed.isResizable());
    }
}

TEST_F (EditorFrame, ReopensAtTheScaleOfTheLastResize)
{
    open();
    // 1200 is held at 1050, and 1050 x 455 / 700 = 682.5 becomes 682.
    dragCornerTo (1200, 780); // past the limit: held at 1.5 times the design size
    EXPECT_EQ (editor->getBounds().getWidth(), 1050);
    EXPECT_EQ (editor->getBounds().getHeight(), 682);
    EXPECT_EQ (editor->resetSizeButton.getButtonText(), "150%");
    close();

    // The scale is saved as text when the editor closes.
    EXPECT_EQ (storedRatioText(), "1.5");

    auto& ed = open();
    EXPECT_EQ (ed.getWidth(), 1050);
    EXPECT_EQ (ed.getHeight(), 682);
    EXPECT_EQ (ed.resetSizeButton.getButtonText(), "150%");
    // The composition keeps its design size and is scaled by a transform, not laid out again.
    EXPECT_EQ (ed.composition.getTransform(), juce::AffineTransform::scale (1.5f));

    // Widths whose single-precision ratio lies a hair below width / 700 come back whole.
    for (const int width : { 526, 543, 601, 999 })
    {
        // Integer division: 526 x 455 / 700 = 341.9 gives 341; reopening must give back both the
        // width and this height.
        editor->setSize (width, width * 455 / 700);
        close();
        EXPECT_EQ (open().getWidth(), width);
        EXPECT_EQ (editor->getHeight(), width * 455 / 700) << width;
    }
}

TEST_F (EditorFrame, AStoredScaleIsCheckedBeforeUse)
{
    struct Case
    {
        const char* stored;
        int width, height;
    };

    // Zero, negative, NaN, infinite and non-numeric text fall back to 100 % (700 x 455). 1e9 is
    // held at 150 %, 0.5 at 75 %, and 1.2 gives 840 x 546.
    const Case cases[] {
        { "0", 700, 455 },    { "-1", 700, 455 },   { "nan", 700, 455 }, { "inf", 700, 455 },
        { "text", 700, 455 }, { "1e9", 1050, 682 }, { "0.5", 525, 341 }, { "1.2", 840, 546 },
    };

    for (const auto& c : cases)
    {
        close();
        // Written while no editor is open, so the next open reads this text.
        storeRatioText (c.stored);
        auto& ed = open();
        EXPECT_EQ (ed.getWidth(), c.width) << c.stored;
        EXPECT_EQ (ed.getHeight(), c.height) << c.stored;
    }
}

TEST_F (EditorFrame, TheResetButtonShowsTheScaleAndResetsTheSize)
{
    struct Case
    {
        int width, height;
        const char* text;
        juce::Rectangle<int> buttonBounds;
    };

    // Button width, height and y scale with the window (45 x 1.5 = 67.5 gives 68, 45 x 0.75 =
    // 33.75 gives 34, 432 x 1.5 = 648), and x leaves 20 px to the right edge: 1050 - 68 - 20 =
    // 962.
    const Case cases[] {
        { 525, 341, "75%", { 471, 324, 34, 16 } }, // 16.5 rounds to even, as the framework rounds
        { 700, 455, "100%", { 635, 432, 45, 22 } },
        { 1050, 682, "150%", { 962, 648, 68, 33 } },
    };

    auto& ed = open();
    // An offset position, so the check after the reset shows that only the size changes.
    ed.setTopLeftPosition (30, 40);

    for (const auto& c : cases)
    {
        ed.setSize (c.width, c.height);
        EXPECT_EQ (ed.resetSizeButton.getButtonText(), c.text);
        EXPECT_EQ (ed.resetSizeButton.getBounds(), c.buttonBounds) << c.text;
        EXPECT_EQ (ed.resetSizeButton.getTooltip(), "Reset plugin window size to default");
    }

    // Calls the click handler directly; no mouse event is needed.
    ed.buttonClicked (&ed.resetSizeButton);
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (30, 40, 700, 455));
    EXPECT_EQ (ed.resetSizeButton.getButtonText(), "100%");
}

TEST_F (EditorFrame, HostProposalsWithinTwoPixelsKeepTheSize)
{
    struct Case
    {
        int dx, dy, dw, dh;
        bool top, left, bottom, right;
        bool keepsSize;
    };

    // With no edge flag, a proposal within 2 px of the previous width and height keeps that size
    // while taking the new position, as the first row does (moved 5, 3). A 3 px change, or any
    // edge flag, goes to the framework's own rule.
    const Case cases[] {
        { 5, 3, 2, 1, false, false, false, false, true },
        { 0, 0, -2, -2, false, false, false, false, true },
        { 0, 0, 2, -2, false, false, false, false, true },
        { 0, 0, 3, 0, false, false, false, false, false },
        { 0, 0, 0, -3, false, false, false, false, false },
        { 0, 0, 1, 1, false, false, true, true, false },  // a corner drag
        { 0, 0, 2, 2, true, false, false, false, false }, // any stretched edge
    };

    const juce::Rectangle<int> previous (10, 10, 700, 455);
    const juce::Rectangle<int> limits (0, 0, 5000, 5000);

    for (const auto& c : cases)
    {
        AspectRatioConstrainer ours;
        juce::ComponentBoundsConstrainer framework;
        // Both get the same limits and ratio, so the framework constrainer gives the expected
        // result for the rows that do not keep the size.
        for (auto* constrainer : { static_cast<juce::ComponentBoundsConstrainer*> (&ours), &framework })
        {
            constrainer->setSizeLimits (525, 341, 1050, 682);
            constrainer->setFixedAspectRatio (700.0 / 455.0);
        }

        const auto proposed = juce::Rectangle<int> (previous.getX() + c.dx, previous.getY() + c.dy,
                                                    previous.getWidth() + c.dw, previous.getHeight() + c.dh);
        auto result = proposed;
        ours.checkBounds (result, previous, limits, c.top, c.left, c.bottom, c.right);

        auto expected = proposed;
        // Rows that keep the size expect the proposed position with the previous width and height.
        if (c.keepsSize)
            expected.setSize (previous.getWidth(), previous.getHeight());
        else
            framework.checkBounds (expected, previous, limits, c.top, c.left, c.bottom, c.right);

        EXPECT_EQ (result, expected) << c.dw << " " << c.dh;
    }
}

TEST_F (EditorFrame, TheAdvancedPanelToggleReshapesTheWindowAtItsWidth)
{
    auto& ed = open();
    ed.setSize (1050, 682);
    auto& advanced = ed.composition.pluginGUI.advancedButton;

    // A synchronous notification runs the toggle's handler before the checks.
    advanced.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.isAdvancedPanelOpen);
    EXPECT_TRUE (ed.advancedPanelShown);
    // The width stays at 1050 (150 %), and the height becomes 550 x 1.5 = 825.
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 1050, 825));
    // The composition takes the open-panel design size and is scaled, so the plugin GUI is 550 -
    // 55 = 495 high.
    EXPECT_EQ (ed.composition.getBounds(), juce::Rectangle<int> (0, 0, 700, 550));
    EXPECT_EQ (ed.composition.pluginGUI.getHeight(), 495);
    EXPECT_EQ (ed.resetSizeButton.getButtonText(), "150%");

    // The limits and the shape follow the panel.
    EXPECT_DOUBLE_EQ (ed.aspectRatioConstrainer.getFixedAspectRatio(), 700.0 / 550.0);
    EXPECT_EQ (ed.aspectRatioConstrainer.getMaximumHeight(), 825);
    // Past the new maximum, so the drag is held at 1050 x 825.
    dragCornerTo (1100, 900);
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 1050, 825));

    ed.buttonClicked (&ed.resetSizeButton);
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 700, 550));

    advanced.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.isAdvancedPanelOpen);
    // After the reset to 100 %, closing the panel gives the closed design size at the same scale.
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 700, 455));
    EXPECT_EQ (ed.composition.getBounds(), juce::Rectangle<int> (0, 0, 700, 455));
}

// The whole range of scales, 75 to 150 %, with the panel open and closed, whichever state
// the editor opened in; opening or closing the panel keeps the scale.
TEST_F (EditorFrame, EveryScaleIsReachableWithThePanelOpenOrClosedAndTheToggleKeepsIt)
{
    for (const bool openAtStart : { false, true })
    {
        SCOPED_TRACE (openAtStart ? "opened with the panel open" : "opened with the panel closed");
        processor.isAdvancedPanelOpen = openAtStart;
        auto& ed = open();
        auto& advanced = ed.composition.pluginGUI.advancedButton;

        // Toggles away from the start state, back, and away again, so each state is reached by a
        // toggle and tested at both ends of the range.
        for (const bool panelOpen : { ! openAtStart, openAtStart, ! openAtStart })
        {
            if (ed.advancedPanelShown != panelOpen)
            {
                const auto scaleBefore = ed.resetSizeButton.getButtonText();
                const auto widthBefore = ed.getWidth();
                advanced.setToggleState (panelOpen, juce::sendNotificationSync);
                EXPECT_EQ (ed.getWidth(), widthBefore);
                EXPECT_EQ (ed.resetSizeButton.getButtonText(), scaleBefore);
            }

            const auto designHeight = panelOpen ? 550 : 455;
            dragCornerTo (2000, 2000); // a touch of the corner past the largest size
            EXPECT_EQ (ed.resetSizeButton.getButtonText(), "150%") << "panel open " << panelOpen;
            // One pixel of slack for rounding when the height is held at 1.5 times the design
            // height.
            EXPECT_GE (ed.getWidth(), 1049);
            EXPECT_NEAR (ed.getHeight(), designHeight * 1.5, 1.0);

            dragCornerTo (100, 100);
            EXPECT_EQ (ed.resetSizeButton.getButtonText(), "75%") << "panel open " << panelOpen;
            EXPECT_NEAR (ed.getHeight(), designHeight * 0.75, 1.0);

            // Integer halves: 455 x 3 / 2 = 682 and 550 x 3 / 2 = 825, the largest sizes, so the
            // next toggle starts from 150 %.
            dragCornerTo (1050, designHeight * 3 / 2); // back to the largest for the next toggle
        }

        close();
    }
}

//==============================================================================
namespace
{
// Moves the main mouse over a point of the editor (on the desktop, so it has a peer).
void moveMouseTo (juce::Component& editor, juce::Point<float> position)
{
    // A component gets a peer only once it is on the desktop; the assertion ends this helper
    // without sending an event.
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    // A move with no buttons held, stamped with the current time, in the peer's coordinates.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}
} // namespace

TEST_F (EditorFrame, TheDescriptionBarShowsTooltipDescriptionOrBypass)
{
    auto& ed = open();
    // Gives the editor the peer that moveMouseTo needs.
    ed.addToDesktop (0);
    ed.setVisible (true);
    auto& bar = ed.composition.descriptionBar;
    processor.presetsHandler.setProgramDescription ("Long dark tape");

    const juce::Point<float> overLoad { 560.0f, 15.0f }, overNameLabel { 250.0f, 15.0f };
    const juce::String loadTooltip = "Load preset from XML file";

    // Each row sets the bypass and description first, then moves the mouse, then refreshes the
    // bar. The bypass note wins over both the tooltip and the description, the tooltip wins over
    // the description, and an empty description shows empty. Rows over the load button expect a
    // different alpha from rows over the name label.
    struct Case
    {
        juce::Point<float> mouse;
        bool bypassed;
        const char* description; // as a loaded preset would set it
        juce::String text;
        juce::uint8 alpha;
    };

    // The later rows change the bypass or the description while the mouse rests where it
    // was: the bar follows without the mouse moving.
    const Case cases[] {
        { overNameLabel, false, "Long dark tape", "Long dark tape", 0x90 },
        { overLoad, false, "Long dark tape", loadTooltip, 0xa0 },
        { overNameLabel, true, "Long dark tape", "This plugin is currently bypassed.", 0x90 },
        { overLoad, true, "Long dark tape", "This plugin is currently bypassed.", 0xa0 },
        { overNameLabel, false, "Long dark tape", "Long dark tape", 0x90 },
        { overNameLabel, true, "Long dark tape", "This plugin is currently bypassed.", 0x90 },
        { overNameLabel, false, "Long dark tape", "Long dark tape", 0x90 },
        { overNameLabel, false, "Bright slap", "Bright slap", 0x90 },
        { overNameLabel, false, "", "", 0x90 },
        { overNameLabel, false, "Long dark tape", "Long dark tape", 0x90 },
        { overLoad, false, "Long dark tape", loadTooltip, 0xa0 },
        { overLoad, true, "Long dark tape", "This plugin is currently bypassed.", 0xa0 },
        { overLoad, false, "Long dark tape", loadTooltip, 0xa0 },
        { overLoad, false, "Bright slap", loadTooltip, 0xa0 },
    };

    for (const auto& c : cases)
    {
        processor.isBypassed.store (c.bypassed);
        processor.presetsHandler.setProgramDescription (c.description);
        moveMouseTo (ed, c.mouse);
        // Called directly, so the bar is refreshed with no running timer.
        ed.composition.timerCallback();

        EXPECT_EQ (bar.getText(), c.text) << c.mouse.toString() << " bypassed " << c.bypassed << " " << c.description;
        EXPECT_EQ (bar.findColour (juce::TextEditor::textColourId), juce::Colours::white.withAlpha (c.alpha));
    }
}

// The bar shows the description, or the bypass note, from the first paint, before the
// timer's first tick.
TEST_F (EditorFrame, TheDescriptionBarShowsItsTextBeforeTheFirstTick)
{
    processor.presetsHandler.setProgramDescription ("Warm tape");
    for (const bool bypassed : { false, true })
    {
        processor.isBypassed.store (bypassed);
        const auto& bar = open().composition.descriptionBar;
        // Read right after open, before any timer tick has run.
        EXPECT_EQ (bar.getText(), bypassed ? PluginEditorComposition::bypassedText : "Warm tape");
        EXPECT_EQ (bar.findColour (juce::TextEditor::textColourId), PluginEditorComposition::descriptionTextColour);
    }
}

// A description wider than the bar shows its beginning, whatever the bar showed before
// (a short text, another long one, a tooltip).
TEST_F (EditorFrame, ADescriptionWiderThanTheBarShowsItsStart)
{
    auto& ed = open();
    auto& bar = ed.composition.descriptionBar;
    // Repeats the word until the text has at least 400 characters, then drops the trailing space.
    const auto longText = [] (const char* word) {
        juce::String t;
        while (t.length() < 400)
            t << word << " ";
        return t.trimEnd();
    };

    for (const auto& text : { juce::String ("Short"), longText ("tape"), longText ("echo"),
                              juce::String ("Short again"), longText ("hiss") })
    {
        processor.presetsHandler.setProgramDescription (text);
        ed.composition.timerCallback();
        ASSERT_EQ (bar.getText(), text);
        // The character just inside the left indent must be index 0: the view shows the start of
        // the text, not where the last text left it scrolled.
        EXPECT_EQ (bar.getTextIndexAt (bar.getLeftIndent() + 1, bar.getHeight() / 2), 0) << text.substring (0, 12);
    }
}

TEST_F (EditorFrame, TypingADescriptionSetsItWithoutMarkingTheName)
{
    // Keyboard focus needs a real window; the focus rules are left to the standalone check.
    auto& ed = open();
    auto& bar = ed.composition.descriptionBar;
    // Fills the bar from the current description before typing.
    ed.composition.timerCallback();
    ASSERT_EQ (bar.getText(), processor.presetsHandler.getProgramDescription());

    // Selecting all first means the typed text replaces the whole description; typing in two
    // pieces checks that the pieces build one text.
    bar.selectAll();
    bar.insertTextAtCaret ("W");
    bar.insertTextAtCaret ("arm");

    // The description reaches the presets handler through the message loop, so the test pumps
    // messages until it arrives.
    ASSERT_TRUE (message_pump::pumpUntil ([&] { return processor.presetsHandler.getProgramDescription() == "Warm"; }));
    // Typing a description leaves the program name and its label unchanged.
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "Default program");
    EXPECT_EQ (ed.composition.menuBar.getNameLabel().getText(), "Default program");

    // The description is saved with the state.
    EXPECT_TRUE (stateText (saveState (processor)).contains ("ProgramDescription=\"Warm\""));
}

TEST_F (EditorFrame, ClosingTheEditorDuringADialogLeavesThePresetAlone)
{
    TempFolder presets;
    const auto chosen = presets.folder.getChildFile ("Chosen.xml");
    // The chosen file holds a valid saved state, so a load that went ahead would find something to
    // load.
    const auto blob = saveState (processor);
    ASSERT_TRUE (chosen.replaceWithData (blob.getData(), blob.getSize()));
    const auto folderBefore = processor.presetsHandler.presetFolder;

    for (const auto* buttonName : { "Load button", "Save button" })
    {
        auto& ed = open();
        auto& menuBar = ed.composition.menuBar;
        menuBar.chooseFile = [&] (MenuBar::FileDialog, const juce::File&) {
            close(); // the host closes the window while the dialog is up
            return chosen;
        };

        juce::Button* button = nullptr;
        // Buttons are found by component name; the last match wins.
        for (auto* child : menuBar.getChildren())
            if (child->getName() == buttonName)
                button = dynamic_cast<juce::Button*> (child);
        ASSERT_NE (button, nullptr);
        menuBar.buttonClicked (button);

        // After the dialog the editor is gone, nothing was loaded or saved into a new folder, and
        // the handler has no listener left.
        EXPECT_EQ (editor, nullptr);
        EXPECT_EQ (processor.presetsHandler.getProgramName(), "Default program") << buttonName;
        EXPECT_EQ (processor.presetsHandler.presetFolder, folderBefore) << buttonName;
        EXPECT_EQ (processor.presetsHandler.listener, nullptr);
    }
}

namespace
{
// Collects what the framework's debug assertions write to the standard error stream while
// it exists (a Debug build reports each failed assertion there as one line).
class AssertionLog
{
public:
    // Redirects file descriptor 2 into a temp file for the life of the object, keeping a duplicate
    // of the old stream so it can be put back.
    AssertionLog() : file (juce::File::createTempFile ("assertions"))
    {
        // Both the C++ and the C stream are flushed first, so text already buffered goes to the
        // old stream and not into the log.
        std::cerr.flush();
        std::fflush (stderr);
        saved = ::dup (2);
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    // Puts the stream back if still redirected, then deletes the log file.
    ~AssertionLog()
    {
        restore();
        file.deleteFile();
    }

    // The assertion lines so far naming the given source file.
    juce::StringArray linesNaming (const juce::String& sourceFile)
    {
        // Ends the capture first, so everything written has reached the file before it is read;
        // later assertions are no longer logged.
        restore();
        juce::StringArray lines, matching;
        file.readLines (lines);

        for (const auto& line : lines)
            if (line.contains ("Assertion") && line.contains (sourceFile))
                matching.add (line);

        return matching;
    }

private:
    void restore()
    {
        // A saved descriptor of -1 means the stream is already back, so a second call, from the
        // destructor after linesNaming, does nothing.
        if (saved < 0)
            return;

        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    juce::File file;
    int saved = -1;
};

// Visits the root, then every descendant depth first.
void forEachComponent (juce::Component& root, const std::function<void (juce::Component&)>& f)
{
    f (root);
    for (auto* child : root.getChildren())
        forEachComponent (*child, f);
}
} // namespace

// At every scale the window may have, with the advanced panel open or closed, and with
// the meters anywhere from silence to clipping (a level just above the meter's floor
// among them), nothing is drawn with a negative size: the framework's graphics context
// reports each such call (a component's own size cannot go negative: it clamps it).
TEST_F (EditorFrame, EveryScaleAndMeterLevelDrawsWithoutANegativeSize)
{
#if ! JUCE_DEBUG
    GTEST_SKIP() << "the framework reports a drawing of negative size only in debug builds";
#endif
    const float levels[] { 0.0f, 1.0e-3f + 1.0e-6f, 1.02e-3f, 1.1e-3f, 0.01f, 0.5f, 1.0f, 2.0f };
    AssertionLog log;

    for (const bool panelOpen : { false, true })
    {
        processor.isAdvancedPanelOpen = panelOpen;
        auto& ed = open();
        const auto designHeight = ResizeableAudioProcessorEditor::designHeightFor (panelOpen);

        for (const int width : { 525, 526, 677, 700, 826, 977, 1049, 1050 })
        {
            // The height is rounded here: a width of 526 with the panel closed gives 526 x 455 /
            // 700 = 341.9, so 342.
            ed.setSize (width, juce::roundToInt (width * (double) designHeight / 700.0));

            for (const auto level : levels)
            {
                // Sets the level of every meter in the tree; components of any other type are left
                // alone.
                forEachComponent (ed, [level] (juce::Component& c) {
                    if (auto* meter = dynamic_cast<Meter*> (&c))
                        meter->level = level;
                    else if (auto* compression = dynamic_cast<CompressionMeter*> (&c))
                        compression->wetLevel = compression->gainReductionLevel = level;
                });

                // A snapshot paints the whole editor into an image at this size, so every draw
                // call runs with no window shown.
                ed.createComponentSnapshot (ed.getLocalBounds());
            }
        }

        close();
    }

    // Lines that mention both an assertion and the graphics context source, the file that reports
    // drawing with a negative size.
    const auto drawnWithNegativeSize = log.linesNaming ("juce_GraphicsContext.cpp");
    EXPECT_TRUE (drawnWithNegativeSize.isEmpty())
        << drawnWithNegativeSize.size() << " times, first: " << drawnWithNegativeSize[0];
}
