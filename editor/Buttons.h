#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <atomic>
#include <functional>

#include "LookAndFeels.h"

// The seven colours of a themed button.
struct ButtonTheme
{
    juce::Colour backgroundOff;
    juce::Colour backgroundOn;
    juce::Colour outlineOff;
    juce::Colour outlineOn;
    juce::Colour textOff;
    juce::Colour textOn;
    juce::Colour accent; // pressed fill and outline, hover outline and text
};

namespace ButtonThemes
{
// Every theme in use has this as its off fill (opaque black).
inline const juce::Colour darkBase = juce::Colours::black.darker (0.2f);

// The main panel's buttons.
inline const ButtonTheme trigger { darkBase,
                                   juce::Colour (0xff2c2d30),
                                   juce::Colour (0xff303030),
                                   juce::Colour (0xff080808),
                                   juce::Colour (0xff777777),
                                   juce::Colours::white,
                                   juce::Colour (0xff5e5e63) };
inline const ButtonTheme kill { darkBase,
                                juce::Colours::red.darker (0.2f),
                                juce::Colour (0xff3a2020),
                                juce::Colours::red.darker (0.8f),
                                juce::Colour (0xccff3333).darker (0.1f),
                                juce::Colours::white,
                                juce::Colour (0xccff3333) };
inline const ButtonTheme routing { darkBase,
                                   juce::Colour (0xff526e46),
                                   juce::Colour (0xff444444),
                                   juce::Colour (0xff1a2416),
                                   juce::Colour (0xff5c8a51),
                                   juce::Colour (0xffd1ebd1),
                                   juce::Colour (0xff5c8a51) };
inline const ButtonTheme safe { darkBase,
                                juce::Colour (0xff004a11),
                                juce::Colour (0xff0a0a0a),
                                juce::Colour (0xff112b16),
                                juce::Colour (0xff4a544b),
                                juce::Colours::white,
                                juce::Colour (0xff3bf55a) };
// Also the advanced panel's sidechain button.
inline const ButtonTheme sync { darkBase,
                                juce::Colours::goldenrod.darker (0.8f),
                                juce::Colour (0xff555555),
                                juce::Colour (0xff2b1f00),
                                juce::Colours::goldenrod.darker (0.2f),
                                juce::Colours::white,
                                juce::Colours::goldenrod.darker (0.4f) };
inline const ButtonTheme advanced { darkBase,
                                    juce::Colour (0xff080809),
                                    juce::Colour (0xffff8c00).darker (0.9f),
                                    juce::Colour (0xffff8c00),
                                    juce::Colours::orange.darker (0.1f),
                                    juce::Colour (0xffffb347),
                                    juce::Colour (0xffff8c00) };
} // namespace ButtonThemes

// An embedded SVG icon as a drawable, null when the bytes do not parse.
std::unique_ptr<juce::Drawable> drawableFromSvg (const char* data, int numBytes);

// Text button in a ButtonTheme; can show its own text for each toggle state.
class CustomButton : public juce::TextButton
{
public:
    CustomButton (const juce::String& name, const juce::String& buttonText, ButtonTheme theme);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    ButtonTheme theme;
    bool useStateTexts = false;
    juce::String offStateText, onStateText;
};

// Padlock toggle of the delay-time lock.
class LockButton : public juce::ToggleButton
{
public:
    LockButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::Drawable> onIcon, offIcon;
};

// Power symbol toggle; red while on (the panel binds it to the bypass).
class PowerButton : public juce::ToggleButton
{
public:
    PowerButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::Drawable> onIcon, offIcon;
};

// Light-bulb toggle that shows all value texts.
class LightButton : public juce::ToggleButton
{
public:
    LightButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::Drawable> icon;
};

// Themed toggle with an arrow icon beside, above or instead of its text.
class MyArrowButton : public juce::ToggleButton
{
public:
    enum Direction
    {
        up = 0,
        down = 1,
        left = 2,
        right = 3
    };
    enum Placement
    {
        iconOnly = 0,
        iconLeft = 1,
        iconRight = 2,
        iconAbove = 3
    };

    MyArrowButton (const juce::String& buttonText, ButtonTheme theme);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void setIconSize (float newIconSize, float newIconGap);
    void setIconPlacement (int newPlacement);

    ButtonTheme theme;
    int onDirection = down, offDirection = right;
    int iconPlacement = iconOnly;
    float textSize = 12.0f;
    float iconSize = 0.0f; // 0: automatic
    float iconGap = 0.0f;
    juce::Colour lastIconColour = juce::Colours::black;
    std::unique_ptr<juce::Drawable> arrowUp, arrowDown, arrowLeft, arrowRight;

private:
    void loadIcons();
    juce::Drawable* arrowFor (int direction) const;
};

// Steps the play mode (OPMODE) on click and shows it as "Mode", "MIDI" or "Instr.".
//
// It listens to OPMODE itself. The listener may be called on any thread, the audio thread
// included, so it only raises a flag; a timer on the message thread picks the flag up and
// sets the text from the parameter's value at that moment.
class OperationModeButton : public juce::TextButton, public juce::AudioProcessorValueTreeState::Listener, private SharedTimer
{
public:
    // midiDelayTimeMs reads the processor's last MIDI-derived delay time in ms (-1 before
    // any note); leaving "MIDI Instr." writes it into the delay time. Required: a panel
    // without it would silently lose that rule.
    OperationModeButton (juce::AudioProcessorValueTreeState& state, std::function<float()> midiDelayTimeMs);
    ~OperationModeButton() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The click: the next play mode, keeping the last played pitch's delay time when
    // returning from "MIDI Instr." to the free mode.
    void stepMode();

    static juce::String textForMode (int mode);

    static constexpr int textRefreshIntervalMs = 16;

private:
    void timerCallback() override;
    void showCurrentMode();

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::function<float()> midiDelayTime;
    std::atomic<bool> modeChanged { false };
    ModeButtonLookAndFeel modeLookAndFeel;
};
