/*
 * Draws the editor's themed and icon buttons and runs the play-mode button. Helpers in the
 * anonymous namespace pick state colours, turn embedded SVG bytes into drawables and shrink
 * rectangles without going negative, and each paintButton combines them into its own look. The
 * arrow button recolours its four drawables in place, and only when the text colour changes, by
 * tracking the colour it applied last. OperationModeButton's listener only raises an atomic flag,
 * which its timer turns into text on the message thread. A click steps the choice parameter inside
 * one undo step, writing each change as a gesture.
 */
#include "Buttons.h"

#include <BinaryData.h>

#include "MyFonts.h"
#include "ParameterAttachments.h"
#include "Parameters.h"

namespace
{
// Insets every side by amount and clamps width and height at zero, so a small button never gives a
// negative rectangle; e.g. a width of 4 reduced by 3 gives x+3 and width 0.
juce::Rectangle<float> reducedNonNegative (juce::Rectangle<float> r, float amount)
{
    return { r.getX() + amount, r.getY() + amount, juce::jmax (0.0f, r.getWidth() - 2.0f * amount),
             juce::jmax (0.0f, r.getHeight() - 2.0f * amount) };
}

void drawIconWithin (juce::Graphics& g, juce::Drawable* icon, juce::Rectangle<float> area)
{
    // Icons are null when their SVG failed to parse, so such a button simply paints without its
    // icon.
    if (icon != nullptr)
        icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

juce::Font buttonFont (float height) { return myFonts::getFont ("Trebuchet MS", height, juce::Font::bold); }

// The lock and power buttons: clicking toggles, off at start, pointing hand.
void setUpIconToggle (juce::ToggleButton& button)
{
    button.setClickingTogglesState (true);
    // The start state is set without a notification, so no state-change callback runs during
    // construction.
    button.setToggleState (false, juce::dontSendNotification);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// An embedded black icon drawn in another colour.
std::unique_ptr<juce::Drawable> recolouredIcon (const char* data, int numBytes, juce::Colour colour)
{
    // Only parts drawn in pure black change colour; a null icon is returned as it is.
    auto icon = drawableFromSvg (data, numBytes);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, colour);
    return icon;
}

// Fill, outline and text colours of a themed button for its state, shared by the text and
// arrow buttons.
struct ThemedLook
{
    juce::Colour fill, outline, text;
};

// Base colours come from the toggle state. Pressed overrides all three with accent-based colours
// and white text, whatever the toggle state. Hover applies only when not pressed: it darkens an on
// fill by 0.15 and brightens an off fill by 0.1.
ThemedLook themedLook (const ButtonTheme& theme, bool on, bool highlighted, bool down)
{
    ThemedLook look { on ? theme.backgroundOn : theme.backgroundOff, on ? theme.outlineOn : theme.outlineOff,
                      on ? theme.textOn : theme.textOff };

    if (down)
    {
        look.fill = theme.accent.withAlpha (0.7f);
        look.outline = theme.accent.brighter (0.4f);
        look.text = juce::Colours::white;
    }
    else if (highlighted)
    {
        look.fill = on ? look.fill.darker (0.15f) : look.fill.brighter (0.1f);
        look.outline = theme.accent.withAlpha (0.6f);
        look.text = theme.accent.brighter (0.2f);
    }

    return look;
}
} // namespace

std::unique_ptr<juce::Drawable> drawableFromSvg (const char* data, int numBytes)
{
    // Null data or a non-positive size gives null before any parsing.
    if (data == nullptr || numBytes <= 0)
        return nullptr;

    const auto svgText = juce::String::createStringFromData (data, numBytes);

    // Text without a parsable root element also gives null rather than an empty drawable.
    if (auto element = juce::XmlDocument (svgText).getDocumentElement())
        return juce::Drawable::createFromSVG (*element);

    return nullptr;
}

//==============================================================================
CustomButton::CustomButton (const juce::String& name, const juce::String& buttonText, ButtonTheme buttonTheme)
    : juce::TextButton (name), theme (buttonTheme)
{
    setButtonText (buttonText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CustomButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = getToggleState();
    const auto b = getLocalBounds().toFloat();
    const auto look = themedLook (theme, on, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // On or pressed draws a 1.5 px outline inset by 0.6; otherwise a 1 px outline inset by 0.4.
    const auto heavy = on || shouldDrawButtonAsDown;
    const auto inset = heavy ? 0.6f : 0.4f;
    const auto lineWidth = heavy ? 1.5f : 1.0f;

    g.setColour (look.fill);
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (look.outline);
    g.drawRoundedRectangle (reducedNonNegative (b, inset), 4.0f, lineWidth);

    // With useStateTexts set, the toggle state picks onStateText or offStateText and the ordinary
    // button text is ignored.
    const auto shownText = useStateTexts ? (on ? onStateText : offStateText) : getButtonText();
    g.setColour (look.text);
    g.setFont (buttonFont (12.0f));
    g.drawText (shownText, b, juce::Justification::centred, true);
}

//==============================================================================
LockButton::LockButton()
{
    setUpIconToggle (*this);
    onIcon = recolouredIcon (BinaryData::lock_closed_svg, BinaryData::lock_closed_svgSize, juce::Colours::lightgrey);
    offIcon = recolouredIcon (BinaryData::lock_open_svg, BinaryData::lock_open_svgSize, juce::Colours::lightgrey);
}

void LockButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto b = getLocalBounds().toFloat();
    const auto frame = reducedNonNegative (b, 1.0f);
    const auto base = juce::Colours::darkgrey.darker (0.8f);
    const auto hovered = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;

    // Off: the base fill brightens by 0.2 on hover and 0.4 when pressed, and a faint frame appears
    // only while hovered or pressed.
    if (! getToggleState())
    {
        g.setColour (shouldDrawButtonAsDown          ? base.brighter (0.4f)
                     : shouldDrawButtonAsHighlighted ? base.brighter (0.2f)
                                                     : base);
        g.fillRoundedRectangle (b, 3.0f);

        if (hovered)
        {
            g.setColour (juce::Colours::lightgrey.withAlpha (0.3f));
            g.drawRoundedRectangle (frame, 3.0f, 0.5f);
        }

        drawIconWithin (g, offIcon.get(), reducedNonNegative (b, 3.0f));
        return;
    }

    // On: the fill is darker than the off fill and darkens further on hover or press; the
    // light-grey frame is always drawn, brighter while hovered.
    const auto on = base.darker (0.8f);
    g.setColour (shouldDrawButtonAsDown ? on.darker (0.4f) : shouldDrawButtonAsHighlighted ? on.darker (0.2f) : on);
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (hovered ? juce::Colours::lightgrey.brighter (0.3f) : juce::Colours::lightgrey);
    g.drawRoundedRectangle (frame, 3.0f, 1.0f);

    drawIconWithin (g, onIcon.get(), reducedNonNegative (b, 3.0f));
}

//==============================================================================
PowerButton::PowerButton()
{
    setUpIconToggle (*this);
    onIcon = recolouredIcon (BinaryData::power_svg, BinaryData::power_svgSize, juce::Colours::red.brighter (0.2f));
    offIcon = recolouredIcon (BinaryData::power_svg, BinaryData::power_svgSize, juce::Colours::lightgrey.darker (0.2f));
}

void PowerButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto r = getLocalBounds().toFloat();
    // Pressing shrinks the whole button by half a pixel per side as the press feedback.
    if (shouldDrawButtonAsDown)
        r = reducedNonNegative (r, 0.5f);

    const auto on = getToggleState();
    auto fill = on ? juce::Colours::darkred.darker (0.6f) : juce::Colours::darkgrey.darker (0.4f);
    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.2f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (on ? juce::Colours::red.withAlpha (0.6f) : juce::Colours::lightgrey.withAlpha (0.6f));
    g.drawRoundedRectangle (reducedNonNegative (r, 0.5f), 3.0f, 1.5f);

    // The icon sits 5 px inside the possibly shrunk rectangle, so it follows the press shift too.
    drawIconWithin (g, on ? onIcon.get() : offIcon.get(), reducedNonNegative (r, 5.0f));
}

//==============================================================================
LightButton::LightButton()
{
    // The icon may be null; paintButton checks for that before drawing.
    icon = juce::Drawable::createFromImageData (BinaryData::lightBulb_svg, (size_t) BinaryData::lightBulb_svgSize);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LightButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = getToggleState();
    const auto b = getLocalBounds().toFloat();
    const auto w = b.getWidth(), h = b.getHeight();

    auto fill = juce::Colour (on ? 0xff262215 : 0xff18181b);
    const auto outline = juce::Colour (on ? 0xff5e4e1e : 0xff2a2a2a);
    auto iconColour = juce::Colour (on ? 0xffffd237 : 0xff555555);

    if (shouldDrawButtonAsDown)
    {
        fill = fill.darker (0.2f);
        iconColour = iconColour.darker (0.2f);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        fill = fill.brighter (0.1f);
        iconColour = iconColour.brighter (0.2f);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (reducedNonNegative (b, 0.5f), 4.0f, 1.0f);

    if (on)
    {
        // The final true makes the gradient radial, from a faint glow at the centre to transparent
        // at the corner.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd237).withAlpha (0.15f), w / 2.0f, h / 2.0f,
                                                 juce::Colours::transparentBlack, w, h, true));
        g.fillRoundedRectangle (b, 4.0f);
    }

    if (icon != nullptr)
    {
        // Recolour for this paint only, so the drawable stays black for the next one.
        icon->replaceColour (juce::Colours::black, iconColour);
        // Both insets use the width: for w 30 and h 20 the box is x 6, y 6, width 18, height 8.
        icon->drawWithin (g, { 0.2f * w, 0.2f * w, juce::jmax (0.0f, w - 0.4f * w), juce::jmax (0.0f, h - 0.4f * w) },
                          juce::RectanglePlacement::centred, 1.0f);
        icon->replaceColour (iconColour, juce::Colours::black);
    }
}

//==============================================================================
MyArrowButton::MyArrowButton (const juce::String& buttonText, ButtonTheme buttonTheme) : theme (buttonTheme)
{
    setButtonText (buttonText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    loadIcons();
}

void MyArrowButton::loadIcons()
{
    arrowUp = drawableFromSvg (BinaryData::arrow_up_svg, BinaryData::arrow_up_svgSize);
    arrowDown = drawableFromSvg (BinaryData::arrow_down_svg, BinaryData::arrow_down_svgSize);
    arrowLeft = drawableFromSvg (BinaryData::arrow_left_svg, BinaryData::arrow_left_svgSize);
    arrowRight = drawableFromSvg (BinaryData::arrow_right_svg, BinaryData::arrow_right_svgSize);
}

// An unknown direction gives null, which drawIconWithin draws as nothing.
juce::Drawable* MyArrowButton::arrowFor (int direction) const
{
    switch (direction)
    {
        case up: return arrowUp.get();
        case down: return arrowDown.get();
        case left: return arrowLeft.get();
        case right: return arrowRight.get();
        default: return nullptr;
    }
}

void MyArrowButton::setIconSize (float newIconSize, float newIconGap)
{
    // A size of 0 means automatic: paintButton then sizes the icon from the content height or
    // textSize.
    iconSize = newIconSize;
    iconGap = newIconGap;
    repaint();
}

void MyArrowButton::setIconPlacement (int newPlacement)
{
    iconPlacement = newPlacement;
    repaint();
}

void MyArrowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = getToggleState();
    const auto b = getLocalBounds().toFloat();
    auto look = themedLook (theme, on, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // d is both the outline width and the content inset: 1.5 when on or pressed, else 1.
    const auto d = (on || shouldDrawButtonAsDown) ? 1.5f : 1.0f;

    // An idle off button dims its text and icon to 60% alpha.
    if (! shouldDrawButtonAsDown && ! shouldDrawButtonAsHighlighted && ! on)
        look.text = look.text.withAlpha (0.6f);

    g.setColour (look.fill);
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (look.outline);
    g.drawRoundedRectangle (reducedNonNegative (b, 0.4f * d), 4.0f, d);

    const auto W = juce::jmax (0.0f, b.getWidth() - 2.0f * d);
    const auto H = juce::jmax (0.0f, b.getHeight() - 2.0f * d);
    const juce::Rectangle<float> content { d, d, W, H };

    // The drawables hold whatever colour was applied last, starting as the SVGs' black, so
    // replaceColour swaps lastIconColour for the new one, and only when it differs; leaving hover
    // swaps back the same way.
    if (look.text != lastIconColour)
    {
        for (auto* arrow : { arrowUp.get(), arrowDown.get(), arrowLeft.get(), arrowRight.get() })
            if (arrow != nullptr)
                arrow->replaceColour (lastIconColour, look.text);

        lastIconColour = look.text;
    }

    const auto buttonText = getButtonText();
    const bool drawText = buttonText.isNotEmpty() && iconPlacement != iconOnly;
    juce::Rectangle<float> iconArea, textArea = content;
    auto justification = juce::Justification::centred;

    if (! drawText)
    {
        // The automatic icon is half the content height, e.g. H 20 gives a 10 by 10 square centred
        // in the content.
        const auto s = iconSize > 0.0f ? iconSize : H / 2.0f;
        iconArea = juce::Rectangle<float> (s, s).withCentre (content.getCentre());
    }
    else
    {
        const auto s = iconSize > 0.0f ? iconSize : textSize;
        // k is the strip kept for the icon, gap plus size, capped at the content width; e.g. gap
        // 4, size 12, W 60 gives k 16, so iconLeft places the icon at d+2 and text from d+16, 44
        // wide.
        const auto k = juce::jmin (W, iconGap + s);

        switch (iconPlacement)
        {
            case iconLeft:
                iconArea = { d + (k - s) / 2.0f, d + (H - s) / 2.0f, s, s };
                textArea = { d + k, d, W - k, H };
                justification = juce::Justification::centredLeft;
                break;
            case iconRight:
                iconArea = { d + W - k + (k - s) / 2.0f, d + (H - s) / 2.0f, s, s };
                textArea = { d, d, W - k, H };
                break;
            case iconAbove:
            {
                // Above the text the strip is measured against the height instead.
                const auto k2 = juce::jmin (H, iconGap + s);
                iconArea = { d + (W - s) / 2.0f, d + (k2 - s) / 2.0f, s, s };
                textArea = { d, d + k2, W, H - k2 };
                break;
            }
            // Any other placement value draws the icon over the whole content area, with the text
            // on top.
            default: iconArea = content; break;
        }
    }

    // The toggle state picks the arrow; by default down while on and right while off.
    drawIconWithin (g, arrowFor (on ? onDirection : offDirection), iconArea);

    if (drawText)
    {
        g.setColour (look.text);
        g.setFont (buttonFont (textSize));
        g.drawText (buttonText, textArea, justification, true);
    }
}

//==============================================================================
OperationModeButton::OperationModeButton (juce::AudioProcessorValueTreeState& state,
                                          std::function<float()> midiDelayTimeMs)
    : valueTreeState (state), midiDelayTime (std::move (midiDelayTimeMs))
{
    jassert (midiDelayTime != nullptr);
    // The look-and-feel is a member, so the destructor must detach it before the member is
    // destroyed.
    setLookAndFeel (&modeLookAndFeel);

    // A missing parameter leaves the text empty until showCurrentMode finds one.
    if (auto* mode = valueTreeState.getRawParameterValue (Parameters::nameOperationMode))
        setButtonText (textForMode ((int) mode->load()));

    onClick = [this] { stepMode(); };
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    valueTreeState.addParameterListener (Parameters::nameOperationMode, this);
    startTimer (textRefreshIntervalMs);
}

OperationModeButton::~OperationModeButton()
{
    // The listener is removed first, so no thread calls parameterChanged on a half-destroyed
    // button.
    valueTreeState.removeParameterListener (Parameters::nameOperationMode, this);
    stopTimer();
    setLookAndFeel (nullptr);
}

juce::String OperationModeButton::textForMode (int mode)
{
    switch (mode)
    {
        case 0: return "Mode";
        case 1: return "MIDI";
        case 2: return "Instr.";
        // Other values give empty text, which showCurrentMode ignores, keeping the previous text.
        default: return {};
    }
}

void OperationModeButton::parameterChanged (const juce::String& parameterID, float)
{
    // Only the atomic flag is set here, since this may run on the audio thread.
    if (parameterID == Parameters::nameOperationMode)
        modeChanged.store (true);
}

void OperationModeButton::timerCallback()
{
    // exchange reads and clears in one step, so several changes between ticks give one refresh and
    // none is lost.
    if (modeChanged.exchange (false))
        showCurrentMode();
}

void OperationModeButton::showCurrentMode()
{
    if (auto* mode = valueTreeState.getRawParameterValue (Parameters::nameOperationMode))
    {
        const auto modeText = textForMode ((int) mode->load());

        if (modeText.isNotEmpty())
            setButtonText (modeText);
    }
}

void OperationModeButton::stepMode()
{
    // A parameter that is not a choice parameter makes the click do nothing.
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (Parameters::nameOperationMode));

    if (mode == nullptr)
        return;

    const auto current = mode->getIndex();
    // The index wraps, e.g. with three choices 2 steps to 0.
    const auto next = (current + 1) % mode->choices.size();

    // A click is an undo step of its own (together with the delay time it may keep,
    // below), and the host sees each change as a gesture, as from every other control.
    EditorAttachments::startUndoStep (valueTreeState);

    // Only a wrap back to choice 0 from a later one (with three choices, from 2) carries the MIDI
    // delay time over.
    if (next == 0 && current > 0)
    {
        // A value of 0 or less, such as the -1 before any note, leaves the delay time untouched.
        const auto lastMidiTimeMs = midiDelayTime ? midiDelayTime() : -1.0f;

        if (lastMidiTimeMs > 0.0f)
        {
            if (auto* delayTime = valueTreeState.getParameter (Parameters::nameGlobal_DelayTime))
            {
                const auto& range = delayTime->getNormalisableRange();
                // The time is clipped to the parameter's range before normalising, so a time above
                // the maximum is written as 1.
                EditorAttachments::setAsGesture (*delayTime,
                                                 range.convertTo0to1 (range.getRange().clipValue (lastMidiTimeMs)));
            }
        }
    }

    // next equals current only when there is a single choice; then nothing is written.
    if (next != current)
        EditorAttachments::setAsGesture (*mode, mode->convertTo0to1 ((float) next));
}
