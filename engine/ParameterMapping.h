#pragma once

#include "Parameters.h"

// Which engine setting each parameter moves. The processor's listener looks a changed ID
// up here and converts the value (PluginProcessor.cpp, parameterChanged). A new
// parameter gets one row here, or, if the block road reads it itself, one entry in
// readByBlock; a test checks that every parameter has exactly one of the two.
namespace ParameterMapping
{
// One group of controls a line.
// clang-format off
enum class Target
{
    inputGain, outputGain, dryLevel, wetLevel, delayTime, tapSpacing, glide, globalFeedback,
    headFeedbackLevel, headOutputLevel, headOutputPan, headFeedbackPan, headOutputOn, headFeedbackOn,
    lfoShape, lfoStereoOffset, lfoRate, lfoDepth, highpass, lowpass, drive,
    duckThreshold, duckDepth, duckAttack, duckRelease,
    reverbMix, reverbDecay, reverbDiffusion, reverbSize, reverbLowpass, reverbHighpass,
    reverbModDepth, reverbModRate, routing, bypass
};
// clang-format on

struct Row
{
    const juce::String* id; // one of the Parameters:: name constants
    Target target;
    int head; // 0..3 for the per-head targets, else 0
};

using namespace Parameters;

inline constexpr Row rows[] {
    { &nameInGain, Target::inputGain, 0 },
    { &nameOutGain, Target::outputGain, 0 },
    { &nameGlobal_DryLevel, Target::dryLevel, 0 },
    { &nameGlobal_WetLevel, Target::wetLevel, 0 },
    { &nameGlobal_DelayTime, Target::delayTime, 0 },
    { &nameGlobal_TimeSpacing, Target::tapSpacing, 0 },
    { &nameGlideTime, Target::glide, 0 },
    { &nameGlobal_FeedbackLevel, Target::globalFeedback, 0 },
    { &nameFeedback_Head1, Target::headFeedbackLevel, 0 },
    { &nameFeedback_Head2, Target::headFeedbackLevel, 1 },
    { &nameFeedback_Head3, Target::headFeedbackLevel, 2 },
    { &nameFeedback_Head4, Target::headFeedbackLevel, 3 },
    { &nameWetLevel_Head1, Target::headOutputLevel, 0 },
    { &nameWetLevel_Head2, Target::headOutputLevel, 1 },
    { &nameWetLevel_Head3, Target::headOutputLevel, 2 },
    { &nameWetLevel_Head4, Target::headOutputLevel, 3 },
    { &namePan_Head1, Target::headOutputPan, 0 },
    { &namePan_Head2, Target::headOutputPan, 1 },
    { &namePan_Head3, Target::headOutputPan, 2 },
    { &namePan_Head4, Target::headOutputPan, 3 },
    { &nameFeedbackPan_Head1, Target::headFeedbackPan, 0 },
    { &nameFeedbackPan_Head2, Target::headFeedbackPan, 1 },
    { &nameFeedbackPan_Head3, Target::headFeedbackPan, 2 },
    { &nameFeedbackPan_Head4, Target::headFeedbackPan, 3 },
    { &nameEchoActive_Head1, Target::headOutputOn, 0 },
    { &nameEchoActive_Head2, Target::headOutputOn, 1 },
    { &nameEchoActive_Head3, Target::headOutputOn, 2 },
    { &nameEchoActive_Head4, Target::headOutputOn, 3 },
    { &nameFeedbackActive_Head1, Target::headFeedbackOn, 0 },
    { &nameFeedbackActive_Head2, Target::headFeedbackOn, 1 },
    { &nameFeedbackActive_Head3, Target::headFeedbackOn, 2 },
    { &nameFeedbackActive_Head4, Target::headFeedbackOn, 3 },
    { &nameDelayModWaveform, Target::lfoShape, 0 },
    { &nameDelayModStereoOffset, Target::lfoStereoOffset, 0 },
    { &nameDelayModRate, Target::lfoRate, 0 },
    { &nameDelayModDepth, Target::lfoDepth, 0 },
    { &nameTapeHipass, Target::highpass, 0 },
    { &nameTapeLowpass, Target::lowpass, 0 },
    { &nameTapeDrive, Target::drive, 0 },
    { &nameDuckThreshold, Target::duckThreshold, 0 },
    { &nameDuckDepth, Target::duckDepth, 0 },
    { &nameDuckAttack, Target::duckAttack, 0 },
    { &nameDuckRelease, Target::duckRelease, 0 },
    { &nameRevDryWet, Target::reverbMix, 0 },
    { &nameRevDecay, Target::reverbDecay, 0 },
    { &nameRevDiffusion, Target::reverbDiffusion, 0 },
    { &nameRevSize, Target::reverbSize, 0 },
    { &nameRevLowpass, Target::reverbLowpass, 0 },
    { &nameRevHipass, Target::reverbHighpass, 0 },
    { &nameRevModDepth, Target::reverbModDepth, 0 },
    { &nameRevModRate, Target::reverbModRate, 0 },
    { &nameRevRouting, Target::routing, 0 },
    { &nameBypassState, Target::bypass, 0 },
};

// Parameters the listener leaves alone: the block road reads their values itself.
inline constexpr const juce::String* readByBlock[] {
    &nameSyncActive, &nameSyncDivision, &nameOperationMode, &nameSafeMode, &nameExternalSidechain,
};

// The row of a parameter ID, or nullptr for an ID no row names.
inline const Row* find (const juce::String& id) noexcept
{
    for (const auto& row : rows)
        if (id == *row.id)
            return &row;
    return nullptr;
}
} // namespace ParameterMapping
