#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginGUI.h"

class VantrelleEchoAudioProcessor;

// A plain editor around the main panel at its design size: 700 x 400, 700 x 495 while the
// advanced panel is open. It has no menu bar and does not scale.
class MainPanelEditor : public juce::AudioProcessorEditor
{
public:
    explicit MainPanelEditor (VantrelleEchoAudioProcessor&);
    ~MainPanelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static int heightFor (bool advancedPanelOpen)
    {
        return PluginGUI::designHeight + (advancedPanelOpen ? PluginGUI::advancedPanelHeight : 0);
    }

    PluginGUI mainPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanelEditor)
};
