// The tape-heads section and its tiles in the states worth looking at: on and off, in the
// middle of a drag with the values shown, the inline editor open, at full and at no meter.

#include "PanelSheet.h"

#include "PluginProcessor.h"
#include "TapeHeadsSection.h"

namespace
{
juce::MouseEvent eventAt (juce::Component& target, juce::Point<float> position, juce::Point<float> pressedAt,
                          juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             pressedAt, now, 1, dragged);
}

void setNormalised (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    state.getParameter (id)->setValueNotifyingHost (value);
}

// The published level of every head, as the audio thread would leave it.
void setMeters (VantrelleEchoAudioProcessor& processor, float level)
{
    for (size_t i = 0; i < 4; ++i)
    {
        processor.delay.headOutputLevels[i].set (level);
        processor.delay.headFeedbackLevels[i].set (level);
    }
}
} // namespace

PANEL_SHEET ("tapeheads")
{
    VantrelleEchoAudioProcessor processor;
    auto& state = processor.apvts;

    {
        TapeHeadsSectionComponent section (processor, state);
        section.setSize (260, 195);
        section.timerCallback();
        snapshots.save (section, "tapeheads-section-default");

        // Every head on, levels and pans spread out, meters in the middle, values shown.
        const char* toggles[] { "EAH1", "EAH2", "EAH3", "FBAH1", "FBAH2", "FBAH3" };
        for (auto* id : toggles)
            setNormalised (state, id, 1.0f);

        const char* levels[] { "WLH1", "WLH2", "WLH3", "WLH4", "FBH1", "FBH2", "FBH3", "FBH4" };
        const char* pans[] { "PH1", "PH2", "PH3", "PH4", "FBPH1", "FBPH2", "FBPH3", "FBPH4" };
        const float levelValues[] { 1.0f, 0.75f, 0.3f, 0.0f, 0.15f, 0.5f, 0.9f, 0.6f };
        const float panValues[] { 0.0f, 0.35f, 0.5f, 1.0f, 0.8f, 0.5f, 0.2f, 0.5f };
        for (int i = 0; i < 8; ++i)
        {
            setNormalised (state, levels[i], levelValues[i]);
            setNormalised (state, pans[i], panValues[i]);
        }

        setMeters (processor, 0.2f);
        for (auto* heads : { &section.outputHeads, &section.feedbackHeads })
            for (auto& tile : *heads)
            {
                tile.showValues = true; // as the light button does
                tile.updateTextDisplay();
            }
        section.timerCallback();
        snapshots.save (section, "tapeheads-section-values");
    }

    setMeters (processor, 0.0f);

    for (const auto feedbackRow : { false, true })
    {
        TapeHeadsSectionComponent section (processor, state);
        section.setSize (260, 195);
        auto& tile = feedbackRow ? section.feedbackHeads[1] : section.outputHeads[1];
        const juce::String stem = feedbackRow ? "tapehead-f2" : "tapehead-e2";
        const char* toggleId = feedbackRow ? "FBAH2" : "EAH2";
        const char* levelId = feedbackRow ? "FBH2" : "WLH2";
        const char* panId = feedbackRow ? "FBPH2" : "PH2";

        setNormalised (state, toggleId, 0.0f);
        setNormalised (state, levelId, 0.5f);
        setNormalised (state, panId, 0.5f);
        section.timerCallback();
        snapshots.save (tile, stem + "-off");

        setNormalised (state, toggleId, 1.0f);
        section.timerCallback();
        snapshots.save (tile, stem + "-on-zero-meter");

        setMeters (processor, 1.0f);
        section.timerCallback();
        snapshots.save (tile, stem + "-on-full-meter");
        setMeters (processor, 0.0f);
        section.timerCallback();

        // Halfway through a drag up and to the left, with the values shown.
        tile.showValues = true;
        tile.updateTextDisplay();
        const juce::Point<float> press { 27.0f, 40.0f }, now { 13.0f, 25.0f };
        tile.mouseDown (eventAt (tile, press, press, juce::ModifierKeys::leftButtonModifier, false));
        tile.mouseDrag (eventAt (tile, now, press, juce::ModifierKeys::leftButtonModifier, true));
        section.timerCallback();
        snapshots.save (tile, stem + "-dragging-values");
        tile.mouseUp (eventAt (tile, now, press, {}, true));

        // Full level, hard right, lit by a loud head.
        setNormalised (state, levelId, 1.0f);
        setNormalised (state, panId, 1.0f);
        setMeters (processor, 0.3f);
        section.timerCallback();
        snapshots.save (tile, stem + "-full-right");
        setMeters (processor, 0.0f);

        // The inline editor, opened on a tile that is off.
        setNormalised (state, toggleId, 0.0f);
        tile.showValues = false;
        tile.updateTextDisplay();
        section.timerCallback();
        tile.mouseDoubleClick (eventAt (tile, press, press, {}, false));
        snapshots.save (tile, stem + "-editing");
        tile.closeEditor (false);
    }
}
