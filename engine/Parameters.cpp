/*
 * Defines the plug-in's parameters: createParameterLayout builds each float, bool and choice
 * parameter with its ID, host name, range, step and default, and the order of its layout.add calls
 * is the order the processor lists them in. allIds holds the same IDs in the same order for
 * isParameterId, and addListenerToAllParameters hooks one listener to each parameter that has an
 * ID. Float ranges use either a fixed skew or one from skewForCentre, which fixes the value at
 * mid-travel.
 */
#include "Parameters.h"

#include <cmath>

namespace Parameters
{
namespace
{
using Range = juce::NormalisableRange<float>;

// The skew that puts `centre` at mid-travel of a control running from start to end.
float skewForCentre (float start, float end, float centre)
{
    // A NormalisableRange maps position p in 0..1 to start + (end - start) * p^(1/skew); requiring
    // p = 0.5 to land on centre gives this formula. For 20..2000 with centre 400: log(0.5) /
    // log(380 / 1980) = -0.693 / -1.651, about 0.42. It needs start < centre < end: a centre at
    // start gives a skew of 0, and one at end divides by zero.
    return (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name, Range range,
                                                      float defaultValue)
{
    // Each parameter's ID carries version hint 0, whichever factory creates it.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
}
} // namespace

// The order of the add calls becomes each parameter's index in the processor's list, so inserting
// one in the middle shifts the index of every parameter after it.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Shared by the input, dry, delay and output gains, in 0.1 dB steps. Skew 0.769231 puts -60 +
    // 78 * 0.5^1.3, about -28.3 dB, at mid-travel, so the lower half of travel covers 31.7 dB and
    // the upper half 46.3 dB.
    const Range gainRange { -60.0f, 18.0f, 0.1f, 0.769231f };

    layout.add (makeFloat (nameInGain, "IN Gain (dB)", gainRange, defaultInGain));
    layout.add (makeBool (nameSyncActive, "Sync", defaultSyncActive));
    layout.add (makeChoice (nameSyncDivision, "Sync Division", syncDivisions, defaultSyncDivision));
    // Skew 0.3 puts about 1985 ms at mid-travel, so half the control covers 1 ms to about 2 s, in
    // 0.01 ms steps.
    layout.add (makeFloat (nameGlobal_DelayTime, "Delay Time (ms)", Range { 1.0f, 20000.0f, 0.01f, 0.3f },
                           defaultGlobalDelayTime));
    layout.add (makeFloat (nameGlobal_TimeSpacing, "Tap Spacing", Range { 1.0f, 9.0f, 0.001f, 1.0f }, defaultTimeSpacing));
    layout.add (makeFloat (nameGlobal_DryLevel, "Dry Level (dB)", gainRange, defaultGlobalDryLevel));
    layout.add (makeFloat (nameGlobal_WetLevel, "Delay Level (dB)", gainRange, defaultGlobalWetLevel));
    // Linear from 0 to 120 %, so the global level can be set past 100 %.
    layout.add (makeFloat (nameGlobal_FeedbackLevel, "Fb Level (%)", Range { 0.0f, 120.0f, 0.01f, 1.0f },
                           defaultGlobalFeedbackLevel));

    const juce::String feedbackIds[] { nameFeedback_Head1, nameFeedback_Head2, nameFeedback_Head3, nameFeedback_Head4 };
    const float feedbackDefaults[] { defaultFeedback_Head1, defaultFeedback_Head2, defaultFeedback_Head3,
                                     defaultFeedback_Head4 };
    // Each per-head loop pairs an ID array with a defaults array in the same head order; the label
    // uses h + 1, so index 0 is shown as head 1.
    for (int h = 0; h < 4; ++h)
        layout.add (makeFloat (feedbackIds[h], juce::String (h + 1) + " Fb Vol", Range { 0.0f, 100.0f, 0.1f, 1.0f },
                               feedbackDefaults[h]));

    const juce::String wetIds[] { nameWetLevel_Head1, nameWetLevel_Head2, nameWetLevel_Head3, nameWetLevel_Head4 };
    const float wetDefaults[] { defaultWetLevel_Head1, defaultWetLevel_Head2, defaultWetLevel_Head3,
                                defaultWetLevel_Head4 };
    for (int h = 0; h < 4; ++h)
        layout.add (makeFloat (wetIds[h], juce::String (h + 1) + " Out Vol", Range { 0.0f, 100.0f, 0.1f, 1.0f },
                               wetDefaults[h]));

    const juce::String feedbackPanIds[] { nameFeedbackPan_Head1, nameFeedbackPan_Head2, nameFeedbackPan_Head3,
                                          nameFeedbackPan_Head4 };
    const float feedbackPanDefaults[] { defaultFeedbackPan_Head1, defaultFeedbackPan_Head2, defaultFeedbackPan_Head3,
                                        defaultFeedbackPan_Head4 };
    // Both pan kinds run linearly from -50 to 50, with 0 at mid-travel.
    for (int h = 0; h < 4; ++h)
        layout.add (makeFloat (feedbackPanIds[h], juce::String (h + 1) + " Fb Pan", Range { -50.0f, 50.0f, 0.1f, 1.0f },
                               feedbackPanDefaults[h]));

    const juce::String panIds[] { namePan_Head1, namePan_Head2, namePan_Head3, namePan_Head4 };
    const float panDefaults[] { defaultPan_Head1, defaultPan_Head2, defaultPan_Head3, defaultPan_Head4 };
    for (int h = 0; h < 4; ++h)
        layout.add (makeFloat (panIds[h], juce::String (h + 1) + " Out Pan", Range { -50.0f, 50.0f, 0.1f, 1.0f },
                               panDefaults[h]));

    const juce::String feedbackOnIds[] { nameFeedbackActive_Head1, nameFeedbackActive_Head2, nameFeedbackActive_Head3,
                                         nameFeedbackActive_Head4 };
    const float feedbackOnDefaults[] { defaultFeedbackActive_Head1, defaultFeedbackActive_Head2,
                                       defaultFeedbackActive_Head3, defaultFeedbackActive_Head4 };
    // Switch defaults are held as floats; any non-zero default starts the switch on.
    for (int h = 0; h < 4; ++h)
        layout.add (makeBool (feedbackOnIds[h], juce::String (h + 1) + " Fb On", feedbackOnDefaults[h] != 0.0f));

    const juce::String echoOnIds[] { nameEchoActive_Head1, nameEchoActive_Head2, nameEchoActive_Head3,
                                     nameEchoActive_Head4 };
    const float echoOnDefaults[] { defaultEchoActive_Head1, defaultEchoActive_Head2, defaultEchoActive_Head3,
                                   defaultEchoActive_Head4 };
    for (int h = 0; h < 4; ++h)
        layout.add (makeBool (echoOnIds[h], juce::String (h + 1) + " Out On", echoOnDefaults[h] != 0.0f));

    const juce::StringArray lfoShapes { "Sine", "Triangle", "Tape", "Step Random", "Smooth Random" };
    // Default index 1 is "Triangle"; a choice's value is an index into this list, so reordering
    // lfoShapes changes what a default or saved value selects.
    layout.add (makeChoice (nameDelayModWaveform, "LFO Shape", lfoShapes, 1));
    layout.add (makeFloat (nameDelayModStereoOffset, "LFO Stereo", Range { 0.0f, 360.0f, 1.0f, 1.0f },
                           defaultDelayModStereoOffset));
    // skewForCentre gives about 0.106 here, placing 5 Hz at mid-travel of a range that spans 0.1
    // to 3500 Hz.
    layout.add (makeFloat (nameDelayModRate, "LFO Rate (Hz)",
                           Range { 0.1f, 3500.0f, 0.01f, skewForCentre (0.1f, 3500.0f, 5.0f) }, defaultDelayModRate));
    // Skew 0.3 puts about 6 ms of depth at mid-travel.
    layout.add (makeFloat (nameDelayModDepth, "LFO Depth (ms)", Range { 0.0f, 60.0f, 0.01f, 0.3f }, defaultDelayModDepth));
    // About 0.42, so 400 Hz sits at mid-travel.
    layout.add (makeFloat (nameTapeHipass, "TONE Hipass",
                           Range { 20.0f, 2000.0f, 0.1f, skewForCentre (20.0f, 2000.0f, 400.0f) }, defaultTapeHipass));
    // About 0.30, so 2 kHz sits at mid-travel of the full 20 Hz to 20 kHz span.
    layout.add (makeFloat (nameTapeLowpass, "TONE Lowpass",
                           Range { 20.0f, 20000.0f, 0.1f, skewForCentre (20.0f, 20000.0f, 2000.0f) }, defaultTapeLowpass));
    layout.add (makeFloat (nameTapeDrive, "TONE Drive (dB)", Range { 0.0f, 12.0f, 0.1f, 1.0f }, defaultTapeDrive));
    layout.add (makeBool (nameExternalSidechain, "COMP Ext Source", defaultExternalSc != 0.0f));
    // Skew 0.4 puts about -49.4 dB at mid-travel, so the lower half of travel covers only -60 to
    // -49.4 dB.
    layout.add (makeFloat (nameDuckThreshold, "COMP Thr (dB)", Range { -60.0f, 0.0f, 0.1f, 0.4f }, defaultDuckThreshold));
    layout.add (makeFloat (nameDuckDepth, "COMP Depth (%)", Range { 0.0f, 100.0f, 0.1f, 0.4f }, defaultDuckDepth));
    // Skew 0.2 puts 10 + 990 * 0.5^5, about 41 ms, at mid-travel.
    layout.add (makeFloat (nameDuckAttack, "COMP Atk (ms)", Range { 10.0f, 1000.0f, 0.1f, 0.2f }, defaultDuckAttack));
    // Skew 0.25 puts 10 + 1490 * 0.5^4, about 103 ms, at mid-travel.
    layout.add (makeFloat (nameDuckRelease, "COMP Rel (ms)", Range { 10.0f, 1500.0f, 0.1f, 0.25f }, defaultDuckRelease));
    layout.add (makeFloat (nameRevDryWet, "REV Mix", Range { 0.0f, 100.0f, 0.1f, 1.0f }, defaultRevDryWet));
    // Skew 0.6 puts about 6.4 s at mid-travel.
    layout.add (makeFloat (nameRevDecay, "REV Decay (s)", Range { 0.1f, 20.0f, 0.01f, 0.6f }, defaultRevDecay));
    // Linear over the narrow span 0.2 to 0.75, in 0.001 steps.
    layout.add (makeFloat (nameRevDiffusion, "REV Diffuse", Range { 0.2f, 0.75f, 0.001f, 1.0f }, defaultRevDiffusion));
    layout.add (makeFloat (nameRevSize, "REV Size", Range { 0.0f, 1.0f, 0.001f, 1.0f }, defaultRevSize));
    // Skew 0.5 puts 20 + 1980 / 4, 515 Hz, at mid-travel, in whole-hertz steps.
    layout.add (makeFloat (nameRevHipass, "REV Highpass", Range { 20.0f, 2000.0f, 1.0f, 0.5f }, defaultRevHipass));
    // Skew 0.4 puts about 3.7 kHz at mid-travel.
    layout.add (makeFloat (nameRevLowpass, "REV Lowpass", Range { 200.0f, 20000.0f, 1.0f, 0.4f }, defaultRevLowpass));
    // Skew 0.7 puts about 1.36 Hz at mid-travel.
    layout.add (makeFloat (nameRevModRate, "REV Mod Rate", Range { 0.1f, 3.5f, 0.001f, 0.7f }, defaultRevModRate));
    layout.add (makeFloat (nameRevModDepth, "REV Mod Depth", Range { 0.4f, 1.0f, 0.001f, 1.0f }, defaultRevModDepth));
    layout.add (makeChoice (nameRevRouting, "REV Routing", routingChoices, defaultRevRouting));
    // About 0.34, so 200 ms sits at mid-travel, in 1 ms steps.
    layout.add (makeFloat (nameGlideTime, "Glide (ms)",
                           Range { 10.0f, 1500.0f, 1.0f, skewForCentre (10.0f, 1500.0f, 200.0f) }, defaultGlideTime));
    layout.add (makeChoice (nameOperationMode, "Play Mode", modeChoices, defaultOperationMode));
    layout.add (makeBool (nameSafeMode, "SAFE Mode", defaultSafeMode));
    layout.add (makeFloat (nameOutGain, "OUT Gain  (dB)", gainRange, defaultOutGain));
    // The only parameter whose default is a literal rather than a named constant.
    layout.add (makeBool (nameBypassState, "BYPASS", false));

    return layout;
}

// Built once, on the first call, as a function-local static. It is kept in step with
// createParameterLayout by hand: an ID added there but not here is one that isParameterId rejects.
const juce::StringArray& allIds()
{
    static const juce::StringArray ids { nameInGain,
                                         nameSyncActive,
                                         nameSyncDivision,
                                         nameGlobal_DelayTime,
                                         nameGlobal_TimeSpacing,
                                         nameGlobal_DryLevel,
                                         nameGlobal_WetLevel,
                                         nameGlobal_FeedbackLevel,
                                         nameFeedback_Head1,
                                         nameFeedback_Head2,
                                         nameFeedback_Head3,
                                         nameFeedback_Head4,
                                         nameWetLevel_Head1,
                                         nameWetLevel_Head2,
                                         nameWetLevel_Head3,
                                         nameWetLevel_Head4,
                                         nameFeedbackPan_Head1,
                                         nameFeedbackPan_Head2,
                                         nameFeedbackPan_Head3,
                                         nameFeedbackPan_Head4,
                                         namePan_Head1,
                                         namePan_Head2,
                                         namePan_Head3,
                                         namePan_Head4,
                                         nameFeedbackActive_Head1,
                                         nameFeedbackActive_Head2,
                                         nameFeedbackActive_Head3,
                                         nameFeedbackActive_Head4,
                                         nameEchoActive_Head1,
                                         nameEchoActive_Head2,
                                         nameEchoActive_Head3,
                                         nameEchoActive_Head4,
                                         nameDelayModWaveform,
                                         nameDelayModStereoOffset,
                                         nameDelayModRate,
                                         nameDelayModDepth,
                                         nameTapeHipass,
                                         nameTapeLowpass,
                                         nameTapeDrive,
                                         nameExternalSidechain,
                                         nameDuckThreshold,
                                         nameDuckDepth,
                                         nameDuckAttack,
                                         nameDuckRelease,
                                         nameRevDryWet,
                                         nameRevDecay,
                                         nameRevDiffusion,
                                         nameRevSize,
                                         nameRevHipass,
                                         nameRevLowpass,
                                         nameRevModRate,
                                         nameRevModDepth,
                                         nameRevRouting,
                                         nameGlideTime,
                                         nameOperationMode,
                                         nameSafeMode,
                                         nameOutGain,
                                         nameBypassState };
    return ids;
}

// A case-sensitive linear search through allIds.
bool isParameterId (const juce::String& id) { return allIds().contains (id); }

// Each parameter with an ID gets the same listener, which tells them apart by the ID it receives
// in parameterChanged; any parameter without an ID is passed over.
void addListenerToAllParameters (juce::AudioProcessorValueTreeState& apvts,
                                 juce::AudioProcessorValueTreeState::Listener* listener)
{
    // The IDs come from the processor's own parameter list: writing the whole state out as
    // XML just to read the IDs back was a large share of an instance's construction.
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            apvts.addParameterListener (withId->paramID, listener);
}
} // namespace Parameters
