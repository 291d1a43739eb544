// The menu bar: preset browsing over a folder fixture, Load and Save through a replaced
// file dialog, Randomize and Default, the user guide opener, and what happens when the
// editor goes away while a modal loop runs.

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>

#include "DocumentOpener.h"
#include "MenuBar.h"
#include "TestHelpers.h"
#include "WidgetTestSupport.h"

using namespace testing_helpers;

namespace
{
// Only direct children are searched, and the first child with that name that is also a Button
// wins. A missing or renamed button throws, so the test fails with the name instead of
// dereferencing null.
juce::Button& buttonNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            if (auto* button = dynamic_cast<juce::Button*> (child))
                return *button;

    throw std::runtime_error (("no button " + name).toStdString());
}

// One row of the flattened popup. Equality covers all four fields, so a vector compare catches a
// wrong id, a wrong category or a dropped separator.
struct MenuEntry
{
    juce::String text;
    int id = 0;
    bool isSeparator = false;
    juce::String subMenuOf; // the category holding a preset item

    bool operator== (const MenuEntry& o) const
    {
        return text == o.text && id == o.id && isSeparator == o.isSeparator && subMenuOf == o.subMenuOf;
    }
};

// Lets gtest print each entry when a vector compare fails. A separator shows as an empty text with
// ", sep".
std::ostream& operator<< (std::ostream& os, const MenuEntry& e)
{
    return os << "{" << e.text << ", " << e.id << (e.isSeparator ? ", sep" : "") << ", in " << e.subMenuOf << "}";
}

// The popup flattened: each category as a header entry (id 0), then its items.
std::vector<MenuEntry> flatten (const juce::PopupMenu& menu)
{
    // Only one level of submenu is walked. Items inside a category carry its text in subMenuOf,
    // and a separator becomes an empty entry with id 0.
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        if (item.isSeparator)
        {
            entries.push_back ({ {}, 0, true, {} });
        }
        else if (item.subMenu != nullptr)
        {
            entries.push_back ({ item.text, 0, false, {} });

            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                entries.push_back ({ sub.getItem().text, sub.getItem().itemID, false, item.text });
        }
        else
        {
            entries.push_back ({ item.text, item.itemID, false, {} });
        }
    }

    return entries;
}

// Reads the whole file. It needs more than 8 bytes and the first four equal to the given marker. A
// missing or unreadable file fails loadFileAsData, and false comes back before any byte is
// compared.
bool startsWithMagic (const juce::File& file)
{
    juce::MemoryBlock data;
    return file.loadFileAsData (data) && data.getSize() > 8 && std::memcmp (data.getData(), "VC2!", 4) == 0;
}

// Members are destroyed in reverse order: bar first, then the temp folder, then the processor,
// with the GUI initialiser last. So the bar never outlives the processor it was built from.
class MenuBarTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    VantrelleEchoAudioProcessor processor;
    TempFolder temp;
    // Only a path. Nothing creates it until a test writes a preset, and one test relies on it
    // being absent at the start.
    juce::File root = temp.folder.getChildFile ("Presets Vantrelle Echo");
    std::unique_ptr<MenuBar> bar;

    PresetsHandler& handler() { return processor.presetsHandler; }
    juce::String name() { return handler().getProgramName(); }

    // Every modal hook is replaced by one that throws, so any dialog a test did not expect ends
    // that test with an exception. Tests swap in only the hooks they need. One test calls SetUp
    // again to build a fresh bar on the same processor and folder.
    void SetUp() override
    {
        bar = std::make_unique<MenuBar> (processor, processor.apvts);
        bar->presetRoot = root;
        // The User folder is not created here. Save and Load must make it before opening a dialog
        // there.
        handler().presetFolder = root.getChildFile ("User"); // where the handler starts, below this root

        // Nothing in these tests may reach a real dialog or program.
        bar->showPresetsMenu = [] (const juce::PopupMenu&, juce::Component&) -> int {
            throw std::logic_error ("popup shown");
        };
        bar->chooseFile = [] (MenuBar::FileDialog, const juce::File&) -> juce::File {
            throw std::logic_error ("dialog shown");
        };
        bar->confirmOverwrite = [] (const juce::File&) -> bool { throw std::logic_error ("question asked"); };
        bar->showSaveFailure = [] (const juce::File&, const juce::String&) { throw std::logic_error ("failure shown"); };
        bar->openDocument = [] (const juce::File&) { throw std::logic_error ("document opened"); };
    }

    // A preset file holding the current state under the given name.
    void writePreset (const juce::File& file, const juce::String& presetName)
    {
        // The name is switched only while the state is captured, so the blob carries presetName
        // while the processor keeps its own name. Tests later expect that name to still be
        // "Default program".
        const auto previous = name();
        handler().setProgramName (presetName);
        const auto blob = saveState (processor);
        handler().setProgramName (previous);
        // ASSERT inside a void helper only returns from the helper; the calling test goes on.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
    }

    // Categories B and A with x and y each, a hidden category, a stray file in the root.
    void makeCategories()
    {
        // B is written before A, so the expected popup order (.hidden, A, B) shows the list is
        // sorted by path, not by creation order.
        for (auto category : { "B", "A" })
            for (auto preset : { "x", "y" })
                writePreset (root.getChildFile (category).getChildFile (juce::String (preset) + ".xml"),
                             juce::String (category) + " " + preset);

        // The dot-folder is still listed as a category. The stray file directly in the root and
        // the .txt file in A are left out of both the menu and presetFiles.
        writePreset (root.getChildFile (".hidden").getChildFile ("z.xml"), ".hidden z");
        writePreset (root.getChildFile ("stray.xml"), "stray");
        root.getChildFile ("A").getChildFile ("notes.txt").replaceWithText ("not a preset");
        // Rescans the root so that presetFiles and the popup both reflect the files just written.
        bar->populateMenu();
    }

    // Calls the listener method directly with the real child button, skipping mouse handling
    // entirely.
    void click (const juce::String& buttonName) { bar->buttonClicked (&buttonNamed (*bar, buttonName)); }
};
} // namespace

TEST_F (MenuBarTest, CategoriesListInPathOrderAndAPickLoadsThatFileAndResets)
{
    makeCategories();

    // Preset ids are list index plus one: .hidden/z is 1 and B/y is 5. Randomize and Default use
    // the fixed negative ids -1 and -2 after a separator.
    const std::vector<MenuEntry> expected {
        { ".hidden", 0, false, {} },    { "z", 1, false, ".hidden" }, { "A", 0, false, {} },
        { "x", 2, false, "A" },         { "y", 3, false, "A" },       { "B", 0, false, {} },
        { "x", 4, false, "B" },         { "y", 5, false, "B" },       { {}, 0, true, {} },
        { "Randomize", -1, false, {} }, { "Default", -2, false, {} },
    };
    EXPECT_EQ (flatten (bar->getPresetsMenu()), expected);

    const juce::StringArray expectedFiles { ".hidden/z.xml", "A/x.xml", "A/y.xml", "B/x.xml", "B/y.xml" };
    ASSERT_EQ (handler().presetFiles.size(), expectedFiles.size());
    for (int i = 0; i < expectedFiles.size(); ++i)
        EXPECT_EQ (handler().presetFiles[i], root.getChildFile (expectedFiles[i])) << i;

    // Cleared first so the check below proves the load sets the flag itself.
    processor.resetRequested.store (false);
    // Acts as the user choosing id 5: id 5 minus one gives index 4, B/y.xml, hence currentPreset
    // 4.
    bar->showPresetsMenu = [] (const juce::PopupMenu&, juce::Component& attachedTo) {
        EXPECT_EQ (attachedTo.getName(), "Presets button");
        return 5;
    };
    click ("Presets button");

    EXPECT_EQ (name(), "B y");
    EXPECT_EQ (bar->getNameLabel().getText(), "B y");
    EXPECT_EQ (handler().currentPreset, 4);
    EXPECT_TRUE (processor.resetRequested.load());

    // The label follows the "*" mark of the first change after the load.
    setPlain (processor, "GDT", 1234.0f);
    EXPECT_EQ (bar->getNameLabel().getText(), "B y*");

    // Dismissing the popup, or an id past the list, does nothing.
    for (int id : { 0, 6, -3 })
    {
        bar->handlePresetsMenuResult (id);
        EXPECT_EQ (name(), "B y*") << id;
    }
}

TEST_F (MenuBarTest, WithoutCategoriesThePopupHoldsOnlyTheCommandsAndStepsDoNothing)
{
    // Only a file directly in the root exists, so there are no categories and presetFiles stays
    // empty.
    writePreset (root.getChildFile ("stray.xml"), "stray");
    bar->populateMenu();

    // The framework drops a separator that would open the menu.
    const std::vector<MenuEntry> expected { { "Randomize", -1, false, {} }, { "Default", -2, false, {} } };
    EXPECT_EQ (flatten (bar->getPresetsMenu()), expected);

    // With an empty list both steps do nothing: the index stays 0 and the name stays the fixture's
    // default.
    click ("Previous button");
    click ("Next button");
    EXPECT_EQ (name(), "Default program");
    EXPECT_EQ (handler().currentPreset, 0);
}

TEST_F (MenuBarTest, PreviousAndNextWrapAroundTheList)
{
    makeCategories();
    // Set directly rather than loaded, so the first Previous counts as a step from index 0.
    handler().currentPreset = 0; // .hidden/z

    // Traced on five files: Previous from 0 wraps to 4 (B y), and Next from 4 wraps to 0. Next
    // goes to 1 (A x), Previous to 0, Previous wraps to 4, and Previous goes to 3 (B x).
    const std::vector<std::pair<const char*, juce::String>> steps {
        { "Previous button", "B y" },       { "Next button", ".hidden z" }, { "Next button", "A x" },
        { "Previous button", ".hidden z" }, { "Previous button", "B y" },   { "Previous button", "B x" },
    };

    for (const auto& [button, expectedName] : steps)
    {
        click (button);
        EXPECT_EQ (name(), expectedName) << button;
        // writePreset names each file "category preset", so folder name plus base name must equal
        // the loaded name. This ties currentPreset to the file that was actually read.
        EXPECT_EQ (handler().presetFiles[handler().currentPreset].getParentDirectory().getFileName() + " "
                       + handler().presetFiles[handler().currentPreset].getFileNameWithoutExtension(),
                   expectedName);
    }
}

TEST_F (MenuBarTest, SaveWritesAStateBlobNamedAfterTheFileAndListsIt)
{
    makeCategories();
    const auto folder = root.getChildFile ("A");

    struct Case
    {
        const char* typed;
        const char* written;
        const char* presetName;
    };

    // The typed names show the rules: ".xml" is kept when present in any case. It is appended when
    // absent, even when the name already holds another dot ("v1.2 Space"). The preset name is the
    // base name without extension.
    const Case cases[] {
        { "Warm Tape.xml", "Warm Tape.xml", "Warm Tape" },
        { "Dark Room", "Dark Room.xml", "Dark Room" },
        { "v1.2 Space", "v1.2 Space.xml", "v1.2 Space" },
        { "LOUD.XML", "LOUD.XML", "LOUD" },
    };

    for (const auto& c : cases)
    {
        // Captures the loop's case by reference; each pass reassigns the hook before clicking.
        bar->chooseFile = [&] (MenuBar::FileDialog kind, const juce::File&) {
            EXPECT_EQ (kind, MenuBar::FileDialog::save);
            return folder.getChildFile (c.typed);
        };
        click ("Save button");

        const auto written = folder.getChildFile (c.written);
        EXPECT_TRUE (startsWithMagic (written)) << c.typed;
        EXPECT_EQ (name(), c.presetName);
        EXPECT_EQ (bar->getNameLabel().getText(), c.presetName);
        // A save moves the handler's folder to where the file was written, and the rescan lists
        // the new file.
        EXPECT_EQ (handler().presetFolder, folder);
        EXPECT_TRUE (handler().presetFiles.contains (written)) << c.typed;

        // The file holds the new name: loading it back gives that name.
        handler().setProgramName ("something else");
        EXPECT_TRUE (handler().loadFile (written));
        EXPECT_EQ (name(), c.presetName);
    }

    // No temporary files are left behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
}

TEST_F (MenuBarTest, ANameCompletedWithTheExtensionAsksBeforeReplacingThatFile)
{
    makeCategories();
    const auto existing = root.getChildFile ("A/x.xml");
    const auto before = existing.loadFileAsString();
    // The dialog hands back "A/x" without an extension. The bar completes it to A/x.xml, which
    // exists, so the bar itself asks before replacing.
    bar->chooseFile = [&] (MenuBar::FileDialog, const juce::File&) { return root.getChildFile ("A/x"); };

    juce::File askedAbout;
    bar->confirmOverwrite = [&] (const juce::File& f) {
        askedAbout = f;
        return false;
    };
    click ("Save button");

    EXPECT_EQ (askedAbout, existing);
    EXPECT_EQ (existing.loadFileAsString(), before);
    EXPECT_EQ (name(), "Default program");
    EXPECT_FALSE (root.getChildFile ("A/x").exists());

    bar->confirmOverwrite = [&] (const juce::File&) { return true; };
    // Accepting replaces the file. The name becomes the base name "x", without the category.
    click ("Save button");
    EXPECT_NE (existing.loadFileAsString(), before);
    EXPECT_EQ (name(), "x");
}

TEST_F (MenuBarTest, AFailedWriteKeepsTheOldFileAndTheOldName)
{
    makeCategories();
    const auto existing = root.getChildFile ("A/y.xml");
    juce::MemoryBlock before;
    ASSERT_TRUE (existing.loadFileAsData (before));
    handler().setProgramName ("Before");

    // Every write past 100 bytes fails (root ignores file permissions, not this limit).
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    std::vector<std::pair<juce::File, juce::String>> told;
    bar->showSaveFailure = [&] (const juce::File& target, const juce::String& reason) {
        told.emplace_back (target, reason);
    };

    const bool saved1 = bar->savePresetFile (existing);
    const bool saved2 = bar->savePresetFile (root.getChildFile ("A/New One.xml"));

    // The old limit and handler are restored before any check, so later writes in this test and in
    // other tests are not capped.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved1);
    EXPECT_FALSE (saved2);

    // Each failure is told, with the file and a reason.
    ASSERT_EQ (told.size(), 2u);
    EXPECT_EQ (told[0].first, existing);
    EXPECT_EQ (told[1].first, root.getChildFile ("A/New One.xml"));
    for (const auto& [target, reason] : told)
        EXPECT_TRUE (reason.contains ("Writing the file failed") || reason.contains ("in full")) << reason;
    juce::MemoryBlock after;
    ASSERT_TRUE (existing.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_FALSE (root.getChildFile ("A/New One.xml").exists());
    EXPECT_EQ (name(), "Before");
    // Exactly three entries remain, so neither save left a partial or temporary file beside the
    // presets.
    EXPECT_EQ (root.getChildFile ("A").findChildFiles (juce::File::findFiles, false, "*").size(), 3)
        << "x.xml, y.xml and notes.txt only: no temporary file is left";

    // A folder cannot be replaced by a preset either.
    const auto folderNamedLikeAPreset = root.getChildFile ("A/Folder.xml");
    ASSERT_TRUE (folderNamedLikeAPreset.createDirectory());
    EXPECT_FALSE (bar->savePresetFile (folderNamedLikeAPreset));
    EXPECT_TRUE (folderNamedLikeAPreset.isDirectory());
    EXPECT_EQ (name(), "Before");
    ASSERT_EQ (told.size(), 3u);
    EXPECT_EQ (told[2].second, "A folder of that name is in the way.");
}

// On a new account nothing exists below the documents folder: the first Save makes the
// user's category (and the preset root) and opens there, proposing the preset's name, so
// that accepting it writes a preset the popup lists.
TEST_F (MenuBarTest, TheFirstSaveOpensInANewUserFolderAndProposesThePresetsName)
{
    // The fixture never created the root, so this run starts with no preset folders at all.
    ASSERT_FALSE (root.exists());
    ASSERT_EQ (handler().presetFolder, root.getChildFile ("User"));

    struct Case
    {
        const char* presetName;
        const char* proposed;
    };

    // The cases show how the proposed file name is built. A trailing "*" is dropped, and
    // characters a file name may not hold ("/" and ":") are removed. A name that is empty after
    // that becomes "New preset".
    const Case cases[] {
        { "Warm Tape*", "Warm Tape.xml" }, // the change mark is not part of the name
        { "Warm Tape", "Warm Tape.xml" },  // the same file again: the dialog asks about replacing it
        { "Randomized program*", "Randomized program.xml" },
        { "In/Out: 2*", "InOut 2.xml" }, // only what a file name may hold
        { "*", "New preset.xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetName);
        handler().setProgramName (c.presetName);
        juce::File proposed;
        bar->chooseFile = [&] (MenuBar::FileDialog kind, const juce::File& start) {
            EXPECT_EQ (kind, MenuBar::FileDialog::save);
            // The start file's parent must already exist when the hook runs, so the folder is made
            // before the dialog opens, not after it returns.
            EXPECT_TRUE (start.getParentDirectory().isDirectory()) << "the dialog opens in a folder that exists";
            proposed = start;
            return start; // accepted as proposed
        };
        click ("Save button");

        EXPECT_EQ (proposed, root.getChildFile ("User").getChildFile (c.proposed));
        EXPECT_TRUE (startsWithMagic (proposed));
        EXPECT_TRUE (handler().presetFiles.contains (proposed)) << "listed in the popup";
    }

    // After a save into another category, the next Save proposes the name there, not the
    // category's name.
    makeCategories();
    // After this save the name is "Rhythmic" and the folder is A. The next Save proposes
    // A/Rhythmic.xml rather than a name built from the category.
    bar->chooseFile = [&] (MenuBar::FileDialog, const juce::File&) { return root.getChildFile ("A/Rhythmic.xml"); };
    click ("Save button");
    // A dialog that is cancelled, noting the file it opened at.
    const auto cancelNotingStart = [] (juce::File& start) {
        return [&start] (MenuBar::FileDialog, const juce::File& opened) {
            start = opened;
            return juce::File();
        };
    };
    juce::File proposed;
    bar->chooseFile = cancelNotingStart (proposed);
    click ("Save button");
    EXPECT_EQ (proposed, root.getChildFile ("A/Rhythmic.xml"));

    // Load also opens in the user's folder when the last folder has gone.
    root.getChildFile ("A").deleteRecursively();
    juce::File loadStart;
    bar->chooseFile = cancelNotingStart (loadStart);
    click ("Load button");
    EXPECT_EQ (loadStart, root.getChildFile ("User"));
}

// While one dialog, question or the popup is open, no button of the bar opens another
// (a double-click on Save, or Tab and Return reaching a button behind the dialog).
TEST_F (MenuBarTest, OnlyOneDialogIsOpenAtATime)
{
    makeCategories();
    int dialogs = 0, popups = 0;

    // Runs inside a hook, while the bar reports a modal action. Each nested click must open
    // nothing, or the counters below would grow beyond their expected values.
    auto tryEveryButton = [this] {
        EXPECT_TRUE (bar->isModalActionRunning());
        for (auto* name : { "Save button", "Load button", "Presets button" })
            bar->buttonClicked (&buttonNamed (*bar, name));
    };

    bar->showPresetsMenu = [&] (const juce::PopupMenu&, juce::Component&) {
        ++popups;
        tryEveryButton();
        return 0;
    };
    bar->chooseFile = [&] (MenuBar::FileDialog kind, const juce::File&) {
        ++dialogs;
        tryEveryButton();
        // Save's dialog returns "A/x", which leads to the overwrite question (declined). Load's
        // dialog returns empty, so nothing loads. That gives three dialogs and one popup in total.
        return kind == MenuBar::FileDialog::save ? root.getChildFile ("A/x") : juce::File();
    };
    bar->confirmOverwrite = [&] (const juce::File&) {
        ++dialogs;
        tryEveryButton();
        return false;
    };

    for (auto* name : { "Save button", "Load button", "Presets button" })
    {
        bar->buttonClicked (&buttonNamed (*bar, name));
        // The running flag is cleared once each action ends, so the next top-level click can open
        // its own dialog.
        EXPECT_FALSE (bar->isModalActionRunning()) << name;
    }

    EXPECT_EQ (dialogs, 3) << "Save's dialog and its question, Load's dialog";
    EXPECT_EQ (popups, 1);
}

TEST_F (MenuBarTest, LoadFromAnotherFolderMovesThePresetFolderAndCancelledDialogsStillRescan)
{
    makeCategories();
    TempFolder elsewhere;
    const auto outside = elsewhere.folder.getChildFile ("Outside.xml");
    writePreset (outside, "Outside preset");

    juce::File startedIn;
    bar->chooseFile = [&] (MenuBar::FileDialog kind, const juce::File& start) {
        EXPECT_EQ (kind, MenuBar::FileDialog::load);
        startedIn = start;
        return outside;
    };
    click ("Load button");

    // Even with the root present, the User folder did not exist until the first dialog needed
    // somewhere to open.
    EXPECT_EQ (startedIn, root.getChildFile ("User")) << "the user's folder, made for the first dialog";
    EXPECT_EQ (name(), "Outside preset");
    EXPECT_EQ (handler().presetFolder, elsewhere.folder);
    // A file picked through the dialog is not in the list, so the list position stays where it
    // was.
    EXPECT_EQ (handler().currentPreset, 0) << "a Load through the dialog leaves the list position";

    // A cancelled Load or Save still rescans the root, so a category made after the last scan is
    // picked up. The handler's folder still points outside.
    for (auto kind : { "Load button", "Save button" })
    {
        const auto category = root.getChildFile (juce::String ("New ") + kind);
        writePreset (category.getChildFile ("n.xml"), "n");
        bar->chooseFile = [&] (MenuBar::FileDialog, const juce::File&) { return juce::File(); };
        click (kind);

        EXPECT_EQ (handler().presetFolder, elsewhere.folder) << kind;
        EXPECT_TRUE (handler().presetFiles.contains (category.getChildFile ("n.xml"))) << kind;
    }
    EXPECT_EQ (name(), "Outside preset");
}

TEST_F (MenuBarTest, DeletingTheBarDuringAModalLoopStopsTheAction)
{
    makeCategories();
    const auto target = root.getChildFile ("A/Never.xml");
    const auto folderBefore = handler().presetFolder;
    const auto filesBefore = handler().presetFiles;

    // Each case checks the same thing: no load, no write, no rescan, and the bar's listener was
    // removed when it was destroyed.
    const auto expectNothingHappened = [&] (const char* what, const juce::File& expectedFolder) {
        EXPECT_EQ (name(), "Default program") << what;
        EXPECT_EQ (handler().presetFolder, expectedFolder) << what;
        EXPECT_EQ (handler().presetFiles, filesBefore) << what;
        EXPECT_FALSE (target.exists()) << what;
        EXPECT_EQ (handler().listener, nullptr) << what;
    };

    {
        // The raw pointer lets the test call into the bar after the hook has reset the unique_ptr.
        // Only the bar's own code runs after that point, and it must see it was deleted and stop.
        auto* raw = bar.get();
        raw->showPresetsMenu = [this] (const juce::PopupMenu&, juce::Component&) {
            bar.reset();
            // Id 2 would load A/x.xml if the bar went on after the popup.
            return 2;
        };
        raw->buttonClicked (&buttonNamed (*raw, "Presets button"));
        expectNothingHappened ("popup", folderBefore);
    }

    for (auto button : { "Load button", "Save button" })
    {
        // Rebuilds a bar with throwing hooks on the same processor, then rescans so its menu
        // matches the files.
        SetUp();
        bar->populateMenu();
        auto* raw = bar.get();
        raw->chooseFile = [this, &target] (MenuBar::FileDialog kind, const juce::File&) {
            // A category the rescan would find appears, then the bar goes away.
            root.getChildFile ("C").createDirectory();
            bar.reset();
            return kind == MenuBar::FileDialog::load ? root.getChildFile ("A/x.xml") : target;
        };
        raw->buttonClicked (&buttonNamed (*raw, button));
        expectNothingHappened (button, folderBefore);
    }

    {
        SetUp();
        bar->populateMenu();
        auto* raw = bar.get();
        raw->chooseFile = [this] (MenuBar::FileDialog, const juce::File&) { return root.getChildFile ("A/x"); };
        raw->confirmOverwrite = [this] (const juce::File&) {
            bar.reset();
            return true;
        };
        const auto before = root.getChildFile ("A/x.xml").loadFileAsString();
        raw->buttonClicked (&buttonNamed (*raw, "Save button"));
        // The folder follows the file confirmed in the dialog, before the question.
        expectNothingHappened ("question", root.getChildFile ("A"));
        EXPECT_EQ (root.getChildFile ("A/x.xml").loadFileAsString(), before);
    }
}

TEST_F (MenuBarTest, UndoAndRedoButtonsStepThroughTheParameterHistory)
{
    auto* gdt = processor.apvts.getParameter ("GDT");
    // Starts a transaction so the change below is a single undo step.
    processor.undoManager.beginNewTransaction();
    setPlain (processor, "GDT", 900.0f);
    // The change reaches the undo history only when the state is read; copyState forces that
    // before Undo.
    processor.apvts.copyState(); // flushes the change into the history

    click ("Undo button");
    // The value before the change, 500 here, comes back; Redo then restores 900.
    EXPECT_FLOAT_EQ (gdt->convertFrom0to1 (gdt->getValue()), 500.0f);
    click ("Redo button");
    EXPECT_FLOAT_EQ (gdt->convertFrom0to1 (gdt->getValue()), 900.0f);
}

//==============================================================================
namespace
{
std::map<juce::String, float> allValues (VantrelleEchoAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// Settings away from their defaults, so "left alone" and "back to default" both show.
void moveEverythingOffDefault (VantrelleEchoAudioProcessor& p)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
}
} // namespace

TEST_F (MenuBarTest, RandomizeKeepsItsInvariantsOverManyRuns)
{
    // These parameters must be bit-identical before and after every Randomize run.
    const juce::StringArray untouched { "OPMODE", "BYPASS", "IG",    "OG",    "GDL",   "SYNCACTIVE",
                                        "GLIDE",  "DUCKT",  "DUCKD", "DUCKA", "DUCKR", "EXTSC" };
    const juce::StringArray heads { "EAH1", "EAH2", "EAH3", "EAH4", "FBAH1", "FBAH2", "FBAH3", "FBAH4" };
    const auto plain = [this] (const char* id) { return plainValue (processor, id); };

    // Both lock states run 200 times each. The ASSERTs stop at the first broken rule; the
    // statistical checks only run after the loop.
    for (const bool locked : { true, false })
    {
        processor.isDelayTimeLocked.store (locked);
        int headsOn = 0, headDraws = 0, gdtChanged = 0, driveAtDefault = 0;
        constexpr int runs = 200;

        for (int run = 0; run < runs; ++run)
        {
            moveEverythingOffDefault (processor);
            const auto before = allValues (processor);
            bar->handlePresetsMenuResult (MenuBar::randomizeItemId);
            const auto after = allValues (processor);

            for (const auto& id : untouched)
                ASSERT_EQ (after.at (id), before.at (id)) << id;

            // Plain-unit rules on every run: SAFE is forced to 1, GFBL stays in 30..100, and GWL
            // stays in -12..0.
            ASSERT_EQ (plain ("SAFE"), 1.0f);
            ASSERT_GE (plain ("GFBL"), 30.0f);
            ASSERT_LE (plain ("GFBL"), 100.0f);
            ASSERT_GE (plain ("GWL"), -12.0f);
            ASSERT_LE (plain ("GWL"), 0.0f);

            for (const auto& id : heads)
            {
                // Head switches are drawn as on or off, never between. The share switched on is
                // counted over 8 heads times 200 runs, 1600 draws.
                ASSERT_TRUE (after.at (id) == 0.0f || after.at (id) == 1.0f) << id;
                headsOn += after.at (id) == 1.0f ? 1 : 0;
                ++headDraws;
            }

            // With the delay time locked, both the time and the sync division keep their values.
            if (locked)
            {
                ASSERT_EQ (after.at ("GDT"), before.at ("GDT"));
                ASSERT_EQ (after.at ("SYNCDIV"), before.at ("SYNCDIV"));
            }

            gdtChanged += after.at ("GDT") != before.at ("GDT") ? 1 : 0;
            driveAtDefault += after.at ("DRIVE") == processor.apvts.getParameter ("DRIVE")->getDefaultValue() ? 1 : 0;
        }

        const auto onShare = (double) headsOn / headDraws;
        // The on share must fall between 0.78 and 0.92 of the 1600 draws.
        EXPECT_GT (onShare, 0.78) << "locked " << locked;
        EXPECT_LT (onShare, 0.92) << "locked " << locked;
        // Other settings keep their default about a third of the time.
        EXPECT_GT (driveAtDefault, runs / 5);
        EXPECT_LT (driveAtDefault, runs / 2);
        if (! locked)
        {
            // Unlocked, the delay time must change in more than 100 of the 200 runs.
            EXPECT_GT (gdtChanged, runs / 2);
        }
    }

    EXPECT_EQ (name(), "Randomized program");
    EXPECT_EQ (bar->getNameLabel().getText(), "Randomized program");
    EXPECT_EQ (handler().getProgramDescription(),
               "Current settings have been randomly generated. Click here to enter a description.");
}

TEST_F (MenuBarTest, DefaultResetsEverythingButALockedDelayTime)
{
    for (const bool locked : { true, false })
    {
        processor.isDelayTimeLocked.store (locked);
        moveEverythingOffDefault (processor);
        const auto before = allValues (processor);
        processor.resetRequested.store (false);

        // Default runs through the same result handler as a picked preset, using its fixed id.
        bar->handlePresetsMenuResult (MenuBar::defaultItemId);

        for (auto* param : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto id = ranged->getParameterID();
            // Every parameter returns to its default, except GDT while the lock is on, which keeps
            // its moved value.
            const auto expected = locked && id == "GDT" ? before.at (id) : ranged->getDefaultValue();
            EXPECT_EQ (ranged->getValue(), expected) << id << " locked " << locked;
        }

        EXPECT_EQ (name(), "Default program");
        EXPECT_EQ (handler().getProgramDescription(), "");
        EXPECT_TRUE (processor.resetRequested.load());
    }
}

TEST_F (MenuBarTest, OneUndoStepRevertsRandomizeOrDefault)
{
    for (const int command : { MenuBar::randomizeItemId, MenuBar::defaultItemId })
    {
        moveEverythingOffDefault (processor);
        // A new transaction plus a flushed state puts the moves above into an earlier undo step,
        // so one Undo reverts only the command.
        processor.undoManager.beginNewTransaction();
        processor.apvts.copyState();
        const auto before = allValues (processor);

        bar->handlePresetsMenuResult (command);
        ASSERT_NE (allValues (processor), before) << command;

        click ("Undo button");
        // A single Undo restores every value the command changed; Redo only has to differ from the
        // earlier state.
        EXPECT_EQ (allValues (processor), before) << command;
        click ("Redo button");
        EXPECT_NE (allValues (processor), before) << command;
    }
}

// Undo and Redo of Randomize and Default bring back the preset name and description with
// the values, also for a name marked as changed.
TEST_F (MenuBarTest, UndoAndRedoOfRandomizeAndDefaultRestoreTheNameAndDescription)
{
    struct Named
    {
        juce::String name, description;
        bool operator== (const Named& o) const { return name == o.name && description == o.description; }
    };
    const auto current = [this] { return Named { name(), handler().getProgramDescription() }; };

    // The loaded name keeps its change mark, and Undo must bring it back with the "*".
    handler().setProgramName ("Warm Tape*");
    handler().setProgramDescription ("A warm tape with a long tail.");
    handler().updateNameInEditor();
    processor.apvts.copyState();
    // Cleared after flushing, so the named state above is the oldest point Undo can reach.
    processor.undoManager.clearUndoHistory();
    const auto loaded = current();

    bar->handlePresetsMenuResult (MenuBar::randomizeItemId);
    const auto randomized = current();
    ASSERT_EQ (randomized.name, "Randomized program");
    bar->handlePresetsMenuResult (MenuBar::defaultItemId);
    const auto defaults = current();
    ASSERT_EQ (defaults.name, "Default program");

    // Traced: two Undos go back through Randomize to the loaded name, two Redos forward to
    // Default, then two Undos back again. Name, description and label must match at every step.
    const std::vector<std::pair<const char*, Named>> steps {
        { "Undo button", randomized }, { "Undo button", loaded },     { "Redo button", randomized },
        { "Redo button", defaults },   { "Undo button", randomized }, { "Undo button", loaded },
    };

    for (const auto& [button, expected] : steps)
    {
        click (button);
        EXPECT_EQ (name(), expected.name) << button;
        EXPECT_EQ (handler().getProgramDescription(), expected.description) << button;
        EXPECT_EQ (bar->getNameLabel().getText(), expected.name) << button;
    }
}

// Until a preset of the list has been loaded in this session, Next loads the first and
// Previous the last, whatever state the session started with; from then on they step
// from the preset loaded.
TEST_F (MenuBarTest, TheFirstStepOfASessionStartsAtAnEndOfTheList)
{
    makeCategories(); // .hidden/z, A/x, A/y, B/x, B/y

    struct Case
    {
        const char* start; // a fresh session, or one that restored a state named "A y"
        std::vector<std::pair<const char*, juce::String>> steps;
    };

    const Case cases[] {
        { "fresh", { { "Next button", ".hidden z" }, { "Next button", "A x" }, { "Previous button", ".hidden z" } } },
        { "fresh", { { "Previous button", "B y" }, { "Previous button", "B x" }, { "Next button", "B y" } } },
        { "restored", { { "Next button", ".hidden z" }, { "Next button", "A x" } } },
        { "restored", { { "Previous button", "B y" } } },
        { "picked from the popup", { { "Next button", "B x" }, { "Previous button", "A y" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        // Each case gets a fresh processor and bar over the same preset root. The bar is declared
        // second, so it is destroyed first.
        VantrelleEchoAudioProcessor session;
        MenuBar sessionBar (session, session.apvts);
        sessionBar.presetRoot = root;
        sessionBar.populateMenu();

        if (juce::String (c.start) == "restored")
        {
            juce::MemoryBlock blob;
            ASSERT_TRUE (root.getChildFile ("A/y.xml").loadFileAsData (blob));
            // Restoring a state sets the name "A y" but not the list position, so the first Next
            // still loads the first file.
            session.setStateInformation (blob.getData(), (int) blob.getSize());
            ASSERT_EQ (session.presetsHandler.getProgramName(), "A y");
        }
        else if (juce::String (c.start) == "picked from the popup")
        {
            // Id 3 is index 2, A/y. From then on Next goes to index 3 (B x) and Previous back to
            // index 2.
            sessionBar.handlePresetsMenuResult (3); // A/y
        }

        for (const auto& [button, expectedName] : c.steps)
        {
            sessionBar.buttonClicked (&buttonNamed (sessionBar, button));
            EXPECT_EQ (session.presetsHandler.getProgramName(), expectedName) << button;
        }
    }
}

//==============================================================================
TEST_F (MenuBarTest, HelpHandsTheUserGuideToTheOpener)
{
    // The bar starts with the user manual path, so Help works without any setup.
    EXPECT_EQ (bar->userGuide, FS::userManual);

    juce::Array<juce::File> opened;
    bar->openDocument = [&] (const juce::File& f) { opened.add (f); };
    click ("Help button");
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], FS::userManual);
}

TEST (DocumentOpenerTest, OnlyARegularFileIsOpenedAndItsPathIsOneArgumentWithoutAShell)
{
    TempFolder temp;
    // The folder name holds shell metacharacters and quotes. If any shell interpreted the path, a
    // marker file would be created in the temp folder.
    const auto folder = temp.folder.getChildFile ("Docs $(touch pwned) `id` \"quoted\" 'single' ; | & name");
    ASSERT_TRUE (folder.createDirectory());

    const auto guide = folder.getChildFile ("Vantrelle Echo User Manual.pdf");
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4"));
    const auto executable = folder.getChildFile ("run me $(touch pwned2).pdf");
    // An executable script with a .pdf name. Running it would leave a ".ran" file beside it.
    ASSERT_TRUE (executable.replaceWithText ("#!/bin/sh\ntouch \"$0.ran\"\n"));
    ASSERT_TRUE (executable.setExecutePermission (true));

    struct Case
    {
        juce::File document;
        bool opened;
    };
    // Only regular files are opened. A directory, a missing file and /dev/null, a device, are
    // refused without starting anything.
    const Case cases[] {
        { guide, true },
        { executable, true }, // handed to the opener like any document, never run
        { folder, false },
        { folder.getChildFile ("missing.pdf"), false },
        { juce::File ("/dev/null"), false },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::StringArray> started;
        // The launcher is replaced by one that records its argument list and reports success, so
        // no program really starts.
        const bool result = DocumentOpener::open (c.document, [&] (const juce::StringArray& args) {
            started.add (args);
            return true;
        });

        EXPECT_EQ (result, c.opened) << c.document.getFullPathName();

        if (c.opened)
        {
            ASSERT_EQ (started.size(), 1);
            // Exactly two arguments: xdg-open, then the full path as one untouched argument.
            EXPECT_EQ (started[0], juce::StringArray ("xdg-open", c.document.getFullPathName()));
        }
        else
        {
            EXPECT_TRUE (started.isEmpty()) << c.document.getFullPathName();
        }
    }

    // Neither the substitution in the folder name nor the script ran at any point.
    EXPECT_FALSE (temp.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (executable.getSiblingFile (executable.getFileName() + ".ran").exists());
}

TEST (DocumentOpenerTest, AStartedChildIsReapedOnceItEnds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // "true" exits at once, so the started child ends almost immediately.
    ASSERT_TRUE (DocumentOpener::startAndReap ({ "true" }));

    // The running count falls back to zero only while the message loop is pumped, which needs the
    // GUI initialiser above.
    EXPECT_TRUE (message_pump::pumpUntil ([] { return DocumentOpener::numChildrenRunning() == 0; }));
}

//==============================================================================
TEST_F (MenuBarTest, OnlyAPressedButtonLightsUpOverTheArtwork)
{
    // A fixed size, so the sampled pixel always falls in the same place in the Load button's area.
    bar->setBounds (0, 0, 700, 30);
    auto& load = buttonNamed (*bar, "Load button");
    const auto brightness = [&] {
        const auto image = WidgetTest::render (*bar);
        // Renders the whole bar afresh on each call, so every state change is drawn before the
        // sample is read.
        return image.getPixelAt (550, 4).getBrightness(); // a dark part of the Load area
    };

    const auto idle = brightness();
    load.setState (juce::Button::buttonOver);
    // Hovering must leave that pixel exactly as dark as idle; only a pressed button brightens it
    // by more than 0.1.
    EXPECT_EQ (brightness(), idle);
    load.setState (juce::Button::buttonDown);
    EXPECT_GT (brightness(), idle + 0.1f);
}
