#include "MenuBar.h"

#include <BinaryData.h>

#include "Buttons.h"
#include "DocumentOpener.h"
#include "ParameterAttachments.h"
#include "Parameters.h"

const char* MenuBar::menuBar_undoRedo_svg = BinaryData::MenuBar_UndoRedo_svg;
const char* MenuBar::menuBar_presets_svg = BinaryData::MenuBar_Presets_svg;
const char* MenuBar::menuBar_box_svg = BinaryData::MenuBar_Box_svg;

namespace
{
const juce::Colour pressedOverlay { 0x3fffffff };

// Settings left alone by Randomize: routing, levels, timing feel and the sidechain.
const juce::StringArray idsRandomizeKeeps { "OPMODE", "BYPASS", "IG",    "OG",    "GDL",   "SYNCACTIVE",
                                            "GLIDE",  "DUCKT",  "DUCKD", "DUCKA", "DUCKR", "EXTSC" };
const juce::StringArray headSwitchIds { "EAH1", "EAH2", "EAH3", "EAH4", "FBAH1", "FBAH2", "FBAH3", "FBAH4" };

// The menu text of a preset file: its name without the ".xml" (empty for a name of four
// characters or fewer).
juce::String menuTextFor (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.length() > 4 ? name.dropLastCharacters (4) : juce::String();
}

void setWithGesture (juce::RangedAudioParameter& param, float normalised)
{
    EditorAttachments::setAsGesture (param, normalised);
}

// The preset name and description as one part of an undo step that also changes values.
// Values changed on the message thread mark the name with "*" as they are set, so the
// name must be set after them either way: the step's first action puts the old name back
// when it is undone (last), its last action the new name when it is redone (last).
class PresetNameChange : public juce::UndoableAction
{
public:
    enum class AppliesOn
    {
        undo,
        redo
    };

    PresetNameChange (PresetsHandler& h, AppliesOn when, juce::String presetName, juce::String presetDescription)
        : handler (h), appliesOn (when), name (std::move (presetName)), description (std::move (presetDescription))
    {}

    // The name as it is now, put back when the step is undone.
    static PresetNameChange* restoringCurrent (PresetsHandler& h)
    {
        return new PresetNameChange (h, AppliesOn::undo, h.getProgramName(), h.getProgramDescription());
    }

    bool perform() override
    {
        if (appliesOn == AppliesOn::redo)
            apply();

        return true;
    }

    bool undo() override
    {
        if (appliesOn == AppliesOn::undo)
            apply();

        return true;
    }

private:
    void apply()
    {
        handler.setProgramName (name);
        handler.setProgramDescription (description);
        handler.updateNameInEditor();
    }

    PresetsHandler& handler;
    const AppliesOn appliesOn;
    const juce::String name, description;
};

// The reason a stream failed, as the system gave it, or a general one.
juce::String reasonOf (const juce::Result& status, const juce::String& otherwise)
{
    return status.failed() && status.getErrorMessage().isNotEmpty() ? status.getErrorMessage() : otherwise;
}

// Writes data to a hidden temporary file beside the target and, only once it is
// complete, moves it over the target. On any failure the target is left as it was and
// the result says why.
juce::Result writeReplacing (const juce::File& target, const juce::MemoryBlock& data)
{
    if (target.isDirectory())
        return juce::Result::fail ("A folder of that name is in the way.");

    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("The folder does not exist.");

    // Not an ".xml" name, so a leftover is never listed as a preset.
    juce::TemporaryFile temp (target, target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(),
                                                                                           ".part", false));
    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return juce::Result::fail ("The folder cannot be written to (" + reasonOf (out.getStatus(), "no permission")
                                       + ").");

        const bool written = out.write (data.getData(), data.getSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return juce::Result::fail ("Writing the file failed (" + reasonOf (out.getStatus(), "the disk may be full")
                                       + ").");
    }

    if (temp.getFile().getSize() != (juce::int64) data.getSize())
        return juce::Result::fail ("The file could not be written in full (the disk may be full).");

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The old file could not be replaced.");

    return juce::Result::ok();
}

// Shows the chooser and waits for the answer, as the framework's modal browse calls do,
// except when the application is asked to quit meanwhile: the wait then ends at once and
// the dialog is dropped unanswered. Dropping the chooser ends the desktop's dialog program
// (zenity) or takes down the framework's own dialog; the framework's modal call would
// instead wait for the program's answer, so a quit hung until someone answered it.
// Returns the chosen file, or an empty one if cancelled or dropped.
juce::File runFileChooser (juce::FileChooser& chooser, int flags)
{
    // The keyboard focus goes back where it was, as after the modal calls.
    const juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());

    bool answered = false;
    chooser.launchAsync (flags, [&answered] (const juce::FileChooser&) { answered = true; });

    // False once the quit message has arrived: the application's loop is over.
    while (! answered && juce::MessageManager::getInstance()->runDispatchLoopUntil (20))
    {}

    if (focused != nullptr && focused->isShowing() && ! focused->isCurrentlyBlockedByAnotherModalComponent())
        focused->grabKeyboardFocus();

    return answered ? chooser.getResult() : juce::File();
}

// The preset name a Save proposes: the current one without its change mark, made fit
// for a file name.
juce::String proposedFileNameFor (juce::String presetName)
{
    presetName = presetName.trim();

    while (presetName.endsWithChar ('*'))
        presetName = presetName.dropLastCharacters (1).trimEnd();

    presetName = juce::File::createLegalFileName (presetName).trim();
    return presetName.isEmpty() ? juce::String ("New preset") : presetName;
}
} // namespace

//==============================================================================
MenuLookAndFeel::MenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, pressedOverlay);
}

void MenuLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour, bool, bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsDown ? pressedOverlay : backgroundColour);
    g.fillRect (button.getLocalBounds());
}

//==============================================================================
MenuBar::MenuBar (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : processor (p), valueTreeState (vts)
{
    setName ("Menu bar");

    const auto makeButton = [this] (const juce::String& buttonName) {
        auto b = std::make_unique<juce::TextButton> (buttonName);
        b->setButtonText ({});
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00a45c94));
        b->addListener (this);
        addAndMakeVisible (*b);
        return b;
    };

    undoButton = makeButton ("Undo button");
    redoButton = makeButton ("Redo button");

    nameLabel = std::make_unique<juce::Label> ("Name label", juce::translate ("Default program"));
    nameLabel->setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setEditable (false, false, false);
    nameLabel->setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    nameLabel->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*nameLabel);

    previousButton = makeButton ("Previous button");
    nextButton = makeButton ("Next button");
    loadButton = makeButton ("Load button");
    saveButton = makeButton ("Save button");
    helpButton = makeButton ("Help button");
    presetsButton = makeButton ("Presets button");

    undoRedoDrawable = drawableFromSvg (menuBar_undoRedo_svg, BinaryData::MenuBar_UndoRedo_svgSize);
    presetsDrawable = drawableFromSvg (menuBar_presets_svg, BinaryData::MenuBar_Presets_svgSize);
    boxDrawable = drawableFromSvg (menuBar_box_svg, BinaryData::MenuBar_Box_svgSize);

    undoButton->setTooltip ("Undo last action");
    redoButton->setTooltip ("Redo last undone action");
    loadButton->setTooltip ("Load preset from XML file");
    saveButton->setTooltip ("Save preset to XML file (the file name will be used as preset name)");
    helpButton->setTooltip ("Open user guide (if present in the user documents folder)");
    presetsButton->setTooltip ("Show presets list (if present in the user documents folder)");

    showPresetsMenu = [] (const juce::PopupMenu& menu, juce::Component& attachedTo) {
        juce::PopupMenu shown (menu);
        return shown.showMenu (juce::PopupMenu::Options().withTargetComponent (&attachedTo));
    };

    chooseFile = [] (FileDialog kind, const juce::File& start) {
        const bool loading = kind == FileDialog::load;
        juce::FileChooser chooser (loading ? "Select preset to load..." : "Select save position...", start, "*.xml",
                                   true);

        return runFileChooser (chooser,
                               loading ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                       : juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                             | juce::FileBrowserComponent::warnAboutOverwriting);
    };

    confirmOverwrite = [] (const juce::File& existing) {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace preset?",
                                                   "A preset file named \"" + existing.getFileName()
                                                       + "\" already exists. Do you want to replace it?",
                                                   "Replace", "Cancel", nullptr, nullptr);
    };

    showSaveFailure = [] (const juce::File& target, const juce::String& reason) {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Preset not saved",
                                           "The preset could not be saved as \"" + target.getFileName() + "\" in "
                                               + target.getParentDirectory().getFullPathName() + ".\n\n" + reason,
                                           "OK", nullptr);
    };

    openDocument = [] (const juce::File& document) { DocumentOpener::open (document); };

    processor.presetsHandler.listener = this;
    processor.presetsHandler.updateNameInEditor();

    populateMenu();

    setLookAndFeel (&menuLookAndFeel);
    presetsMenu.setLookAndFeel (&menuLookAndFeel);

    undoButton->setBounds (0, 1, 60, 28);
    redoButton->setBounds (60, 1, 60, 28);
    nameLabel->setBounds (118, 0, 266, 30);
    presetsButton->setBounds (379, 1, 80, 28);
    previousButton->setBounds (459, 1, 40, 28);
    nextButton->setBounds (499, 1, 40, 28);
    loadButton->setBounds (539, 1, 60, 28);
    saveButton->setBounds (599, 1, 60, 28);
    helpButton->setBounds (660, 1, 40, 28);
    setSize (700, 30);
}

MenuBar::~MenuBar()
{
    if (processor.presetsHandler.listener == this)
        processor.presetsHandler.listener = nullptr;

    setLookAndFeel (nullptr);
    presetsMenu.setLookAndFeel (nullptr);
}

void MenuBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    const auto fitted = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (undoRedoDrawable != nullptr)
        undoRedoDrawable->drawWithin (g, { -1.0f, -1.0f, 122.0f, 32.0f }, fitted, 1.0f);

    if (presetsDrawable != nullptr)
        presetsDrawable->drawWithin (g, { 378.0f, -1.0f, 322.0f, 32.0f }, fitted, 1.0f);

    if (boxDrawable != nullptr)
        boxDrawable->drawWithin (g, { 0.0f, 0.0f, 700.0f, 30.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void MenuBar::resized()
{
    // The children are placed once, in the constructor.
}

void MenuBar::presetNameChanged (const juce::String& newName) { nameLabel->setText (newName, juce::sendNotification); }

//==============================================================================
void MenuBar::populateMenu()
{
    auto& files = processor.presetsHandler.presetFiles;
    files.clearQuick();
    presetsMenu.clear();

    auto folders = presetRoot.findChildFiles (juce::File::findDirectories, false, "*");
    folders.sort();

    for (const auto& folder : folders)
    {
        auto presets = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
        presets.sort();

        const int base = files.size();
        files.addArray (presets);

        juce::PopupMenu category;

        for (int k = 0; k < presets.size(); ++k)
            category.addItem (base + k + 1, menuTextFor (presets.getReference (k)));

        presetsMenu.addSubMenu (folder.getFileName(), category);
    }

    presetsMenu.addSeparator();
    presetsMenu.addItem (randomizeItemId, "Randomize");
    presetsMenu.addItem (defaultItemId, "Default");
}

void MenuBar::buttonClicked (juce::Button* button)
{
    if (button == undoButton.get() || button == redoButton.get())
    {
        if (button == undoButton.get())
            EditorAttachments::undo (valueTreeState);
        else
            EditorAttachments::redo (valueTreeState);
    }
    else if (button == previousButton.get())
    {
        stepPreset (-1);
    }
    else if (button == nextButton.get())
    {
        stepPreset (1);
    }
    else if (button == presetsButton.get())
    {
        showPresets();
    }
    else if (button == loadButton.get())
    {
        loadWithDialog();
    }
    else if (button == saveButton.get())
    {
        saveWithDialog();
    }
    else if (button == helpButton.get())
    {
        if (auto open = openDocument)
            open (userGuide);
    }
}

void MenuBar::stepPreset (int delta)
{
    auto& handler = processor.presetsHandler;
    const int n = handler.presetFiles.size();

    if (n == 0)
        return;

    // Until a preset of the list has been loaded in this session the position means
    // nothing (a restored state may be any preset): Next starts at the first, Previous
    // at the last.
    if (handler.hasListPosition)
        handler.currentPreset = ((handler.currentPreset + delta) % n + n) % n;
    else
        handler.currentPreset = delta > 0 ? 0 : n - 1;

    handler.hasListPosition = true;
    handler.loadPreset (handler.currentPreset);
}

//==============================================================================
// Modal actions. Each copies the function it calls (the bar, and the function with it,
// may be deleted while the modal loop runs) and does nothing more once the bar is gone.

bool MenuBar::beginModalAction()
{
    if (modalActionRunning)
        return false;

    modalActionRunning = true;
    return true;
}

void MenuBar::showPresets()
{
    if (! beginModalAction())
        return;

    juce::Component::SafePointer<MenuBar> alive (this);
    auto show = showPresetsMenu;
    const int result = show != nullptr ? show (presetsMenu, *presetsButton) : 0;

    if (alive == nullptr)
        return;

    modalActionRunning = false;
    handlePresetsMenuResult (result);
}

juce::File MenuBar::dialogFolder()
{
    auto& folder = processor.presetsHandler.presetFolder;

    // The first dialog on a new account, or after the folder was removed: the user's own
    // category, made with its parents, so that what is saved is listed.
    if (! folder.isDirectory())
    {
        const auto userFolder = presetRoot.getChildFile (FS::userPresets);

        if (userFolder.createDirectory().wasOk() && userFolder.isDirectory())
            folder = userFolder;
    }

    return folder;
}

void MenuBar::handlePresetsMenuResult (int itemId)
{
    if (itemId >= 1)
    {
        processor.presetsHandler.loadPreset (itemId - 1);
        processor.resetState();
    }
    else if (itemId == randomizeItemId)
    {
        randomize();
    }
    else if (itemId == defaultItemId)
    {
        loadDefaults();
    }
}

void MenuBar::loadWithDialog()
{
    if (! beginModalAction())
        return;

    juce::Component::SafePointer<MenuBar> alive (this);
    auto choose = chooseFile;
    const auto start = dialogFolder();
    const auto chosen = choose != nullptr ? choose (FileDialog::load, start) : juce::File();

    if (alive == nullptr)
        return;

    modalActionRunning = false;

    if (chosen != juce::File())
        loadPresetFile (chosen);

    populateMenu();
}

void MenuBar::saveWithDialog()
{
    if (! beginModalAction())
        return;

    juce::Component::SafePointer<MenuBar> alive (this);
    auto choose = chooseFile;
    const auto proposed =
        dialogFolder().getChildFile (proposedFileNameFor (processor.presetsHandler.getProgramName()) + ".xml");
    const auto chosen = choose != nullptr ? choose (FileDialog::save, proposed) : juce::File();

    if (alive == nullptr)
        return;

    // The question about replacing a file and the failure alert are part of this action.
    if (chosen != juce::File())
        savePresetFile (chosen);

    if (alive == nullptr)
        return;

    modalActionRunning = false;
    populateMenu();
}

bool MenuBar::loadPresetFile (const juce::File& file)
{
    const bool loaded = processor.presetsHandler.loadFile (file);
    processor.presetsHandler.presetFolder = file.getParentDirectory();
    return loaded;
}

bool MenuBar::savePresetFile (const juce::File& chosenFile)
{
    auto& handler = processor.presetsHandler;
    handler.presetFolder = chosenFile.getParentDirectory();

    // Only ".xml" files are listed, so a name typed without the extension gets it. The
    // dialog asked about replacing the name it saw; a file of the completed name is asked
    // about here.
    auto target = chosenFile;

    if (! target.getFileName().endsWithIgnoreCase (".xml"))
    {
        target = chosenFile.getSiblingFile (chosenFile.getFileName() + ".xml");

        if (target.exists())
        {
            juce::Component::SafePointer<MenuBar> alive (this);
            auto confirm = confirmOverwrite;
            const bool replace = confirm != nullptr && confirm (target);

            if (alive == nullptr || ! replace)
                return false;
        }
    }

    // The blob carries the new name; it becomes the preset's name only once the file is
    // written in full.
    const auto previousName = handler.getProgramName();
    handler.setProgramName (target.getFileNameWithoutExtension());

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (const auto written = writeReplacing (target, state); written.failed())
    {
        handler.setProgramName (previousName);

        // The musician must not believe it saved.
        if (auto tell = showSaveFailure)
            tell (target, written.getErrorMessage());

        return false;
    }

    handler.updateNameInEditor();
    return true;
}

//==============================================================================
void MenuBar::setNameAndDescription (const juce::String& name, const juce::String& description)
{
    auto& handler = processor.presetsHandler;
    handler.setProgramName (name);
    handler.updateNameInEditor();
    handler.setProgramDescription (description);
    handler.updateNameInEditor();
}

void MenuBar::randomize()
{
    // The copy flushes every pending parameter value into the tree, so earlier changes
    // stay in their own undo step and this one holds only what follows.
    const auto xml = valueTreeState.copyState().createXml();
    auto* undoManager = valueTreeState.undoManager;
    EditorAttachments::startUndoStep (valueTreeState, "Randomize");

    if (undoManager != nullptr)
        undoManager->perform (PresetNameChange::restoringCurrent (processor.presetsHandler));

    if (xml != nullptr)
    {
        const bool delayTimeLocked = processor.isDelayTimeLocked.load();
        auto& shared = juce::Random::getSystemRandom();

        for (auto* element : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = element->getStringAttribute ("id");
            auto* param = valueTreeState.getParameter (id);

            if (param == nullptr || idsRandomizeKeeps.contains (id))
                continue;

            if (id == Parameters::nameSafeMode)
                param->setValueNotifyingHost (1.0f);
            else if (delayTimeLocked && (id == Parameters::nameGlobal_DelayTime || id == Parameters::nameSyncDivision))
                continue;
            else if (id == Parameters::nameGlobal_FeedbackLevel)
                param->setValueNotifyingHost (param->convertTo0to1 (30.0f + 70.0f * shared.nextFloat()));
            else if (id == Parameters::nameGlobal_WetLevel)
                param->setValueNotifyingHost (param->convertTo0to1 (12.0f * shared.nextFloat() - 12.0f));
            else if (headSwitchIds.contains (id))
                setWithGesture (*param, shared.nextFloat() < 0.85f ? 1.0f : 0.0f);
            else
                setWithGesture (*param, processor.random.nextFloat() < 0.65f ? processor.random.nextFloat()
                                                                             : param->getDefaultValue());
        }
    }

    setNameAndDescription ("Randomized program",
                           "Current settings have been randomly generated. Click here to enter a description.");
    processor.resetState();

    // Flush the new values now, so they all land in this undo step, before the name.
    valueTreeState.copyState();
    recordNameInUndoStep();
}

void MenuBar::recordNameInUndoStep()
{
    auto& handler = processor.presetsHandler;

    if (auto* undoManager = valueTreeState.undoManager)
        undoManager->perform (new PresetNameChange (handler, PresetNameChange::AppliesOn::redo,
                                                    handler.getProgramName(), handler.getProgramDescription()));
}

void MenuBar::loadDefaults()
{
    const auto xml = valueTreeState.copyState().createXml();
    auto* undoManager = valueTreeState.undoManager;
    EditorAttachments::startUndoStep (valueTreeState, "Default");

    if (undoManager != nullptr)
        undoManager->perform (PresetNameChange::restoringCurrent (processor.presetsHandler));

    if (xml != nullptr)
    {
        const bool delayTimeLocked = processor.isDelayTimeLocked.load();

        for (auto* element : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = element->getStringAttribute ("id");
            auto* param = valueTreeState.getParameter (id);

            if (param == nullptr || (delayTimeLocked && id == Parameters::nameGlobal_DelayTime))
                continue;

            setWithGesture (*param, param->getDefaultValue());
        }
    }

    setNameAndDescription ("Default program", {});
    processor.resetState();
    valueTreeState.copyState();
    recordNameInUndoStep();
}
