#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "PluginProcessor.h"

// Look of the menu bar and of its presets popup: black popup, a light overlay on a
// pressed button (hovering alone changes nothing).
class MenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MenuLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The strip at the top of the editor: undo and redo, the preset name, the presets popup
// (categories, Randomize, Default), previous and next preset, Load, Save and the user
// guide. The buttons are invisible hit areas over the bar's own artwork. The bar is the
// preset handler's listener while it exists.
//
// The popup and the file dialogs run modal loops, during which a host may delete the
// editor; every action checks that the bar still exists when the loop returns. The popup,
// the dialogs and the document opener are reached through replaceable functions, so tests
// drive every action without a modal loop or a started program.
class MenuBar : public juce::Component, public PresetHandlerListener, public juce::Button::Listener
{
public:
    MenuBar (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~MenuBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void presetNameChanged (const juce::String& newName) override;

    // Rebuilds the preset handler's file list and the popup from the category folders of
    // presetRoot.
    void populateMenu();

    // Acts on an item id of the presets popup: a preset (1..N), Randomize (-1), Default
    // (-2); anything else does nothing.
    void handlePresetsMenuResult (int itemId);

    // Randomizes the settings (the delay time stays while it is locked), or returns them
    // to their defaults; either is one undo step.
    void randomize();
    void loadDefaults();

    // Loads a preset file (Load), or saves the current state as one (Save). Return whether
    // a file was loaded or written.
    bool loadPresetFile (const juce::File& file);
    bool savePresetFile (const juce::File& chosenFile);

    static constexpr int randomizeItemId = -1;
    static constexpr int defaultItemId = -2;

    static const char* menuBar_undoRedo_svg;
    static const char* menuBar_presets_svg;
    static const char* menuBar_box_svg;

    // Replaceable parts. Each default shows the real dialog or starts the real program.
    enum class FileDialog
    {
        load,
        save
    };

    // Shows the popup attached to a component; returns the chosen item id, 0 if dismissed.
    std::function<int (const juce::PopupMenu&, juce::Component& attachedTo)> showPresetsMenu;
    // Asks for a preset file; returns an empty file if cancelled. Load starts in a folder;
    // Save starts with a proposed file (the current preset's name, in its folder).
    std::function<juce::File (FileDialog, const juce::File& start)> chooseFile;
    // Asks whether an existing file may be replaced (Save, for a name the dialog did not
    // see because ".xml" was added to it).
    std::function<bool (const juce::File& existing)> confirmOverwrite;
    // Tells that a preset was not saved, and why (Save, after a failed write).
    std::function<void (const juce::File& target, const juce::String& reason)> showSaveFailure;

    // True while the popup, a dialog, or a question of Save is open: the bar opens no
    // second one meanwhile (a double-click, or keys reaching a button behind the dialog).
    bool isModalActionRunning() const noexcept { return modalActionRunning; }

    // Opens a document with the desktop's handler.
    std::function<void (const juce::File& document)> openDocument;

    // The folder whose subfolders are the preset categories, and the user guide.
    juce::File presetRoot { FS::factoryPresetLocation };
    juce::File userGuide { FS::userManual };

    const juce::PopupMenu& getPresetsMenu() const noexcept { return presetsMenu; }
    juce::Label& getNameLabel() noexcept { return *nameLabel; }

private:
    bool beginModalAction();
    juce::File dialogFolder();
    void showPresets();
    void loadWithDialog();
    void saveWithDialog();
    void stepPreset (int delta);
    void setNameAndDescription (const juce::String& name, const juce::String& description);
    void recordNameInUndoStep();

    VantrelleEchoAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    bool modalActionRunning = false;
    MenuLookAndFeel menuLookAndFeel;
    juce::PopupMenu presetsMenu;

    std::unique_ptr<juce::TextButton> undoButton, redoButton;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextButton> previousButton, nextButton, loadButton, saveButton, helpButton, presetsButton;
    std::unique_ptr<juce::Drawable> undoRedoDrawable, presetsDrawable, boxDrawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};
