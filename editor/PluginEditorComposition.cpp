#include "PluginEditorComposition.h"

PluginEditorComposition::PluginEditorComposition (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : pluginGUI (p, vts), processor (p), valueTreeState (vts), menuBar (p, vts)
{
    addAndMakeVisible (descriptionBar);
    descriptionBar.setMultiLine (false, false);
    descriptionBar.setReturnKeyStartsNewLine (false);
    descriptionBar.setReadOnly (false);
    descriptionBar.setScrollbarsShown (false);
    descriptionBar.setCaretVisible (true);
    descriptionBar.setPopupMenuEnabled (false);
    descriptionBar.setColour (juce::TextEditor::textColourId, juce::Colour (0x80ffffff));
    descriptionBar.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    descriptionBar.setText ({});
    descriptionBar.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    descriptionBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // Only the user's edits notify; the timer sets its texts silently. The description is
    // no setting, so editing it leaves the preset name unmarked.
    descriptionBar.onTextChange = [this] { processor.presetsHandler.setProgramDescription (descriptionBar.getText()); };

    addAndMakeVisible (pluginGUI);
    addAndMakeVisible (menuBar);
    menuBar.setName ("Menu bar");

    startTimer (timerIntervalMs);
}

PluginEditorComposition::~PluginEditorComposition()
{
    stopTimer();
}

void PluginEditorComposition::paint (juce::Graphics& g)
{
    // Whole-pixel rectangles: a gradient in a float rectangle goes through an edge table,
    // which the software renderer then cuts against every rectangle of the area being
    // drawn again (scattered, while the meters and wiring move); a whole-pixel one is
    // filled straight through those rectangles, to the same pixels.
    const auto width = getWidth();
    const auto height = getHeight();
    const juce::Colour base (0xff1f1f1f);
    const auto dark = base.darker (0.3f);
    const auto bright = base.brighter (0.1f);

    g.fillAll (dark);

    juce::ColourGradient body (dark, (float) width / 2.0f, 0.0f, dark, (float) width / 2.0f, 430.0f, false);
    body.addColour (0.15, bright);
    body.addColour (0.3, dark);
    body.addColour (0.5, bright);
    g.setGradientFill (body);
    g.fillRect (0, 0, width, 430);

    if (height > 450)
    {
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRect (0, 525, width, 1);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (0, 526, width, 1);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00ffffff), (float) width / 2.0f, (float) height - 40.0f,
                                             juce::Colour (0x20ffffff), (float) width / 2.0f, (float) height, false));
    g.fillRect (0, height - 40, width, 40);
}

void PluginEditorComposition::resized()
{
    auto area = getLocalBounds();
    menuBar.setBounds (area.removeFromTop (juce::jmin (menuBarHeight, area.getHeight())));
    descriptionBar.setBounds (area.removeFromBottom (juce::jmin (descriptionBarHeight, area.getHeight())));
    pluginGUI.setBounds (area);
}

void PluginEditorComposition::timerCallback()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* component = mouse.isTouch() ? nullptr : mouse.getComponentUnderMouse();

    // Another window under the mouse (a popup, another plug-in): leave the bar alone.
    if (component != nullptr && getParentComponent() != nullptr && component->getPeer() != getPeer())
        return;

    juce::String tooltip;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
        if (! component->isCurrentlyBlockedByAnotherModalComponent())
            tooltip = client->getTooltip();

    auto text = tooltip.isNotEmpty() ? tooltip : processor.presetsHandler.getProgramDescription();

    if (processor.isBypassed.load())
        text = bypassedText;

    const bool changed = text != lastTooltip || component != lastComponentUnderMouse;
    lastComponentUnderMouse = component;
    lastTooltip = tooltip;

    const bool barHasFocus = descriptionBar.hasKeyboardFocus (true);

    if (tooltip.isNotEmpty())
    {
        if (barHasFocus)
            descriptionBar.giveAwayKeyboardFocus();

        if (changed)
        {
            descriptionBar.setColour (juce::TextEditor::textColourId, tooltipTextColour);
            descriptionBar.setText (text, false);
        }
    }
    else if (! barHasFocus && changed)
    {
        descriptionBar.setColour (juce::TextEditor::textColourId, descriptionTextColour);
        descriptionBar.setText (text, false);
    }
}
