// Paint cost of the tape-heads section and of one tile, in JUCE's software renderer at 1x
// and 2x. The state is a busy one: every head on, levels and pans spread out, the heads'
// meters lit, value texts shown.

#include <benchmark/benchmark.h>

#include "PluginProcessor.h"
#include "TapeHeadsSection.h"

namespace
{
// Builds a processor plus its tape-heads section and drives both into the busy state before any
// frame is timed, so set-up cost stays outside the measured loop.
struct BusySection
{
    BusySection()
    {
        const char* toggles[] { "EAH1", "EAH2", "EAH3", "EAH4", "FBAH1", "FBAH2", "FBAH3", "FBAH4" };
        const char* levels[] { "WLH1", "WLH2", "WLH3", "WLH4", "FBH1", "FBH2", "FBH3", "FBH4" };
        const char* pans[] { "PH1", "PH2", "PH3", "PH4", "FBPH1", "FBPH2", "FBPH3", "FBPH4" };

        for (int i = 0; i < 8; ++i)
        {
            // The values are normalised 0..1: the eight levels run from 0.2 to 0.9 and the pans
            // from 0 to 0.875, so no two heads draw alike.
            processor.apvts.getParameter (toggles[i])->setValueNotifyingHost (1.0f);
            processor.apvts.getParameter (levels[i])->setValueNotifyingHost (0.2f + 0.1f * (float) i);
            processor.apvts.getParameter (pans[i])->setValueNotifyingHost (0.125f * (float) i);
        }

        for (size_t i = 0; i < 4; ++i)
        {
            // Meter levels rise per head, 0.1 to 0.4 for output and 0.05 to 0.2 for feedback.
            processor.delay.headOutputLevels[i].set (0.1f * (float) (i + 1));
            processor.delay.headFeedbackLevels[i].set (0.05f * (float) (i + 1));
        }

        section.setBounds (0, 0, 260, 195);

        for (auto* heads : { &section.outputHeads, &section.feedbackHeads })
            for (auto& tile : *heads)
                tile.showValues = true;

        // The section's timer pass is called directly, since no message loop runs here, so the
        // tiles hold the meter and parameter state before the first frame.
        section.timerCallback();

        for (auto* heads : { &section.outputHeads, &section.feedbackHeads })
            for (auto& tile : *heads)
                tile.updateTextDisplay();
    }

    VantrelleEchoAudioProcessor processor;
    // Declared after processor, so the processor is fully constructed before the section takes
    // references to it and its state.
    TapeHeadsSectionComponent section { processor, processor.apvts };
};

void paintFrames (benchmark::State& state, juce::Component& component)
{
    // The argument is 1 or 2; at 2 the 260 x 195 section paints into a 520 x 390 image.
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);

    for (auto _ : state)
    {
        // A fresh Graphics each frame keeps the scale transform from compounding across
        // iterations.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
        // Keeps the image writes from being treated as dead stores.
        benchmark::ClobberMemory();
    }

    state.SetLabel ("ns per frame");
}

void BM_TapeHeadsSectionPaint (benchmark::State& state)
{
    BusySection busy;
    paintFrames (state, busy.section);
}

void BM_TapeHeadTilePaint (benchmark::State& state)
{
    BusySection busy;
    paintFrames (state, busy.section.outputHeads[1]);
}
} // namespace

BENCHMARK (BM_TapeHeadsSectionPaint)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_TapeHeadTilePaint)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
