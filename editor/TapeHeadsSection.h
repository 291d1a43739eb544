#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SharedTimer.h"

#include <array>
#include <memory>

#include "ParameterAttachments.h"
#include "PictureCache.h"
#include "TapeHeadButton.h"

class VantrelleEchoAudioProcessor;

// The four playback heads in two rows of tiles: "DELAY OUTPUTS" (E1..E4, each head's part
// of the echo output) above "REGENERATION" (F1..F4, each head's part of the feedback loop).
//
// The toggles are bound with button attachments. Level, pan and the heads' published
// levels are polled by a 33 ms timer, which copies what moved into the tiles and repaints
// only those (meter changes only on tiles that are on). Message thread.
class TapeHeadsSectionComponent : public juce::Component, public SharedTimer
{
public:
    TapeHeadsSectionComponent (VantrelleEchoAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~TapeHeadsSectionComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int timerPeriodMs = 33;
    static constexpr int tileSize = 55, outputRowY = 25, feedbackRowY = 110;
    static constexpr float valueTolerance = 0.0001f, meterTolerance = 0.005f;

    // The x position of tile column 0..3 in a section of the given width.
    static int columnX (int sectionWidth, int column);

    // The tooltip of the tile of head 1..4 in the given row.
    static juce::String tooltipFor (bool feedbackRow, int head);

    using ButtonAttachment = EditorAttachments::ButtonAttachment;

    VantrelleEchoAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::array<BigTapeHeadButton, 4> outputHeads;
    std::array<BigTapeHeadButton, 4> feedbackHeads;
    std::array<std::unique_ptr<ButtonAttachment>, 4> outputAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, 4> feedbackAttachments;
    std::array<juce::RangedAudioParameter*, 4> outputLevelParameters {};
    std::array<juce::RangedAudioParameter*, 4> feedbackLevelParameters {};
    std::array<juce::RangedAudioParameter*, 4> outputPanParameters {};
    std::array<juce::RangedAudioParameter*, 4> feedbackPanParameters {};

private:
    void paintBackground (juce::Graphics&) const;

    BackgroundPicture background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeHeadsSectionComponent)
};
