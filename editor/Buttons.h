#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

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
    enum Direction { up = 0, down = 1, left = 2, right = 3 };
    enum Placement { iconOnly = 0, iconLeft = 1, iconRight = 2, iconAbove = 3 };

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
class OperationModeButton : public juce::TextButton,
                            public juce::AudioProcessorValueTreeState::Listener,
                            private juce::Timer
{
public:
    // midiDelayTimeMs reads the processor's last MIDI-derived delay time in ms (-1 before
    // any note); without it, leaving "MIDI Instr." never moves the delay time.
    explicit OperationModeButton (juce::AudioProcessorValueTreeState& state,
                                  std::function<float()> midiDelayTimeMs = {});
    ~OperationModeButton() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The click: the next play mode, keeping the last played pitch's delay time when
    // returning from "MIDI Instr." to the free mode.
    void stepMode();

    static juce::String textForMode (int mode);

    static constexpr int textRefreshIntervalMs = 20;

private:
    void timerCallback() override;
    void showCurrentMode();

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::function<float()> midiDelayTime;
    std::atomic<bool> modeChanged { false };
    ModeButtonLookAndFeel modeLookAndFeel;
};
