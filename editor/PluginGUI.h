#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <functional>
#include <memory>

#include "AdvancedPanel.h"
#include "Buttons.h"
#include "FeedbackKnob.h"
#include "LookAndFeels.h"
#include "Meters.h"
#include "PanelDrawing.h"
#include "PictureCache.h"
#include "ParameterAttachments.h"
#include "SpacingCarousel.h"
#include "TapeAmp.h"
#include "TapeHeadsSection.h"
#include "ValueSliders.h"

class VantrelleEchoAudioProcessor;

// The main panel: 700 x 400 design pixels, 700 x 495 while the advanced panel is open.
// Owns and places every main control, the tape-heads section, the tone box, the advanced
// panel, the meters, LEDs and drawings, and binds the controls to their parameters.
//
// Members are declared in an order that matters: the look-and-feel first so it dies last,
// every attachment after the control it binds, so it goes before that control.
// Message thread only; values from the audio thread arrive through the processor's
// atomics (read by the meters, LEDs and this panel's 33 ms timer) and the attachments.
class PluginGUI : public juce::Component, public juce::Button::Listener, public SharedTimer
{
public:
    using SliderAttachment = EditorAttachments::SliderAttachment;
    using ButtonAttachment = EditorAttachments::ButtonAttachment;

    PluginGUI (VantrelleEchoAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~PluginGUI() override;

    // Called with the new state whenever the Advanced button is clicked; the editor that
    // holds the panel resizes itself here.
    std::function<void (bool)> onAdvancedPanelToggled;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void setupSlider (juce::Slider& slider, int x, int y, int width, int height, juce::String suffix,
                      juce::String tooltip, juce::String styleKey, bool alwaysShowValue);
    // The routing button's text from the REVROUTING parameter ("3: END").
    void updateRoutingText();
    void setupTextButton (juce::TextButton& button, juce::String text, int x, int y, int width, int height,
                          juce::Button::Listener* listener, juce::String tooltip);
    void configMeter (Meter* meter, const juce::String& name, float x, float y, float width, float height,
                      juce::Atomic<float>& source);
    void setupAttachments();

    // Shows or hides every dynamic value text of the panel and the values of the head tiles.
    void toggleAllTextBoxes (bool show);

    static constexpr int timerIntervalMs = 33;
    static constexpr int designWidth = 700, designHeight = 400, advancedPanelHeight = 95;

    VantrelleEchoAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    MyLookAndFeel mainLookAndFeel;
    TapeHeadsSectionComponent tapeHeadsSection;
    CircuitComponent circuitComponent;
    PanelComponent panelComponent;
    WarningLED warningLed;
    TapeAmpComponent tapeAmp;
    CustomButton triggerButton, killButton, routingButton, safeButton, syncButton;
    std::unique_ptr<ButtonAttachment> syncAttachment;
    AdvancedPanel advancedPanel;
    MyArrowButton advancedButton;
    LockButton lockButton;
    OperationModeButton modeButton;
    std::unique_ptr<ButtonAttachment> safeAttachment;
    LightButton lightButton;
    BypassOverlay bypassOverlay;
    PowerButton powerButton;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    std::unique_ptr<Meter> dryMeterL, dryMeterR, wetMeterL, wetMeterR, delayWetMeter, feedbackMeter, mixMeter;
    DelayTimeSlider delayTimeSlider;
    juce::Slider syncDivisionSlider;
    std::unique_ptr<LED> lfoLedL, lfoLedR;
    std::unique_ptr<SliderAttachment> syncDivisionAttachment;
    DynamicSlider feedbackSlider;
    SpacingCarouselSlider timeSpacingSlider;
    GainSlider dryLevelSlider, wetLevelSlider;
    std::unique_ptr<SliderAttachment> delayTimeAttachment, timeSpacingAttachment, dryLevelAttachment,
        wetLevelAttachment, feedbackAttachment;
    CustomSlider reverbMixSlider, reverbDecaySlider, reverbModDepthSlider, reverbDiffusionSlider, reverbSizeSlider;
    HertzSlider reverbLowpassSlider, reverbHipassSlider, reverbModRateSlider;
    std::unique_ptr<SliderAttachment> reverbMixAttachment, reverbDecayAttachment, reverbLowpassAttachment,
        reverbHipassAttachment, reverbModDepthAttachment, reverbModRateAttachment, reverbDiffusionAttachment,
        reverbSizeAttachment;
    GainSlider inGainSlider, outGainSlider;
    std::unique_ptr<SliderAttachment> inGainAttachment, outGainAttachment;
    SignatureLink signatureLink;

private:
    void onAdvancedClicked();
    void updateDelayTimeKnobs();
    void onRoutingClicked();
    void onPowerClicked();
    void startUndoStep();
    float parameterValue (const juce::String& id, float fallback) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
