// A fixture for tests that open and close the plug-in's editor: a processor, the editor
// when open, and a settings folder of the test's own, which the editor reads and writes in
// place of the user's.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "EditorSettings.h"
#include "ResizeableAudioProcessorEditor.h"
#include "TestHelpers.h"

class EditorWithSettings : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    testing_helpers::TempFolder settingsFolder;
    VantrelleEchoAudioProcessor processor;
    std::unique_ptr<ResizeableAudioProcessorEditor> editor;

    void SetUp() override { EditorSettings::folderForTesting = settingsFolder.folder; }

    void TearDown() override
    {
        close();
        EditorSettings::folderForTesting = juce::File();
    }

    ResizeableAudioProcessorEditor& open()
    {
        close();
        editor = std::make_unique<ResizeableAudioProcessorEditor> (processor, processor.apvts);
        return *editor;
    }

    void close()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    juce::File settingsFile() const { return settingsFolder.folder.getChildFile ("Vantrelle_Echo.settings"); }

    // The text of the stored size ratio in a parsed settings file.
    static juce::String sizeRatioIn (const juce::XmlElement& settings)
    {
        for (auto* e : settings.getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == "sizeRatio")
                return e->getStringAttribute ("val");
        return "<no entry>";
    }
};
