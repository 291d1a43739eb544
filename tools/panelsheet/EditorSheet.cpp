// The whole editor, as a host shows it: at 100 % and 150 %, with the advanced panel closed
// and open, and with the plug-in bypassed.

#include "PanelSheet.h"

#include "EditorSettings.h"
#include "ResizeableAudioProcessorEditor.h"

PANEL_SHEET ("editor")
{
    // The sheet must not read or write the machine's editor settings.
    const juce::TemporaryFile settingsFolder;
    settingsFolder.getFile().createDirectory();
    EditorSettings::folderForTesting = settingsFolder.getFile();

    for (const bool open : { false, true })
    {
        VantrelleEchoAudioProcessor processor;
        processor.isAdvancedPanelOpen = open;
        processor.presetsHandler.setProgramName ("Warm Tape");
        processor.presetsHandler.updateNameInEditor();

        auto editor = std::make_unique<ResizeableAudioProcessorEditor> (processor, processor.apvts);
        editor->composition.timerCallback();
        // One tick of the panel, as a user sees it a moment after opening (routing text, LEDs).
        static_cast<SharedTimer&> (editor->composition.pluginGUI).timerCallback();
        const juce::String state = open ? "open" : "closed";
        snapshots.save (*editor, "editor-" + state + "-100");

        editor->setSize (1050, open ? 825 : 682);
        snapshots.save (*editor, "editor-" + state + "-150");

        if (! open)
        {
            editor->setSize (700, 455);
            processor.isBypassed.store (true);
            editor->composition.timerCallback();
            snapshots.save (*editor, "editor-bypassed-100");
        }

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    settingsFolder.getFile().deleteRecursively();
    EditorSettings::folderForTesting = juce::File();
}
