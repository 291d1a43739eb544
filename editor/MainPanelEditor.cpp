/*
 * Hosts the main panel at design width, with a height that grows by the advanced panel's height
 * while that panel is open, and paints a banded dark ground behind the upper part.
 */
#include "MainPanelEditor.h"

#include "PluginProcessor.h"

MainPanelEditor::MainPanelEditor (VantrelleEchoAudioProcessor& p)
    : juce::AudioProcessorEditor (p), mainPanel (p, p.apvts)
{
    addAndMakeVisible (mainPanel);
    // Toggling the advanced panel resizes the editor, and resized() then stretches the panel to
    // the new bounds.
    mainPanel.onAdvancedPanelToggled = [this] (bool open) { setSize (PluginGUI::designWidth, heightFor (open)); };
    setResizable (false, false);
    setSize (PluginGUI::designWidth, heightFor (p.isAdvancedPanelOpen));
}

MainPanelEditor::~MainPanelEditor() = default;

// The dark ground behind the panel, lighter in two soft bands.
void MainPanelEditor::paint (juce::Graphics& g)
{
    const auto base = juce::Colour (0xff1f1f1f);
    const auto dark = base.darker (0.3f), bright = base.brighter (0.1f);
    g.fillAll (dark);

    const auto w = (float) getWidth();
    // The bands span only the design height, so the advanced panel's strip below keeps the flat
    // dark fill.
    juce::ColourGradient bands (dark, w / 2.0f, 0.0f, dark, w / 2.0f, (float) PluginGUI::designHeight, false);
    bands.addColour (0.15, bright);
    bands.addColour (0.3, dark);
    bands.addColour (0.5, bright);
    g.setGradientFill (bands);
    g.fillRect (0, 0, getWidth(), PluginGUI::designHeight);
}

void MainPanelEditor::resized()
{
    mainPanel.setBounds (getLocalBounds());
}
