/*
 * Scales the whole composition with the host window. The composition is laid out at design size
 * and drawn through a transform of window width / 700, while the window keeps the design aspect
 * ratio within the size ratios from EditorSettings. The constructor installs the constrainer and
 * its limits before making the editor resizable and giving it its first size. After that, resized
 * stores the ratio and places the reset button. Opening or closing the advanced panel changes the
 * design height, so the limits and shape are rebuilt and the height is recomputed from the current
 * width.
 */
#include "ResizeableAudioProcessorEditor.h"

#include "EditorSettings.h"

void AspectRatioConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                          const juce::Rectangle<int>& limits, bool isStretchingTop,
                                          bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    const bool isDrag = isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight;

    // Only a host proposal, where no edge is being dragged, within two pixels each way snaps back.
    // For example, 701 x 401 offered for a 700 x 400 window keeps 700 x 400, while a user drag
    // always reaches the base class.
    if (! isDrag && std::abs (bounds.getWidth() - previousBounds.getWidth()) <= 2
        && std::abs (bounds.getHeight() - previousBounds.getHeight()) <= 2)
    {
        bounds.setSize (previousBounds.getWidth(), previousBounds.getHeight());
        return;
    }

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
}

void ResizerLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const auto width = (float) w, height = (float) h;
    // A thickness of 7.5% of the smaller side keeps the grip in proportion to the resizer's size.
    const auto thickness = 0.075f * juce::jmin (width, height);
    g.setColour (juce::Colour (0xff555555));

    // Each line runs from the bottom edge at fraction i of the width to the right edge at fraction
    // i of the height. The +1 carries the ends just past the edges.
    for (const float i : { 0.0f, 0.3f, 0.6f, 0.9f })
        g.drawLine (width * i, height + 1.0f, width + 1.0f, height * i, thickness);
}

//==============================================================================
ResizeableAudioProcessorEditor::ResizeableAudioProcessorEditor (VantrelleEchoAudioProcessor& p,
                                                                juce::AudioProcessorValueTreeState& vts)
    : juce::AudioProcessorEditor (p), composition (p, vts)
{
    addAndMakeVisible (composition);
    addAndMakeVisible (resetSizeButton);
    resetSizeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff555555));
    resetSizeButton.addListener (this);
    resetSizeButton.setTooltip ("Reset plugin window size to default");
    setLookAndFeel (&resizerLookAndFeel);

    // Without storage options, settingsUsable stays false and the saved size is neither read nor
    // written.
    if (const auto options = EditorSettings::safeStorageOptions())
    {
        applicationProperties.setStorageParameters (*options);
        settingsUsable = true;
    }

    // Taking the panel state from the processor lets a reopened editor start at the matching
    // height.
    advancedPanelShown = p.isAdvancedPanelOpen;

    const auto designHeight = designHeightFor (advancedPanelShown);
    setConstrainer (&aspectRatioConstrainer);
    constrainTo (aspectRatioConstrainer, designHeight);

    // A damaged or hand-edited file must not open a window of no size or of any size.
    auto* settings = settingsFile();
    const auto ratio = EditorSettings::usableSizeRatio (
        settings != nullptr ? settings->getDoubleValue (EditorSettings::sizeRatioKey, 1.0) : 1.0);

    setResizable (true, true);

    // The ratio was stored from single precision: a hair below the width it came from for
    // about half the widths. The small allowance keeps truncation from losing a pixel on
    // every reopen; it is far too small to round up any real fraction.
    constexpr double storageAllowance = 1.0e-3;
    // A stored 1.2499999 with the panel closed gives 874.99993 + 0.001, which truncates to 875,
    // and 499.99996 + 0.001, which truncates to 500.
    setSize ((int) (designWidth * ratio + storageAllowance), (int) (designHeight * ratio + storageAllowance));

    composition.pluginGUI.onAdvancedPanelToggled = [this] (bool open) { advancedPanelToggled (open); };
}

ResizeableAudioProcessorEditor::~ResizeableAudioProcessorEditor()
{
    // Cleared first, so a panel toggle cannot reach an editor that is being torn down.
    composition.pluginGUI.onAdvancedPanelToggled = nullptr;
    // The look-and-feel is detached before its member is destroyed.
    setLookAndFeel (nullptr);
}

void ResizeableAudioProcessorEditor::resized()
{
    // Width alone sets the scale; the height follows through the fixed aspect ratio.
    const auto ratio = (float) getWidth() / (float) designWidth;

    // Every resize stores the ratio, so the next editor opens at the last size.
    if (auto* settings = settingsFile())
        settings->setValue (EditorSettings::sizeRatioKey, (double) ratio);

    composition.setTransform (juce::AffineTransform::scale (ratio));
    composition.setBounds (0, 0, designWidth, designHeightFor (advancedPanelShown));

    resetSizeButton.setButtonText (juce::String (juce::roundToInt (ratio * 100.0f)) + "%");
    const auto w = juce::roundToInt (45.0f * ratio);
    const auto h = juce::roundToInt (22.0f * ratio);
    // At ratio 1.0 the button reads "100%" and sits at 635, 377 with size 45 x 22 in a 700 x 400
    // window.
    resetSizeButton.setBounds (getWidth() - w - 20, juce::roundToInt ((float) (getHeight() - h) - ratio), w, h);
}

juce::PropertiesFile* ResizeableAudioProcessorEditor::settingsFile()
{
    return settingsUsable ? applicationProperties.getCommonSettings (true) : nullptr;
}

void ResizeableAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // Returns to scale 1.0 at the current panel's height; resized then stores a ratio of 1.
    if (button == &resetSizeButton)
        setSize (designWidth, designHeightFor (advancedPanelShown));
}

void ResizeableAudioProcessorEditor::constrainTo (juce::ComponentBoundsConstrainer& constrainer, int designHeight)
{
    // The casts truncate, so each limit is rounded down to whole pixels.
    constrainer.setSizeLimits ((int) (designWidth * EditorSettings::minimumSizeRatio),
                               (int) (designHeight * EditorSettings::minimumSizeRatio),
                               (int) (designWidth * EditorSettings::maximumSizeRatio),
                               (int) (designHeight * EditorSettings::maximumSizeRatio));
    constrainer.setFixedAspectRatio ((double) designWidth / designHeight);
}

void ResizeableAudioProcessorEditor::advancedPanelToggled (bool open)
{
    advancedPanelShown = open;
    const auto designHeight = designHeightFor (open);

    // The limits and the shape follow the panel, so the whole range of scales stays open
    // with it open or closed; the scale itself (the width) stays as it is.
    if (auto* currentConstrainer = getConstrainer())
        constrainTo (*currentConstrainer, designHeight);

    // The width is kept, so the scale stays the same. For example, width 875 with an open height
    // of 495 gives 875 / 700 * 495 = 618.75, which rounds to 619.
    setSize (getWidth(), juce::roundToInt ((double) getWidth() / designWidth * designHeight));
}
