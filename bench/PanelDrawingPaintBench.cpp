// Paint cost of the main panel's drawings in the software renderer, at 1x and 2x (the
// argument is the scale); the reported time is per frame, in ns. One frame: the image is cleared and the component (or
// the stack of background and wiring, as the window repaints it) is painted into it.
//
// The wiring covers the whole panel and repaints at up to 30 Hz, so besides its own paint
// two repaints of the stack are measured: the whole panel (what a routing change costs) and
// only the wires a typical tick with signal changes (every level moved).

#include <benchmark/benchmark.h>

#include "PanelDrawing.h"
#include "PluginProcessor.h"

namespace
{
float scaleOf (const benchmark::State& state) { return (float) state.range (0); }

juce::Image canvasFor (const juce::Component& c, float scale)
{
    return { juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
             juce::roundToInt ((float) c.getHeight() * scale), true };
}

// Clears the area and paints the component into it, clipped to it: what the window does
// for a repaint of that area.
void paintFrame (juce::Image& canvas, juce::Component& c, float scale, const juce::RectangleList<int>& area)
{
    for (const auto& r : area)
        canvas.clear ((r.toFloat() * scale).getSmallestIntegerContainer());

    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (area);
    c.paintEntireComponent (g, true);
}

void publish (VantrelleEchoAudioProcessor& p, float level)
{
    for (auto* a :
         { &p.inputLevelL, &p.inputLevelR, &p.outputLevelL, &p.outputLevelR, &p.mixLevel, &p.delay.echoLevelPreFader,
           &p.delay.echoLevelPostFader, &p.delay.feedbackLevelPreFader, &p.delay.feedbackLevelPostFader })
        a->set (level);
}

// The background and the wiring stacked as the main panel holds them, with the processor
// publishing levels.
struct Stack
{
    Stack()
    {
        stack.setBounds (0, 0, 700, 400);
        for (auto* c : std::initializer_list<juce::Component*> { &panel, &circuit })
        {
            c->setBounds (stack.getLocalBounds());
            stack.addAndMakeVisible (c);
        }
        circuit.stopTimer();
        publish (processor, 0.2f);
        circuit.updateFromProcessor();
    }

    VantrelleEchoAudioProcessor processor;
    juce::Component stack;
    PanelComponent panel;
    CircuitComponent circuit { processor, processor.apvts };
};

void BM_PanelBackground (benchmark::State& state)
{
    PanelComponent panel;
    panel.setBounds (0, 0, 700, 400);
    auto canvas = canvasFor (panel, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, panel, scaleOf (state), panel.getLocalBounds());
}

void BM_CircuitWhole (benchmark::State& state)
{
    Stack s;
    auto canvas = canvasFor (s.circuit, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, s.circuit, scaleOf (state), s.circuit.getLocalBounds());
}

// The stack repainted over the whole panel: every tick with a visible change used to cost this.
void BM_StackRepaintWhole (benchmark::State& state)
{
    Stack s;
    auto canvas = canvasFor (s.stack, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, s.stack, scaleOf (state), s.stack.getLocalBounds());
}

// The stack repainted over the area a tick asks for when every level moved.
void BM_StackRepaintChangedWires (benchmark::State& state)
{
    Stack s;
    publish (s.processor, 0.3f);
    const auto area = s.circuit.updateFromProcessor();
    auto canvas = canvasFor (s.stack, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, s.stack, scaleOf (state), area);

    state.counters["area_share"] = (double) ([&] {
                                       int pixels = 0;
                                       auto consolidated = area;
                                       consolidated.consolidate();
                                       for (const auto& r : consolidated)
                                           pixels += r.getWidth() * r.getHeight();
                                       return pixels;
                                   }())
                                 / (700.0 * 400.0);
}

// A tick that changes only the echo level.
void BM_StackRepaintEchoWires (benchmark::State& state)
{
    Stack s;
    s.processor.delay.echoLevelPostFader.set (0.4f);
    const auto area = s.circuit.updateFromProcessor();
    auto canvas = canvasFor (s.stack, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, s.stack, scaleOf (state), area);
}

void BM_BypassOverlay (benchmark::State& state)
{
    BypassOverlay overlay;
    overlay.setBounds (0, 0, 700, 400);
    auto canvas = canvasFor (overlay, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, overlay, scaleOf (state), overlay.getLocalBounds());
}

void BM_SignatureLink (benchmark::State& state)
{
    SignatureLink signature;
    signature.setBounds (0, 0, 200, 15);
    auto canvas = canvasFor (signature, scaleOf (state));

    for (auto _ : state)
        paintFrame (canvas, signature, scaleOf (state), signature.getLocalBounds());
}
} // namespace

BENCHMARK (BM_PanelBackground)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_CircuitWhole)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_StackRepaintWhole)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_StackRepaintChangedWires)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_StackRepaintEchoWires)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_BypassOverlay)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_SignatureLink)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
