#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginEditorComposition.h"

// Keeps the window's aspect ratio and size limits, but lets a host's proposal that
// differs from the current size by at most two pixels each way (rounding in the host's
// own scaling) keep the current size, so the window does not creep.
class AspectRatioConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    ~AspectRatioConstrainer() override = default;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;
};

// The look of the editor's plain widgets: the corner resizer as four grey diagonal lines,
// and buttons without a background (the reset button shows only its text).
class ResizerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~ResizerLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};

// The plug-in's editor: the composition drawn at the window's scale (window width / 700),
// resizable between 0.75 and 1.5 times the design size at a fixed aspect ratio, with a
// button that shows the scale and resets it. The scale is kept in the editor settings
// file and restored by the next editor. Message thread only.
class ResizeableAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Button::Listener
{
public:
    ResizeableAudioProcessorEditor (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~ResizeableAudioProcessorEditor() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr int designWidth = PluginEditorComposition::designWidth;
    static int designHeightFor (bool advancedPanelOpen)
    {
        return advancedPanelOpen ? PluginEditorComposition::openHeight : PluginEditorComposition::closedHeight;
    }

    PluginEditorComposition composition;
    juce::ApplicationProperties applicationProperties;
    juce::TextButton resetSizeButton;
    ResizerLookAndFeel resizerLookAndFeel;
    AspectRatioConstrainer aspectRatioConstrainer;
    bool advancedPanelShown = false;

private:
    void advancedPanelToggled (bool open);

    // Size limits of 0.75 to 1.5 times the design size, and its aspect ratio.
    static void constrainTo (juce::ComponentBoundsConstrainer&, int designHeight);

    // The settings file, or nullptr when no file can be read safely (nothing is then
    // read or written).
    juce::PropertiesFile* settingsFile();
    bool settingsUsable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeableAudioProcessorEditor)
};
