/*
 * Builds the main panel: the tape heads, circuit, tape amp, advanced panel, knobs, meters, LEDs
 * and buttons, each placed at fixed design coordinates. The constructor configures and adds the
 * children, then binds them to parameters through the editor's attachments, and sets the
 * look-and-feel last; the destructor clears it first. Buttons without an attachment (kill,
 * trigger, lock, routing) write to the processor or set parameters themselves, each as an undo
 * step of its own. A timer reads the parameters again to keep the safe-mode controls, warning LED,
 * routing label and delay-time knobs in step with changes made elsewhere.
 */
#include "PluginGUI.h"

#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
const char* const delayTimeTooltip =
    "Master Delay Time related to Tap 4. Accepts as input to the Text Box: \"C#2\" | \"bpm128\" | \"*1.33\".";

// Only the text colour changes and the box keeps its place, so a transparent colour hides a value
// without any change of layout.
void setTextBoxColour (juce::Slider& slider, juce::Colour colour)
{
    slider.setColour (juce::Slider::textBoxTextColourId, colour);
}
} // namespace

PluginGUI::PluginGUI (VantrelleEchoAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : audioProcessor (p), valueTreeState (state), tapeHeadsSection (p, state), circuitComponent (p, state),
      tapeAmp (p, state), triggerButton ("impulse", "Trigger", ButtonThemes::trigger),
      killButton ("kill", "Kill", ButtonThemes::kill), routingButton ("routing", "END", ButtonThemes::routing),
      safeButton ("safeMode", "Safe", ButtonThemes::safe), syncButton ("sync", "SYNC", ButtonThemes::sync),
      advancedPanel (p, state), advancedButton ("Advanced", ButtonThemes::advanced),
      modeButton (state, [&p] { return p.midiDelayTime.load(); })
{
    setWantsKeyboardFocus (true);
    startTimer (timerIntervalMs);

    addAndMakeVisible (panelComponent);
    addAndMakeVisible (circuitComponent);
    addAndMakeVisible (lockButton);
    addAndMakeVisible (tapeHeadsSection);
    tapeHeadsSection.setBounds (190, 45, 260, 195);
    tapeAmp.setBounds (210, 280, 220, 90);
    addAndMakeVisible (tapeAmp);

    advancedButton.setBounds (477, 363, 70, 30);
    advancedButton.setIconSize (8.0f, 6.0f);
    advancedButton.setIconPlacement (MyArrowButton::iconLeft);
    advancedButton.setTooltip ("Open/Close the advanced settings: Glide, Delay Time Modulation, Sidechain Compression.");
    advancedButton.setClickingTogglesState (true);
    // The open state is kept in the processor, so a reopened editor shows the panel as it was
    // left; no notification is sent, so the click handler does not run here.
    advancedButton.setToggleState (audioProcessor.isAdvancedPanelOpen, juce::dontSendNotification);
    addAndMakeVisible (advancedButton);
    advancedButton.onClick = [this] { onAdvancedClicked(); };
    advancedPanel.setVisible (audioProcessor.isAdvancedPanelOpen);
    // Added hidden; its visibility follows the same processor flag as the button.
    addChildComponent (advancedPanel);

    lockButton.addListener (this);
    lockButton.setBounds (63, 125, 20, 20);
    lockButton.setTooltip ("Locks Delay Time during preset changes.");
    lockButton.setToggleState (audioProcessor.isDelayTimeLocked.load(), juce::dontSendNotification);
    lockButton.setAlwaysOnTop (true);

    modeButton.setBounds (48, 68, 50, 20);
    modeButton.setTooltip ("Delay Modes: MIDI (tracks MIDI pitch: Tap 4 is root, Taps 3-2-1 are octaves above), "
                           "Instr (MIDI + synth pluck).");
    addAndMakeVisible (modeButton);
    modeButton.setAlwaysOnTop (true);

    syncButton.setBounds (48, 95, 50, 24);
    syncButton.setButtonText ("SYNC");
    syncButton.setName ("sync");
    syncButton.setClickingTogglesState (true);
    syncButton.setTooltip ("Synchronize Delay Time to Host BPM.");
    syncButton.setAlwaysOnTop (true);
    addAndMakeVisible (syncButton);
    syncAttachment = std::make_unique<ButtonAttachment> (valueTreeState, Parameters::nameSyncActive, syncButton);
    // The click swaps the two delay-time knobs at once; the timer repeats this for changes of the
    // sync parameter made elsewhere.
    syncButton.onClick = [this] { updateDelayTimeKnobs(); };

    routingButton.onClick = [this] { onRoutingClicked(); };
    setupTextButton (routingButton, {}, 570, 43, 60, 18, nullptr,
                     "Reverb Routing - PRE: reverb>delay>comp. POST: delay>reverb>comp. END: reverb on the final mix.");
    updateRoutingText(); // from the first paint on, not only from the timer's first tick

    setupTextButton (triggerButton, "Trigger", 55, 190, 50, 23, this, "Trigger a test click to hear the delay pattern.");

    // The fallback of 1 treats a missing safe-mode parameter as safe, so the kill button and
    // warning LED stay hidden.
    const auto safeOn = parameterValue (Parameters::nameSafeMode, 1.0f) > 0.5f;
    setupTextButton (
        safeButton, "Safe", 55, 285, 50, 23, nullptr,
        "Limit feedback level to prevent self-oscillation. When active, Feedback automations in the DAW are blocked.");
    safeButton.offStateText = "Unsafe";
    safeButton.onStateText = "Safe";
    safeButton.useStateTexts = true;
    safeButton.setClickingTogglesState (true);
    safeButton.setToggleState (safeOn, juce::dontSendNotification);

    setupTextButton (killButton, "Kill", 57, 242, 44, 20, this, "Instantly clear delay buffers and silence feedback.");
    // Kill is offered only while safe mode is off, the case where feedback can self-oscillate.
    killButton.setVisible (! safeOn);
    killButton.setAlwaysOnTop (true);

    addAndMakeVisible (warningLed);
    warningLed.setVisible (parameterValue (Parameters::nameSafeMode, 1.0f) == 0.0f);
    warningLed.setBounds (71, 265, 16, 16);
    warningLed.setTooltip ("Lights up when the overall feedback is in a self-oscillating configuration.");

    // Each meter is created before configMeter, which skips a null meter.
    dryMeterL = std::make_unique<Meter>();
    dryMeterR = std::make_unique<Meter>();
    wetMeterL = std::make_unique<Meter>();
    wetMeterR = std::make_unique<Meter>();
    delayWetMeter = std::make_unique<Meter>();
    feedbackMeter = std::make_unique<Meter>();
    mixMeter = std::make_unique<Meter>();
    // Each meter keeps a pointer to one of the processor's level atomics and reads it when drawn.
    configMeter (delayWetMeter.get(), "Delay Wet Out", 444, 78, 6, 40, audioProcessor.delay.echoLevelPostFader);
    delayWetMeter->setTooltip ("Echoes amplitude (post-fader).");
    configMeter (feedbackMeter.get(), "FeedbackOut", 190, 163, 6, 40, audioProcessor.delay.feedbackLevelPostFader);
    feedbackMeter->setTooltip ("Feedback amplitude (post-fader).");
    configMeter (mixMeter.get(), "Dry plus Wet merge", 542, 165, 6, 40, audioProcessor.mixLevel);
    mixMeter->setTooltip ("Mix of the Dry signal and the Compressor Wet output.");

    lfoLedL = std::make_unique<LED> (valueTreeState);
    lfoLedR = std::make_unique<LED> (valueTreeState);
    lfoLedL->setBounds (122, 22, 12, 12);
    lfoLedR->setBounds (140, 22, 12, 12);
    lfoLedL->setName ("LfoLedL");
    lfoLedR->setName ("LfoLedR");
    // The LEDs read the LFO values and the current delay time by pointer, from the processor.
    lfoLedL->lfoSource = &audioProcessor.delay.lfoValueL;
    lfoLedR->lfoSource = &audioProcessor.delay.lfoValueR;
    lfoLedL->delayTimeSource = &audioProcessor.currentDelayTime;
    lfoLedR->delayTimeSource = &audioProcessor.currentDelayTime;
    lfoLedL->baseTooltip = "Delay time Modulation Amount on channel L.";
    lfoLedR->baseTooltip = "Delay time Modulation Amount on channel R.";
    lfoLedL->setTooltip (lfoLedL->baseTooltip);
    lfoLedR->setTooltip (lfoLedR->baseTooltip);
    addAndMakeVisible (*lfoLedL);
    addAndMakeVisible (*lfoLedR);

    // The knobs in the order they are added: where each sits, its unit, the look-and-feel's
    // style for it, whether its value always shows (else only while it is dragged or the
    // light is on), and its tooltip.
    const struct
    {
        juce::Slider& slider;
        int x, y, width, height;
        const char* suffix;
        const char* style;
        bool alwaysShowValue;
        const char* tooltip;
    } knobs[] {
        // clang-format off
        { delayTimeSlider,       100,  69,  75, 75, " ms", "time",        true,  delayTimeTooltip },
        { syncDivisionSlider,    100,  69,  75, 75, "",    "time",        true,  "Master Delay Time (Synced to Host)." },
        { timeSpacingSlider,     198, 231, 243, 35, "",    "timeSpace",   false, "Spacing: set the rhythmic subdivision and groove of the 4 delay taps, from early clusters to late syncopations." },
        { inGainSlider,            0,  10,  50, 50, " dB", "volume",      true,  "Initial Input Gain. Pushing this parameter can saturate both the Dry & Wet signals." },
        { outGainSlider,         650,  10,  50, 50, " dB", "volume",      true,  "Final Output Gain. This is the last stage before the protective Hard-Clip." },
        { wetLevelSlider,        465,  69,  75, 75, " dB", "echo volume", true,  "Delay Output Gain. Can distort if pushed!" },
        { dryLevelSlider,        465, 221,  75, 75, " dB", "volume",      true,  "Dry signal Gain: Volume of the input signal unaffected by the FX." },
        { feedbackSlider,        100, 221,  75, 75, " %",  "feedback",    false, "Echoes Repeats. SAFE ON: Range is safely constrained. SAFE OFF: Full range unlocked (red = self-oscillation)." },
        { reverbMixSlider,       575,  77,  50, 50, " %",  "reverb",      true,  "Reverb Mix: Blends the incoming signal with the reverb tail." },
        { reverbDecaySlider,     575, 141,  50, 50, " s",  "reverb",      true,  "Reverb Decay: Sets the RT60 tail length, scaling from quick acoustic reflections to infinite ambient washes." },
        { reverbDiffusionSlider, 557, 205,  45, 45, "",    "reverb",      true,  "Diffusion: Controls echo smearing. Low values yield grainy reflections; high values create a lush, dense wash." },
        { reverbSizeSlider,      597, 205,  45, 45, "",    "reverb",      true,  "Size: Scales the physical dimensions of the simulated space, from tight rooms to massive acoustic halls." },
        { reverbHipassSlider,    557, 270,  45, 45, " Hz", "reverb",      true,  "Low-Cut: Cuts low frequencies inside the reverb loop to keep the tail clean and prevent low-end mud." },
        { reverbLowpassSlider,   597, 270,  45, 45, " Hz", "reverb",      true,  "High-Cut: Cuts high frequencies inside the reverb loop, simulating acoustic absorption for a darker tail." },
        { reverbModDepthSlider,  597, 333,  45, 45, "",    "reverb",      true,  "Modulation Depth: Sets the intensity of the pitch modulation, adding a rich chorus effect to the reverb tail." },
        { reverbModRateSlider,   557, 333,  45, 45, " Hz", "reverb",      true,  "Modulation Rate: Sets the speed of the LFOs modulating the reverb's internal delay lines." },
        // clang-format on
    };

    // Knobs are added in table order, so where they overlap a later one lies above an earlier one.
    // Delay time and sync division share one spot, and only one of them is shown.
    for (const auto& knob : knobs)
        setupSlider (knob.slider, knob.x, knob.y, knob.width, knob.height, knob.suffix, knob.tooltip, knob.style,
                     knob.alwaysShowValue);

    // Bound here ahead of the other sliders; updateDelayTimeKnobs then shows whichever of the two
    // knobs in that spot applies.
    syncDivisionAttachment =
        std::make_unique<SliderAttachment> (valueTreeState, Parameters::nameSyncDivision, syncDivisionSlider);
    updateDelayTimeKnobs();

    // Overrides the rotary style and text box that setupSlider gave it, turning it into a plain
    // horizontal slider.
    timeSpacingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    timeSpacingSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 10);
    timeSpacingSlider.setSliderSnapsToMousePosition (false);
    timeSpacingSlider.setAlwaysOnTop (true);

    addAndMakeVisible (lightButton);
    lightButton.setClickingTogglesState (true);
    lightButton.setToggleState (audioProcessor.isLightOn, juce::dontSendNotification);
    lightButton.setBounds (453, 159, 26, 26);
    lightButton.setTooltip ("Show/Hide Taps values in the text boxes.");
    lightButton.onClick = [this] {
        const auto on = lightButton.getToggleState();
        toggleAllTextBoxes (on);
        audioProcessor.isLightOn = on;
    };
    // Must run after the knobs are added: the walk in toggleAllTextBoxes only reaches children
    // already present.
    toggleAllTextBoxes (lightButton.getToggleState());

    // The overlay is added before the power button, and both stay on top, so the button stays
    // clickable above the overlay.
    addAndMakeVisible (bypassOverlay);
    addAndMakeVisible (powerButton);
    powerButton.setBounds (54, 18, 36, 36);
    powerButton.setTooltip ("Bypass the whole plugin.");
    bypassOverlay.setVisible (powerButton.getToggleState());
    bypassOverlay.setAlwaysOnTop (true);
    powerButton.setAlwaysOnTop (true);
    powerButton.onClick = [this] { onPowerClicked(); };

    configMeter (dryMeterL.get(), "DryL", 10, 80, 10, 310, audioProcessor.inputLevelL);
    dryMeterL->setTooltip ("Plugin Input Level on Channel L.");
    configMeter (dryMeterR.get(), "DryR", 25, 80, 10, 310, audioProcessor.inputLevelR);
    dryMeterR->setTooltip ("Plugin Input Level on Channel R.");
    configMeter (wetMeterL.get(), "WetL", 665, 80, 10, 310, audioProcessor.outputLevelL);
    wetMeterL->setTooltip ("Plugin Output Level on Channel L.");
    configMeter (wetMeterR.get(), "WetR", 680, 80, 10, 310, audioProcessor.outputLevelR);
    wetMeterR->setTooltip ("Plugin Output Level on Channel R.");

    addAndMakeVisible (signatureLink);
    signatureLink.setBounds (420, 0, 200, 15);
    signatureLink.setAlwaysOnTop (true);

    // Controls are bound only after they are configured and added, so each attachment's first
    // update lands on a fully set-up control.
    setupAttachments();

    // Set after all children exist; they take it from this component unless they have their own.
    setLookAndFeel (&mainLookAndFeel);
}

PluginGUI::~PluginGUI()
{
    // Cleared before the members go, so no child still refers to mainLookAndFeel when it is
    // destroyed.
    setLookAndFeel (nullptr);
    // Removes the listeners this panel added to lock, trigger and kill.
    lockButton.removeListener (this);
    triggerButton.removeListener (this);
    killButton.removeListener (this);
}

//==============================================================================
void PluginGUI::setupSlider (juce::Slider& slider, int x, int y, int width, int height, juce::String suffix,
                             juce::String tooltip, juce::String styleKey, bool alwaysShowValue)
{
    auto& sliderProperties = slider.getProperties();
    // A property named by the style key marks the knob for the look-and-feel, which draws it in
    // that style.
    sliderProperties.set (juce::Identifier (styleKey), true);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The text box is as wide as the knob and 14 high, below it.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, width, 14);
    slider.setTextValueSuffix (suffix);

    if (alwaysShowValue)
    {
        setTextBoxColour (slider, juce::Colours::white);
    }
    else
    {
        // A dynamic knob starts with its text and outline transparent; the two flags tell the drag
        // handlers and toggleAllTextBoxes how the knob behaves.
        sliderProperties.set (SliderProperties::isDynamicTextBox, true);
        sliderProperties.set (SliderProperties::isGlobalLightOn, false);
        setTextBoxColour (slider, juce::Colours::transparentBlack);
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

        // The value shows while the knob is dragged, and stays only while the light is on.
        slider.onDragStart = [&slider] { setTextBoxColour (slider, juce::Colours::white); };
        // After a drag, the value stays visible only while the light has set isGlobalLightOn on
        // this knob. The lambdas hold the slider by reference, and the slider is a member of this
        // panel.
        slider.onDragEnd = [&slider] {
            if (! (bool) slider.getProperties().getWithDefault (SliderProperties::isGlobalLightOn, false))
                setTextBoxColour (slider, juce::Colours::transparentBlack);
        };
    }

    slider.setBounds (x, y, width, height);
    slider.setTooltip (tooltip);

    // A knob is drawn again whenever the wiring or a meter under it moves, and drawing
    // one (strokes, gradients, dots) costs far more than copying its picture; the picture
    // is redrawn when the knob itself repaints (value, hover, colours, text box).
    PictureCache::attachTo (slider);
    addAndMakeVisible (slider);
}

void PluginGUI::updateRoutingText()
{
    if (auto* routing =
            dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (Parameters::nameRevRouting)))
    {
        // The plain value is rounded and clamped to the list of choices. For example, a value of 2
        // with three choices gives index 2 and the label "3: " followed by the third choice.
        const auto index = juce::jlimit (0, routing->choices.size() - 1,
                                         juce::roundToInt (parameterValue (Parameters::nameRevRouting, 0.0f)));
        const auto text = juce::String (index + 1) + ": " + routing->choices[index];

        // The timer calls this on every tick; an unchanged label is left alone.
        if (routingButton.getButtonText() != text)
            routingButton.setButtonText (text);
    }
}

void PluginGUI::setupTextButton (juce::TextButton& button, juce::String text, int x, int y, int width, int height,
                                 juce::Button::Listener* listener, juce::String tooltip)
{
    button.setButtonText (text);

    // Only trigger and kill route their clicks through buttonClicked; the others pass nullptr and
    // use onClick or an attachment.
    if (listener != nullptr)
        button.addListener (listener);

    button.setBounds (x, y, width, height);
    button.setTooltip (tooltip);
    addAndMakeVisible (button);
}

void PluginGUI::configMeter (Meter* meter, const juce::String& name, float x, float y, float width, float height,
                             juce::Atomic<float>& source)
{
    if (meter == nullptr)
        return;

    meter->setName (name);
    meter->setBounds ((int) x, (int) y, (int) width, (int) height);
    meter->source = &source;
    addAndMakeVisible (meter);
}

void PluginGUI::setupAttachments()
{
    // Each knob is bound to its parameter ID. An unknown ID leaves the slider unbound, as the
    // attachment documents.
    auto slider = [this] (const juce::String& id, juce::Slider& s) {
        return std::make_unique<SliderAttachment> (valueTreeState, id, s);
    };

    safeAttachment = std::make_unique<ButtonAttachment> (valueTreeState, Parameters::nameSafeMode, safeButton);
    inGainAttachment = slider (Parameters::nameInGain, inGainSlider);
    outGainAttachment = slider (Parameters::nameOutGain, outGainSlider);
    delayTimeAttachment = slider (Parameters::nameGlobal_DelayTime, delayTimeSlider);
    timeSpacingAttachment = slider (Parameters::nameGlobal_TimeSpacing, timeSpacingSlider);
    dryLevelAttachment = slider (Parameters::nameGlobal_DryLevel, dryLevelSlider);
    wetLevelAttachment = slider (Parameters::nameGlobal_WetLevel, wetLevelSlider);
    feedbackAttachment = slider (Parameters::nameGlobal_FeedbackLevel, feedbackSlider);
    reverbMixAttachment = slider (Parameters::nameRevDryWet, reverbMixSlider);
    reverbDecayAttachment = slider (Parameters::nameRevDecay, reverbDecaySlider);
    reverbLowpassAttachment = slider (Parameters::nameRevLowpass, reverbLowpassSlider);
    reverbHipassAttachment = slider (Parameters::nameRevHipass, reverbHipassSlider);
    reverbModDepthAttachment = slider (Parameters::nameRevModDepth, reverbModDepthSlider);
    reverbModRateAttachment = slider (Parameters::nameRevModRate, reverbModRateSlider);
    reverbDiffusionAttachment = slider (Parameters::nameRevDiffusion, reverbDiffusionSlider);
    reverbSizeAttachment = slider (Parameters::nameRevSize, reverbSizeSlider);
    // The power button is bound to the bypass parameter; onPowerClicked only shows or hides the
    // overlay.
    bypassAttachment = std::make_unique<ButtonAttachment> (valueTreeState, Parameters::nameBypassState, powerButton);
}

//==============================================================================
void PluginGUI::buttonClicked (juce::Button* button)
{
    if (button == &killButton)
    {
        // Feedback goes to normalised 0, its lowest value, as one complete gesture and one undo
        // step, so the host and undo see a single change. The processor's buffers are then cleared
        // even if the parameter is missing.
        if (auto* feedback = valueTreeState.getParameter (Parameters::nameGlobal_FeedbackLevel))
        {
            startUndoStep();
            feedback->beginChangeGesture();
            feedback->setValueNotifyingHost (0.0f);
            feedback->endChangeGesture();
        }

        audioProcessor.resetState();
    }
    else if (button == &triggerButton)
    {
        // Raises the processor's request flag; the click itself is produced on the processor's
        // side.
        audioProcessor.impulseRequested.exchange (true);
    }
    else if (button == &lockButton)
    {
        // Flips the processor's lock flag, so preset changes leave the delay time as it is while
        // it is set.
        audioProcessor.isDelayTimeLocked.store (! audioProcessor.isDelayTimeLocked.load());
    }
}

void PluginGUI::onAdvancedClicked()
{
    const auto open = advancedButton.getToggleState();
    audioProcessor.isAdvancedPanelOpen = open;
    // Stores the state in the processor first, because resized reads that flag to decide whether
    // to lay out the panel.
    advancedPanel.setVisible (open);
    resized();

    // Lets the owner react to the change, for example by resizing between the closed and open
    // heights.
    if (onAdvancedPanelToggled)
        onAdvancedPanelToggled (open);
}

void PluginGUI::updateDelayTimeKnobs()
{
    // Reads the parameter itself, not the button, so the knobs follow automation and state loads
    // as well as clicks.
    const auto synced = parameterValue (Parameters::nameSyncActive, 0.0f) > 0.5f;
    delayTimeSlider.setVisible (! synced);
    syncDivisionSlider.setVisible (synced);
}

void PluginGUI::onRoutingClicked()
{
    auto* routing = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (Parameters::nameRevRouting));

    if (routing == nullptr)
        return;

    // The index wraps around. For example, with three choices, index 2 steps to 0, and the index
    // is converted to a normalised value before it is set.
    const auto next = (routing->getIndex() + 1) % routing->choices.size();
    // A new undo step, so the routing click is not merged into the change before it.
    startUndoStep();
    routing->beginChangeGesture();
    routing->setValueNotifyingHost (routing->convertTo0to1 ((float) next));
    routing->endChangeGesture();
}

void PluginGUI::onPowerClicked()
{
    const auto on = powerButton.getToggleState();
    bypassOverlay.setVisible (on);

    if (on)
    {
        // The overlay goes to the front first and the power button after it, so the button stays
        // above the overlay.
        bypassOverlay.toFront (false);
        powerButton.toFront (false);
    }
}

void PluginGUI::toggleAllTextBoxes (bool show)
{
    // Four heads per row, in both the output and the feedback rows; a tile redraws its text only
    // when its setting actually changes.
    for (size_t i = 0; i < 4; ++i)
    {
        for (auto* tile : { &tapeHeadsSection.outputHeads[i], &tapeHeadsSection.feedbackHeads[i] })
        {
            if (tile->showValues != show)
            {
                tile->showValues = show;
                tile->updateTextDisplay();
            }
        }
    }

    // Walks every descendant, nested panels included, and changes only sliders marked dynamic. The
    // light state is stored in the slider, where its drag-end handler reads it.
    std::function<void (juce::Component&)> walk = [&walk, show] (juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
            {
                if ((bool) slider->getProperties().getWithDefault (SliderProperties::isDynamicTextBox, false))
                {
                    slider->getProperties().set (SliderProperties::isGlobalLightOn, show);
                    setTextBoxColour (*slider, show ? juce::Colours::white : juce::Colours::transparentBlack);
                }
            }

            walk (*child);
        }
    };
    walk (*this);
}

//==============================================================================
void PluginGUI::timerCallback()
{
    // A missing safe-mode parameter counts as safe, as in the constructor.
    const auto safe = parameterValue (Parameters::nameSafeMode, 1.0f) > 0.5f;
    const auto threshold = audioProcessor.delay.getFeedbackSafeThreshold();

    // The knob's SAFE range and colours; repainted only when they change (its value
    // repaints it by itself).
    if (safe != feedbackSlider.safeModeActive || threshold != feedbackSlider.safeThreshold
        || safe != feedbackSlider.feedbackLookAndFeel.safeModeActive)
        feedbackSlider.updateSafeLimit (safe, threshold);

    // The slider shows feedback in percent and the threshold is a fraction, with 0.001 of margin.
    // For example, with a threshold of 0.95, 96 % gives 0.96 > 0.951 and the LED lights, while 95
    // % leaves it dark.
    const auto lit = ! safe && (float) feedbackSlider.getValue() / 100.0f > threshold + 0.001f;

    // Repaints only when the LED's state changes, not on every tick.
    if (lit != warningLed.isLit)
    {
        warningLed.isLit = lit;
        warningLed.repaint();
    }

    killButton.setVisible (! safe);
    warningLed.setVisible (! safe);

    updateRoutingText();

    // Only in a mode above 0, and exchange clears the flag, so each MIDI change is applied once.
    if ((int) parameterValue (Parameters::nameOperationMode, 0.0f) > 0
        && audioProcessor.midiDelayTimeChanged.exchange (false))
    {
        const auto midiTime = audioProcessor.midiDelayTime.load();

        // A MIDI time of zero or less is ignored. Without a notification, the attachment is not
        // told, so the knob shows the MIDI time while the parameter keeps its own value.
        if (midiTime > 0.0f)
            delayTimeSlider.setValue (midiTime, juce::dontSendNotification);
    }

    updateDelayTimeKnobs();
}

void PluginGUI::resized()
{
    // Panel and circuit always cover the design area only; the advanced panel gets the space below
    // it.
    panelComponent.setBounds (0, 0, designWidth, designHeight);
    circuitComponent.setBounds (0, 0, designWidth, designHeight);

    // The advanced panel fills what lies under the design area, with 10 pixels cut off each side,
    // and is laid out only while it is open.
    if (audioProcessor.isAdvancedPanelOpen)
    {
        auto area = getLocalBounds();
        area.removeFromTop (designHeight);
        area.removeFromLeft (10);
        area.removeFromRight (10);
        advancedPanel.setBounds (area);
    }

    // The overlay covers everything, advanced panel included; the power button is brought back in
    // front of it after each layout.
    bypassOverlay.setBounds (getLocalBounds());
    bypassOverlay.toFront (false);
    powerButton.toFront (false);
}

// The parameter's own current value: an attachment's handler runs before the parameter
// state's stored copy of the value is updated.
// A click of the panel's own is an undo step of its own, as the bound controls' gestures
// are, not a part of whatever change came before it.
void PluginGUI::startUndoStep() { EditorAttachments::startUndoStep (valueTreeState); }

float PluginGUI::parameterValue (const juce::String& id, float fallback) const
{
    // The value is returned in plain units. For example, a three-choice parameter at normalised
    // 0.5 gives 1, and an unknown ID gives the caller's fallback.
    if (auto* parameter = valueTreeState.getParameter (id))
        return parameter->convertFrom0to1 (parameter->getValue());

    return fallback;
}
