/*
 * Holds the IDs, defaults and choice lists that the layout and the processor share, along with
 * helpers that build the layout, list the IDs and attach one listener to every parameter. The
 * processor registers itself through addListenerToAllParameters. Each change then arrives at
 * parameterChanged, which maps it by ID to a delay, ducker or reverb setter. Changing an ID string
 * here therefore changes both the host's automation target and the key that restore reads.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 58 automatable parameters: IDs, defaults, choice lists and the layout.
// The position of a parameter in the layout is its host index; its ID is its key in
// the saved state.
namespace Parameters
{
// IDs
inline const juce::String nameInGain { "IG" };
// Above 0.5 in Default mode, the processor ignores GDT and derives the delay time from the host
// tempo and SYNCDIV.
inline const juce::String nameSyncActive { "SYNCACTIVE" };
// Read as an index into syncDivisions; the processor clamps it to 0..11 before picking a
// multiplier.
inline const juce::String nameSyncDivision { "SYNCDIV" };
// Milliseconds for the delay; the processor clamps the time it sends to 1..20000 ms, and a preset
// load with the delay time locked keeps the previous value.
inline const juce::String nameGlobal_DelayTime { "GDT" };
inline const juce::String nameGlobal_TimeSpacing { "GTS" };
// Read as decibels: the processor turns it into the dry gain with -100 dB as the floor and drops a
// non-finite result.
inline const juce::String nameGlobal_DryLevel { "GDL" };
inline const juce::String nameGlobal_WetLevel { "GWL" };
// Also written back by the processor after a SAFE clamp: the clamped gain times 100 is converted
// through this range and set only when it is lower than the current value.
inline const juce::String nameGlobal_FeedbackLevel { "GFBL" };
inline const juce::String nameFeedback_Head1 { "FBH1" };
inline const juce::String nameFeedback_Head2 { "FBH2" };
inline const juce::String nameFeedback_Head3 { "FBH3" };
inline const juce::String nameFeedback_Head4 { "FBH4" };
inline const juce::String nameWetLevel_Head1 { "WLH1" };
inline const juce::String nameWetLevel_Head2 { "WLH2" };
inline const juce::String nameWetLevel_Head3 { "WLH3" };
inline const juce::String nameWetLevel_Head4 { "WLH4" };
inline const juce::String nameFeedbackPan_Head1 { "FBPH1" };
inline const juce::String nameFeedbackPan_Head2 { "FBPH2" };
inline const juce::String nameFeedbackPan_Head3 { "FBPH3" };
inline const juce::String nameFeedbackPan_Head4 { "FBPH4" };
inline const juce::String namePan_Head1 { "PH1" };
inline const juce::String namePan_Head2 { "PH2" };
inline const juce::String namePan_Head3 { "PH3" };
inline const juce::String namePan_Head4 { "PH4" };
// Treated as on above 0.5; the delay receives exactly 1 or 0.
inline const juce::String nameFeedbackActive_Head1 { "FBAH1" };
inline const juce::String nameFeedbackActive_Head2 { "FBAH2" };
inline const juce::String nameFeedbackActive_Head3 { "FBAH3" };
inline const juce::String nameFeedbackActive_Head4 { "FBAH4" };
inline const juce::String nameEchoActive_Head1 { "EAH1" };
inline const juce::String nameEchoActive_Head2 { "EAH2" };
inline const juce::String nameEchoActive_Head3 { "EAH3" };
inline const juce::String nameEchoActive_Head4 { "EAH4" };
// Truncated to int as the LFO shape; a non-finite value is ignored.
inline const juce::String nameDelayModWaveform { "DMW" };
inline const juce::String nameDelayModStereoOffset { "DMSO" };
inline const juce::String nameDelayModRate { "DMR" };
inline const juce::String nameDelayModDepth { "DMD" };
inline const juce::String nameTapeHipass { "HIPASS" };
inline const juce::String nameTapeLowpass { "LOWPASS" };
inline const juce::String nameTapeDrive { "DRIVE" };
// Above 0.5, the ducker's detector reads the sidechain bus channels; otherwise it reads the
// gain-scaled main input.
inline const juce::String nameExternalSidechain { "EXTSC" };
inline const juce::String nameDuckThreshold { "DUCKT" };
inline const juce::String nameDuckDepth { "DUCKD" };
inline const juce::String nameDuckAttack { "DUCKA" };
inline const juce::String nameDuckRelease { "DUCKR" };
inline const juce::String nameRevDryWet { "RDW" };
inline const juce::String nameRevDecay { "RDC" };
inline const juce::String nameRevDiffusion { "RDIFF" };
inline const juce::String nameRevSize { "RSIZEF" };
inline const juce::String nameRevHipass { "RHP" };
inline const juce::String nameRevLowpass { "RLP" };
inline const juce::String nameRevModRate { "RMR" };
inline const juce::String nameRevModDepth { "RMD" };
// Index into routingChoices: 0 runs the reverb before the delay, 1 after it, any other value on
// the summed dry and wet mix; a changed value resets the delay and reverb.
inline const juce::String nameRevRouting { "RR" };
inline const juce::String nameGlideTime { "GLIDE" };
// Index into modeChoices: 0 takes the time from GDT or sync, other values let note-ons set it, and
// 2 also adds a velocity/127 pluck to the input.
inline const juce::String nameOperationMode { "OPMODE" };
// Limits the global feedback only while no state load is in progress; a preset load keeps its
// previous value.
inline const juce::String nameSafeMode { "SAFE" };
inline const juce::String nameOutGain { "OG" };
// Above 0.5, audio passes untouched, only level meters update, and switching on resets the delay
// and reverb; a preset load keeps its previous value.
inline const juce::String nameBypassState { "BYPASS" };

// Defaults
constexpr float defaultInGain = 0.0f;
constexpr bool defaultSyncActive = true;
// Index 4 into syncDivisions, which is "1/4".
constexpr int defaultSyncDivision = 4;
constexpr float defaultGlobalDelayTime = 500.0f;
constexpr float defaultTimeSpacing = 3.0f;
constexpr float defaultGlobalDryLevel = 0.0f;
constexpr float defaultGlobalWetLevel = 0.0f;
constexpr float defaultGlobalFeedbackLevel = 100.0f;
constexpr float defaultFeedback_Head1 = 50.0f;
constexpr float defaultFeedback_Head2 = 50.0f;
constexpr float defaultFeedback_Head3 = 50.0f;
constexpr float defaultFeedback_Head4 = 50.0f;
constexpr float defaultWetLevel_Head1 = 50.0f;
constexpr float defaultWetLevel_Head2 = 50.0f;
constexpr float defaultWetLevel_Head3 = 50.0f;
constexpr float defaultWetLevel_Head4 = 50.0f;
constexpr float defaultFeedbackPan_Head1 = 0.0f;
constexpr float defaultFeedbackPan_Head2 = 0.0f;
constexpr float defaultFeedbackPan_Head3 = 0.0f;
constexpr float defaultFeedbackPan_Head4 = 0.0f;
constexpr float defaultPan_Head1 = 0.0f;
constexpr float defaultPan_Head2 = 0.0f;
constexpr float defaultPan_Head3 = 0.0f;
constexpr float defaultPan_Head4 = 0.0f;
constexpr float defaultFeedbackActive_Head1 = 0.0f;
constexpr float defaultFeedbackActive_Head2 = 0.0f;
constexpr float defaultFeedbackActive_Head3 = 0.0f;
// Only head 4 starts with feedback, matching what the processor's constructor applies to the
// delay.
constexpr float defaultFeedbackActive_Head4 = 1.0f;
constexpr float defaultEchoActive_Head1 = 0.0f;
constexpr float defaultEchoActive_Head2 = 0.0f;
constexpr float defaultEchoActive_Head3 = 0.0f;
// Likewise only head 4 starts audible.
constexpr float defaultEchoActive_Head4 = 1.0f;
constexpr float defaultDelayModStereoOffset = 180.0f;
constexpr float defaultDelayModRate = 0.25f;
constexpr float defaultDelayModDepth = 0.0f;
constexpr float defaultTapeHipass = 80.0f;
constexpr float defaultTapeLowpass = 4500.0f;
constexpr float defaultTapeDrive = 0.0f;
constexpr float defaultExternalSc = 0.0f;
constexpr float defaultDuckThreshold = -24.0f;
constexpr float defaultDuckDepth = 0.0f;
constexpr float defaultDuckAttack = 10.0f;
constexpr float defaultDuckRelease = 200.0f;
constexpr float defaultRevDryWet = 10.0f;
constexpr float defaultRevDecay = 2.5f;
constexpr float defaultRevDiffusion = 0.7f;
constexpr float defaultRevSize = 0.6f;
constexpr float defaultRevHipass = 90.0f;
constexpr float defaultRevLowpass = 4800.0f;
constexpr float defaultRevModRate = 1.0f;
constexpr float defaultRevModDepth = 0.5f;
// Index 2, "END": the reverb processes the whole mix after dry and wet are summed.
constexpr int defaultRevRouting = 2;
constexpr float defaultGlideTime = 200.0f;
// Index 0, "Default": the delay time comes from GDT or tempo sync.
constexpr int defaultOperationMode = 0;
constexpr bool defaultSafeMode = true;
constexpr float defaultOutGain = 0.0f;

// Choice lists
inline const juce::StringArray syncDivisions { "1/8 T", "1/8", "1/8 Dot", "1/4 T", "1/4",    "1/4 Dot",
                                               "1/2 T", "1/2", "1/2 Dot", "1 Bar", "2 Bars", "4 Bars" };
inline const juce::StringArray modeChoices { "Default", "MIDI", "MIDI Instr." };
inline const juce::StringArray routingChoices { "PRE", "POST", "END" };

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Every parameter ID, in the order of the declarations above.
const juce::StringArray& allIds();

// True when `id` names one of the parameters.
bool isParameterId (const juce::String& id);

// Registers one listener on every parameter of the state.
void addListenerToAllParameters (juce::AudioProcessorValueTreeState& apvts,
                                 juce::AudioProcessorValueTreeState::Listener* listener);
} // namespace Parameters
