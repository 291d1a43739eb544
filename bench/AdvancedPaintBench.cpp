// Paint cost of the delay tone box and the advanced panel in the software renderer, at 1x
// and 2x: "own" is the component's paint alone, "whole" the component with its knobs,
// meters and buttons, "meter" what one tick of the sidechain meter costs the advanced panel
// (the panel and the meter painted within the meter's bounds, since the meter is not
// opaque). One iteration is one frame; ns_per_frame is its time.

#include <benchmark/benchmark.h>

#include "AdvancedPanel.h"
#include "LookAndFeels.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TapeAmp.h"

namespace
{
// The tone box's knobs take their look-and-feel from the panel they sit in.
class Host : public juce::Component
{
public:
    explicit Host (juce::Component& content)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        setLookAndFeel (&lookAndFeel);
    }

    ~Host() override { setLookAndFeel (nullptr); }

private:
    MyLookAndFeel lookAndFeel;
};

enum class What
{
    own,
    whole,
    meter
};

void paintFrames (benchmark::State& state, juce::Component& component, What what, juce::Rectangle<int> clip = {})
{
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        if (what == What::own)
            component.paint (g);
        else
            component.paintEntireComponent (g, true);

        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    state.counters["ns_per_frame"] =
        benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void toneBox (benchmark::State& state, What what)
{
    VantrelleEchoAudioProcessor processor;
    TapeAmpComponent box (processor, processor.apvts);
    box.setBounds (0, 0, 220, 90);
    Host host (box);
    paintFrames (state, box, what);
}

void advancedPanel (benchmark::State& state, What what)
{
    VantrelleEchoAudioProcessor processor;
    AdvancedPanel panel (processor, processor.apvts);
    panel.setBounds (0, 0, 680, 95);

    // Levels on every meter, some gain reduction and modulation, as while playing.
    processor.apvts.getParameter (Parameters::nameDelayModDepth)->setValueNotifyingHost (0.3f);
    processor.sidechainLevel.set (0.25f);
    processor.delay.echoLevelPreFader.set (0.5f);
    processor.ducker.gainReduction.set (0.5f);
    processor.delay.lfoValueL.set (0.9f);
    processor.delay.lfoValueR.set (0.2f);
    panel.sidechainMeter.timerCallback();
    panel.compressionMeter.timerCallback();
    panel.gainReductionLabel.timerCallback();
    panel.lfoLedL->timerCallback();
    panel.lfoLedR->timerCallback();

    paintFrames (state, panel, what == What::meter ? What::whole : what,
                 what == What::meter ? panel.sidechainMeter.getBounds() : juce::Rectangle<int>());
}

void BM_ToneBoxPaint_own (benchmark::State& state) { toneBox (state, What::own); }
void BM_ToneBoxPaint_whole (benchmark::State& state) { toneBox (state, What::whole); }
void BM_AdvancedPanelPaint_own (benchmark::State& state) { advancedPanel (state, What::own); }
void BM_AdvancedPanelPaint_whole (benchmark::State& state) { advancedPanel (state, What::whole); }
void BM_AdvancedPanelPaint_meter (benchmark::State& state) { advancedPanel (state, What::meter); }
} // namespace

BENCHMARK (BM_ToneBoxPaint_own)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ToneBoxPaint_whole)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AdvancedPanelPaint_own)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AdvancedPanelPaint_whole)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AdvancedPanelPaint_meter)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);
