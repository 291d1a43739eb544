/*
 * Drives the large tape-head tiles. A click switches a head on or off, a drag or the wheel sets
 * its level (vertical) and pan (horizontal), and a double-click opens a text entry for both. A
 * press opens host gestures on the level and pan parameters, and its release ends them. Each
 * action starts an EditorAttachments undo step, and a click's step is held back so that a
 * following double-click can withdraw it. A child TextEditor serves as both the read-only value
 * display and the entry. EditorFocusTracker listens globally while the entry is open and closes it
 * on a press elsewhere.
 */
#include "TapeHeadButton.h"

#include <utility>

namespace
{
const juce::Colour editorBackground = juce::Colours::black.withAlpha (0.4f);
constexpr float editorFontHeight = 9.5f;
constexpr float cornerSize = 4.0f;

// Reads the numbers of a typed text: tokens split at blanks, line ends, commas and colons,
// each reduced to its digits, signs and points; a token with none of those adds nothing.
juce::Array<double> numbersIn (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \n\r,:", "");
    tokens.removeEmptyStrings();

    juce::Array<double> numbers;

    // For instance, "Vol: 75.0\nPan: -20.0", as valueText writes it, splits into Vol, 75.0, Pan
    // and -20.0. Vol keeps nothing and drops out, leaving 75 and -20.
    for (const auto& token : tokens)
    {
        const auto kept = token.retainCharacters ("-0123456789.");

        if (kept.isNotEmpty())
            numbers.add (kept.getDoubleValue()); // longest valid leading number; "-" or "." read 0
    }

    return numbers;
}

float normalisedValueOf (const juce::RangedAudioParameter* parameter)
{
    // A missing parameter reads as 0 instead of being dereferenced.
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}
} // namespace

//==============================================================================
void EditorFocusTracker::mouseDown (const juce::MouseEvent& e)
{
    // Does nothing until a component to track is set, and nothing while that component is hidden.
    if (trackedComponent == nullptr || ! trackedComponent->isVisible())
        return;

    auto* pressed = e.eventComponent;

    // A press on the entry or on anything inside it is not a click outside.
    if (pressed == trackedComponent || trackedComponent->isParentOf (pressed))
        return;

    if (onClickOutside)
        onClickOutside();
}

//==============================================================================
BigTapeHeadButton::BigTapeHeadButton (juce::Colour colour, juce::String labelText)
    : headColour (colour), label (std::move (labelText))
{
    setButtonText ({});
    setClickingTogglesState (false); // mouseUp toggles, so that drags and Alt-clicks do not

    // Added hidden; updateTextDisplay and mouseDoubleClick decide when it shows.
    addChildComponent (valueEditor);
    valueEditor.setMultiLine (true, false);
    valueEditor.setReturnKeyStartsNewLine (false);
    // At rest the editor is a read-only display that lets clicks fall through to the button.
    // mouseDoubleClick makes it writable, and setEditorPassive turns it back.
    valueEditor.setReadOnly (true);
    valueEditor.setCaretVisible (false);
    valueEditor.setScrollbarsShown (false);
    valueEditor.setPopupMenuEnabled (false);
    valueEditor.setInterceptsMouseClicks (false, false);
    valueEditor.setJustification (juce::Justification::centredLeft);
    valueEditor.setColour (juce::TextEditor::backgroundColourId, editorBackground);
    valueEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    valueEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    valueEditor.setBorder (juce::BorderSize<int> (0));
    valueEditor.setFont (juce::Font (editorFontHeight, juce::Font::plain));

    // Escape discards the entry; Return applies it, and so does a click outside, through the
    // tracker.
    valueEditor.onEscapeKey = [this] { closeEditor (false); };
    valueEditor.onReturnKey = [this] { closeEditor (true); };

    focusTracker.trackedComponent = &valueEditor;
    focusTracker.onClickOutside = [this] { closeEditor (true); };

    // Runs for the tile's whole life so the cursor can follow the modifier keys while hovering;
    // the destructor stops it first.
    startTimer (cursorRefreshMs);
}

BigTapeHeadButton::~BigTapeHeadButton()
{
    stopTimer();

    // The tracker is registered only while the entry is open, so it is removed only then, leaving
    // the desktop no pointer to it once the tile is gone.
    if (trackerRegistered)
        juce::Desktop::getInstance().removeGlobalMouseListener (&focusTracker);

    // A tile can go (the editor closing) in the middle of a drag; the host must still see
    // every gesture it was told about end.
    endOpenGestures();

    // A click just made stays in the history when the editor closes.
    if (undoState != nullptr && switchParameter != nullptr
        && EditorAttachments::isStepHeldBack (*undoState, *switchParameter))
        EditorAttachments::recordHeldBackStep (*undoState);
}

// Editing is told by read-only being off, not by visibility, because the editor is also visible as
// a plain value display.
bool BigTapeHeadButton::isEditing() const { return ! valueEditor.isReadOnly(); }

juce::String BigTapeHeadButton::valueText (float level, float pan)
{
    // One decimal; a value that rounds to zero is shown as 0.0, never -0.0 (a centred pan
    // read back from the host can be a hair below 0.5).
    auto oneDecimal = [] (double v) { return juce::String (std::abs (v) < 0.05 ? 0.0 : v, 1); };

    // Level maps 0..1 to 0..100, and pan maps 0..1 to -50..50. Level 0.754 and pan 0.3 give "Vol:
    // 75.4" and "Pan: -20.0" on two lines, which numbersIn reads back as 75.4 and -20.
    return "Vol: " + oneDecimal ((double) level * 100.0) + "\nPan: " + oneDecimal (((double) pan * 2.0 - 1.0) * 50.0);
}

void BigTapeHeadButton::startUndoStep()
{
    if (undoState != nullptr)
        EditorAttachments::startUndoStep (*undoState);
}

bool BigTapeHeadButton::isSecondPressOfDoubleClick (const juce::MouseEvent& e) const
{
    // True only when this press is the second of a double-click and the first click's switch step
    // is still held back, the one case mouseDoubleClick can undo.
    return e.getNumberOfClicks() >= 2 && undoState != nullptr && switchParameter != nullptr
        && EditorAttachments::isStepHeldBack (*undoState, *switchParameter);
}

void BigTapeHeadButton::startDeferredUndoStep()
{
    // Opens the step at most once per press. The first drag move, Alt-release or held-wheel step
    // that needs it clears the flag.
    if (! undoStepDeferred)
        return;

    undoStepDeferred = false;
    startUndoStep();
}

void BigTapeHeadButton::beginGestures (bool level, bool pan)
{
    // Each axis opens only if it is asked for and its parameter exists. The parameter is set just
    // before begin, so the gesture is on the current one.
    if (level && levelParameter != nullptr)
    {
        levelGesture.setParameter (levelParameter);
        levelGesture.begin();
    }

    if (pan && panParameter != nullptr)
    {
        panGesture.setParameter (panParameter);
        panGesture.begin();
    }
}

void BigTapeHeadButton::endOpenGestures()
{
    // Called on every release, on a new press, on a double-click, by the entry and by the
    // destructor, so no gesture stays open.
    levelGesture.end();
    panGesture.end();
}

//==============================================================================
void BigTapeHeadButton::mouseDown (const juce::MouseEvent& e)
{
    if (valueEditor.isVisible() && isEditing() && getLocalBounds().toFloat().contains (e.position))
    {
        // The press belongs to the open editor; its release and any drag are ignored too,
        // even after the click-outside rule has closed the editor in the meantime.
        pressIgnored = true;
        return;
    }

    pressIgnored = false;
    isDragging = false;
    // Shift keeps the drag off the level and Ctrl keeps it off the pan. So Shift-drag moves only
    // pan, Ctrl-drag only level, and both keys together move neither; getMouseCursor shows the
    // same choice.
    editLevel = ! e.mods.isShiftDown();
    editPan = ! e.mods.isCtrlDown();

    // A press without a release in between (another pointer) must not open a second gesture.
    endOpenGestures();

    // The second press of a double-click must not record the first click's held-back step.
    secondPressOfDoubleClick = isSecondPressOfDoubleClick (e);
    // On a second press the undo step is put off until the press actually changes something. A
    // plain double-click thus leaves the held-back step for mouseDoubleClick to withdraw.
    undoStepDeferred = secondPressOfDoubleClick;

    if (secondPressOfDoubleClick)
        EditorAttachments::keepStepHeldBack (*undoState);
    else
        startUndoStep();

    beginGestures (editLevel, editPan);

    // Drags measure from these press-time values, not from the last move, so a drag sets an
    // absolute value and cannot drift.
    dragStartLevel = normalisedValueOf (levelParameter);
    dragStartPan = normalisedValueOf (panParameter);

    // The base class still gets the press, but clicking does not toggle (see the constructor); the
    // switch happens in mouseUp.
    juce::ToggleButton::mouseDown (e);
}

void BigTapeHeadButton::mouseDrag (const juce::MouseEvent& e)
{
    if (isEditing() || pressIgnored)
        return;

    if (! isDragging)
    {
        // Movement up to dragThresholdPixels still counts as a click. Only the first move past it
        // turns the press into a drag, opens any deferred step and refreshes the display.
        if (e.getDistanceFromDragStart() <= dragThresholdPixels)
            return;

        isDragging = true;
        startDeferredUndoStep();
        updateTextDisplay();
    }

    if (editLevel && levelParameter != nullptr)
    {
        const auto dy = (float) e.getDistanceFromDragStartY();
        // Upward movement is a negative dy, so dragging up raises the level. A rise of
        // dragPixelsForFullRange / 2 adds 0.5 to the starting value, clamped to 0..1. Pan uses the
        // same scale, with rightward movement raising it.
        levelParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartLevel - dy / dragPixelsForFullRange));
    }

    if (editPan && panParameter != nullptr)
    {
        const auto dx = (float) e.getDistanceFromDragStartX();
        panParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartPan + dx / dragPixelsForFullRange));
    }

    updateTextDisplay();
}

void BigTapeHeadButton::mouseUp (const juce::MouseEvent& e)
{
    if (isEditing())
    {
        endOpenGestures(); // the press that opened the editor (a double-click's second press)
        return;
    }

    if (pressIgnored)
    {
        pressIgnored = false;
        return;
    }

    // Only a release inside the tile without a drag counts as a click.
    if (! isDragging && getLocalBounds().toFloat().contains (e.position))
    {
        if (e.mods.isAltDown())
        {
            // Alt-click resets the edited axes to their defaults instead of switching. On a
            // double-click's second press, the deferred step opens here first.
            startDeferredUndoStep();

            if (editLevel && levelParameter != nullptr)
                levelParameter->setValueNotifyingHost (levelParameter->getDefaultValue());

            if (editPan && panParameter != nullptr)
                panParameter->setValueNotifyingHost (panParameter->getDefaultValue());
        }
        else if (secondPressOfDoubleClick && e.getNumberOfClicks() >= 2)
        {
            // The double-click follows this release and takes the first click back.
        }
        else
        {
            // The switch value from before the toggle goes with the held-back step, so a following
            // double-click can restore it.
            const auto before = switchParameter != nullptr ? switchParameter->getValue() : 0.0f;
            setToggleState (! getToggleState(), juce::sendNotification);

            if (undoState != nullptr && switchParameter != nullptr)
                EditorAttachments::holdBackStep (*undoState, *switchParameter, before);
        }
    }

    endOpenGestures();
    undoStepDeferred = false;
    // The flag survives only a release that is itself part of a double-click. mouseDoubleClick,
    // which comes afterwards, can then still find it; any other release clears it.
    secondPressOfDoubleClick = secondPressOfDoubleClick && e.getNumberOfClicks() >= 2;
    isDragging = false;
    updateTextDisplay();

    juce::ToggleButton::mouseUp (e);
}

void BigTapeHeadButton::mouseDoubleClick (const juce::MouseEvent&)
{
    // Typing is a gesture of its own, when the entry is applied; the press ends here.
    endOpenGestures();

    // The first click switched the head; this puts it back and leaves no undo step.
    if (std::exchange (secondPressOfDoubleClick, false))
        EditorAttachments::withdrawHeldBackStep (*undoState, *switchParameter);
    // Turns the display into an entry: it takes clicks, becomes writable with a caret, and starts
    // with the current values fully selected, so typing replaces them.
    valueEditor.setInterceptsMouseClicks (true, true);
    valueEditor.setReadOnly (false);
    valueEditor.setCaretVisible (true);
    valueEditor.setColour (juce::TextEditor::backgroundColourId, editorBackground);
    valueEditor.setText (valueText (displayedLevel, displayedPan), false);
    valueEditor.setVisible (true);

    if (valueEditor.isShowing())
        valueEditor.grabKeyboardFocus();

    valueEditor.selectAll();

    // Registered only while the entry is open. closeEditor and the destructor remove it, and
    // trackerRegistered records which state applies.
    juce::Desktop::getInstance().addGlobalMouseListener (&focusTracker);
    trackerRegistered = true;
}

void BigTapeHeadButton::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isEditing())
        return;

    // isReversed cancels the system's reversed scrolling, so scrolling up still raises the value.
    // Smooth trackpad input and stepped notches each get their own factor.
    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const auto factor = wheel.isSmooth ? smoothWheelFactor : steppedWheelFactor;

    const auto movesPan = e.mods.isShiftDown();
    // Shift moves pan, otherwise the wheel moves level. An axis turned off by the modifiers of the
    // last press is not moved at all.
    auto* parameter = movesPan ? (editPan ? panParameter : nullptr) : (editLevel ? levelParameter : nullptr);

    if (parameter == nullptr)
        return;

    const auto newValue = juce::jlimit (0.0f, 1.0f, parameter->getValue() + delta * factor);
    auto& gesture = movesPan ? panGesture : levelGesture;

    // While the tile is pressed, a wheel step joins that press's gesture and step. Otherwise it
    // gets an undo step and a gesture of its own, opened and closed around this one change.
    if (gesture.isHeld())
    {
        startDeferredUndoStep();
        parameter->setValueNotifyingHost (newValue); // a step while pressed joins the press
    }
    else
    {
        startUndoStep();
        beginGestures (! movesPan, movesPan);
        parameter->setValueNotifyingHost (newValue);
        gesture.end();
    }

    updateTextDisplay();
}

juce::MouseCursor BigTapeHeadButton::getMouseCursor()
{
    if (isEditing())
        return juce::MouseCursor::NormalCursor;

    // The keys are read in real time, because no mouse event carries them while the pointer only
    // hovers.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    const auto shift = mods.isShiftDown(), ctrl = mods.isCtrlDown();

    if (shift && ! ctrl)
        return juce::MouseCursor::LeftRightResizeCursor;

    if (ctrl && ! shift)
        return juce::MouseCursor::UpDownResizeCursor;

    // With neither key or both keys, the crosshair is shown.
    return juce::MouseCursor::CrosshairCursor;
}

void BigTapeHeadButton::resized()
{
    // The editor covers the tile inset by 4 px at the sides and 3 px at the top, leaving 27 px
    // free at the bottom. jmax keeps the size non-negative on a small tile.
    valueEditor.setBounds (4, 3, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 30));
}

void BigTapeHeadButton::inputAttemptWhenModal()
{
    // A click blocked by a modal component applies and closes the entry, as a click outside would.
    if (valueEditor.isVisible() && isEditing())
        closeEditor (true);
}

void BigTapeHeadButton::timerCallback()
{
    // Follows Shift and Ctrl while hovering, so the cursor shows the axis a drag would move.
    if (isMouseOver() && ! isDragging)
        setMouseCursor (getMouseCursor());
}

//==============================================================================
void BigTapeHeadButton::updateTextDisplay()
{
    // While the user is typing, the text is theirs and is left as typed.
    if (isEditing())
        return;

    if (showValues)
        valueEditor.setText (valueText (displayedLevel, displayedPan), false);

    // Repaints only when visibility flips, since paintButton draws an outline only while the
    // editor is visible.
    const auto visibilityChanged = valueEditor.isVisible() != showValues;
    valueEditor.setVisible (showValues);

    if (visibilityChanged)
        repaint();
}

void BigTapeHeadButton::setEditorPassive()
{
    valueEditor.setInterceptsMouseClicks (false, false);
    valueEditor.setColour (juce::TextEditor::backgroundColourId, editorBackground);
    valueEditor.setReadOnly (true);
    valueEditor.setCaretVisible (false);
}

void BigTapeHeadButton::closeEditor (bool applyValues)
{
    // Does nothing when no entry is open, so Escape, Return, a click outside and a modal click can
    // call it in any order.
    if (! isEditing())
        return;

    juce::Desktop::getInstance().removeGlobalMouseListener (&focusTracker);
    trackerRegistered = false;

    if (applyValues)
    {
        const auto numbers = numbersIn (valueEditor.getText());
        // One number sets only the level, and two set both; any further numbers are ignored.
        const auto setsLevel = numbers.size() >= 1 && levelParameter != nullptr;
        const auto setsPan = numbers.size() >= 2 && panParameter != nullptr;

        if (setsLevel || setsPan)
        {
            // Any gesture still open from a press is ended and a new undo step is opened, so the
            // typed values form a step and gesture of their own.
            endOpenGestures();
            startUndoStep();
            beginGestures (setsLevel, setsPan);
        }

        // Level is typed as a percentage: 80 becomes 0.8, clamped to 0..1.
        if (setsLevel)
            levelParameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, numbers[0] / 100.0));

        if (setsPan)
        {
            const auto p = numbers[1];
            // Pan is typed from -50 to 50 and clamped there: 25 gives (25 + 50) / 100 = 0.75, and
            // -80 gives 0.
            const auto pan = p < -50.0 ? 0.0 : (p > 50.0 ? 1.0 : (p + 50.0) / 100.0);
            panParameter->setValueNotifyingHost ((float) pan);
        }

        endOpenGestures();

        // The press that closed the editor may have begun its own step already (on
        // another tile); it must not take in these values, nor these values it.
        if (setsLevel || setsPan)
            startUndoStep();
    }

    // Back to a passive display either way; updateTextDisplay then hides it or shows the current
    // values.
    setEditorPassive();
    updateTextDisplay();
}

//==============================================================================
void BigTapeHeadButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto highlighted = shouldDrawButtonAsHighlighted;
    // The body is inset by 2 px on each side, and w and h are its size, so bottom and right are
    // its far edges.
    const auto w = (float) juce::jmax (0, getWidth() - 4);
    const auto h = (float) juce::jmax (0, getHeight() - 4);
    const juce::Rectangle<float> body (2.0f, 2.0f, w, h);
    const auto bottom = h + 2.0f;
    const auto right = w + 2.0f;
    const auto centreX = 2.0f + w * 0.5f;
    // The guide lines sit at a quarter, a half and three quarters of the body's width.
    const auto leftLineX = 2.0f + w * 0.25f;
    const auto rightLineX = (w + 2.0f) - w * 0.25f;

    auto drawGuides = [&] (float centreAlpha, float sideAlpha) {
        g.setColour (juce::Colours::white.withAlpha (centreAlpha));
        g.drawLine (centreX, 6.0f, centreX, bottom - 4.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (sideAlpha));
        g.drawLine (leftLineX, 10.0f, leftLineX, bottom - 8.0f, 1.0f);
        g.drawLine (rightLineX, 10.0f, rightLineX, bottom - 8.0f, 1.0f);
    };

    if (! getToggleState())
    {
        g.setColour (juce::Colours::black.withAlpha (highlighted ? 0.5f : 0.6f));
        g.fillRoundedRectangle (body, cornerSize);
        drawGuides (0.05f, 0.03f);
        g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.15f : 0.05f));
        g.drawRoundedRectangle (body, cornerSize, 1.0f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (body, cornerSize);
        drawGuides (0.15f, 0.08f);

        // The meter brightens the fill, reaching full glow at a meter level of about 0.45 (1 /
        // 2.2).
        const auto glow = juce::jlimit (0.0f, 1.0f, meterLevel * 2.2f);
        const auto level = juce::jlimit (0.0f, 1.0f, displayedLevel);
        const auto pan = juce::jlimit (0.0f, 1.0f, displayedPan);

        const auto base = highlighted ? headColour.brighter (0.2f) : headColour;
        const auto fill = base.interpolatedWith (juce::Colours::white, 0.6f * glow).withAlpha (0.6f + 0.4f * glow);

        // The pan marker's x, kept between 5 and w - 1.
        auto panX = 2.0f + pan * w;
        if (panX < 5.0f)
            panX = 5.0f;
        else if (panX > w - 1.0f)
            panX = w - 1.0f;

        // Level 0 puts the surface at the bottom edge and level 1 at the top (y = 2), so
        // fillHeight is h times the level. With h = 100 and level 0.5, levelY is 52 and fillHeight
        // is 50.
        const auto levelY = bottom + (2.0f - bottom) * level;
        const auto fillHeight = bottom - levelY;

        // The surface stays at the level line on the side the pan leans to and slopes down
        // toward the other side, reaching the bottom at full pan.
        if (fillHeight > 0.0f)
        {
            juce::Path shape;
            shape.startNewSubPath (2.0f, bottom);
            shape.lineTo (right, bottom);

            if (pan < 0.5f)
            {
                // With pan 0.25 in that example, the right edge drops by 2 * 0.25 * 50 = 25, to y
                // 77; at pan 0 it reaches the bottom.
                const auto rightY = levelY + 2.0f * (0.5f - pan) * fillHeight;
                shape.lineTo (right, rightY);
                shape.lineTo (panX + 1.0f, levelY);
                shape.lineTo (2.0f, levelY);
            }
            else
            {
                const auto leftY = levelY + 2.0f * (pan - 0.5f) * fillHeight;
                shape.lineTo (right, levelY);
                shape.lineTo (panX - 1.0f, levelY);
                shape.lineTo (2.0f, leftY);
            }

            shape.closeSubPath();

            juce::Path bodyPath;
            bodyPath.addRoundedRectangle (body, cornerSize);

            juce::Graphics::ScopedSaveState clip (g);
            // The fill is clipped to the rounded body, so the square-cornered shape does not spill
            // past the rounded corners.
            g.reduceClipRegion (bodyPath);
            // A radial gradient that is bright at the marker on the surface and fades toward the
            // bottom centre.
            g.setGradientFill (juce::ColourGradient (fill.brighter (0.3f), panX, levelY,
                                                     fill.darker (0.5f).withAlpha (0.2f), centreX, bottom, true));
            g.fillPath (shape);
        }

        // The marker bar is drawn only when the fill is taller than 2 px and the level is above
        // zero.
        if (fillHeight - 2.0f > 0.0f && level > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.fillRect (panX - 1.0f, levelY, 2.0f, fillHeight - 2.0f);
        }

        g.setColour (base.withAlpha (highlighted ? 0.8f : 0.5f));
        g.drawRoundedRectangle (body, cornerSize, 1.0f);
    }

    if (valueEditor.isVisible())
    {
        // An outline in the head's colour marks a tile whose values are on show or being typed.
        g.setColour (headColour.withAlpha (0.8f));
        g.drawRoundedRectangle (body, cornerSize, 1.0f);
    }
}
