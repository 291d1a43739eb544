#include "MainPanelEditor.h"

#include "PluginProcessor.h"

MainPanelEditor::MainPanelEditor (VantrelleEchoAudioProcessor& p)
    : juce::AudioProcessorEditor (p), mainPanel (p, p.apvts)
{
    addAndMakeVisible (mainPanel);
    mainPanel.onAdvancedPanelToggled = [this] (bool open) { setSize (PluginGUI::designWidth, heightFor (open)); };
    setResizable (false, false);
    setSize (PluginGUI::designWidth, heightFor (p.isAdvancedPanelOpen));
}

MainPanelEditor::~MainPanelEditor() = default;

void MainPanelEditor::resized()
{
    mainPanel.setBounds (getLocalBounds());
}
