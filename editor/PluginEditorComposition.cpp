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
    // Typing and pasting stop at the length the preset handler keeps; what the timer
    // shows comes from the handler, already cut to it.
    descriptionBar.setInputRestrictions (PresetsHandler::maxDescriptionLength);
    descriptionBar.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    descriptionBar.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    descriptionBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // Only the user's edits notify; the timer sets its texts silently. The description is
    // no setting, so editing it leaves the preset name unmarked.
    descriptionBar.onTextChange = [this] { processor.presetsHandler.setProgramDescription (descriptionBar.getText()); };

    addAndMakeVisible (pluginGUI);
    addAndMakeVisible (menuBar);
    menuBar.setName ("Menu bar");

    // The first paint already shows the description (or the bypass note); the timer takes
    // over with tooltips from its first tick.
    descriptionBar.setColour (juce::TextEditor::textColourId, descriptionTextColour);
    showFromStart (processor.isBypassed.load() ? bypassedText : processor.presetsHandler.getProgramDescription());

    startTimer (timerIntervalMs);
}

PluginEditorComposition::~PluginEditorComposition() { stopTimer(); }

void PluginEditorComposition::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const juce::Colour base (0xff1f1f1f);
    const auto dark = base.darker (0.3f);
    const auto bright = base.brighter (0.1f);

    // At a whole-number pixel scale the gradients go in whole-pixel rectangles, to the
    // same pixels: a gradient in a float rectangle goes through an edge table, which the
    // software renderer then cuts against every rectangle of the area being drawn again
    // (scattered, while the meters and wiring move), where a whole-pixel one is filled
    // straight through those rectangles. At other scales the edges need the float form.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool wholePixels = std::abs (scale - std::round (scale)) < 1.0e-4f;
    const auto fillGradientRect = [&g, wholePixels] (juce::Rectangle<float> r) {
        if (wholePixels)
            g.fillRect (r.toNearestInt());
        else
            g.fillRect (r);
    };

    g.fillAll (dark);

    juce::ColourGradient body (dark, width / 2.0f, 0.0f, dark, width / 2.0f, 430.0f, false);
    body.addColour (0.15, bright);
    body.addColour (0.3, dark);
    body.addColour (0.5, bright);
    g.setGradientFill (body);
    fillGradientRect ({ 0.0f, 0.0f, width, 430.0f });

    if (height > 450.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRect (0.0f, 525.0f, width, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (0.0f, 526.0f, width, 1.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00ffffff), width / 2.0f, height - 40.0f,
                                             juce::Colour (0x20ffffff), width / 2.0f, height, false));
    fillGradientRect ({ 0.0f, height - 40.0f, width, 40.0f });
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

    const bool changed = text != lastText || component != lastComponentUnderMouse;
    lastComponentUnderMouse = component;
    lastText = text;

    const bool barHasFocus = descriptionBar.hasKeyboardFocus (true);

    if (tooltip.isNotEmpty())
    {
        if (barHasFocus)
            descriptionBar.giveAwayKeyboardFocus();

        if (changed)
        {
            descriptionBar.setColour (juce::TextEditor::textColourId, tooltipTextColour);
            showFromStart (text);
        }
    }
    else if (! barHasFocus && changed)
    {
        descriptionBar.setColour (juce::TextEditor::textColourId, descriptionTextColour);
        showFromStart (text);
    }
}

void PluginEditorComposition::showFromStart (const juce::String& text)
{
    // The bar keeps its caret at the end of the text it replaces, which would scroll a
    // text wider than the bar to its end: the caret goes to the start, and the bar with it.
    descriptionBar.setText (text, false);
    descriptionBar.setCaretPosition (0);
}
