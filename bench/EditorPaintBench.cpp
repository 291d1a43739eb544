// The whole editor in the software renderer.
//
// BM_EditorFullRepaint/<scale>: one full repaint of the editor (700 x 400) at 1x and 2x, in
// ns per frame.
//
// BM_EditorIdleWhilePlaying: what the open editor costs the message thread while audio
// plays, as a share of one core. An audio thread runs the processor in real time on a
// 220 Hz sine (256-sample blocks at 48 kHz); the message thread runs every editor timer
// (meters, LEDs, wiring, tiles, the panel's own) for VANTRELLE_IDLE_SECONDS (default 10)
// and, 60 times a second like a window's repainter, paints whatever the timers asked to
// repaint since the last frame, into an image (the copy to the screen is not included).
// The counters give the message thread's CPU time as a percentage of one core, the frames
// painted and the mean share of the editor's area each frame covered.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "PluginProcessor.h"
#include "RepaintRecorder.h"
#include "ResizeableAudioProcessorEditor.h"

namespace juce
{
// The framework's message loop step (blocks until a message arrives when given false).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::Image canvasFor (const juce::Component& c, float scale)
{
    return { juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
             juce::roundToInt ((float) c.getHeight() * scale), true };
}

void paintArea (juce::Image& canvas, juce::Component& c, float scale, const juce::RectangleList<int>& area)
{
    for (const auto& r : area)
        canvas.clear ((r.toFloat() * scale).getSmallestIntegerContainer());

    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (area);
    c.paintEntireComponent (g, true);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct OpenEditor
{
    OpenEditor()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        editor.reset (processor.createEditorIfNeeded());
        editor->setVisible (true); // as a window shows it: repaints of children reach it
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    VantrelleEchoAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void BM_EditorFullRepaint (benchmark::State& state)
{
    OpenEditor open;
    auto& editor = *open.editor;
    const auto scale = (float) state.range (0);
    auto canvas = canvasFor (editor, scale);
    const juce::RectangleList<int> whole (editor.getLocalBounds());

    for (auto _ : state)
    {
        paintArea (canvas, editor, scale, whole);
        benchmark::DoNotOptimize (canvas.getPixelAt (1, 1));
    }
}
BENCHMARK (BM_EditorFullRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_EditorIdleWhilePlaying (benchmark::State& state)
{
    const char* secondsText = std::getenv ("VANTRELLE_IDLE_SECONDS");
    const double seconds = secondsText != nullptr ? std::atof (secondsText) : 10.0;

    for (auto _ : state)
    {
        OpenEditor open;
        auto& editor = *open.editor;
        auto canvas = canvasFor (editor, 1.0f);
        paintArea (canvas, editor, 1.0f, juce::RectangleList<int> (editor.getLocalBounds()));

        juce::RectangleList<int> pending;
        editor.setCachedComponentImage (new RepaintRecorder (pending));

        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> block (std::max (open.processor.getTotalNumInputChannels(),
                                                      open.processor.getTotalNumOutputChannels()),
                                            blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));

            while (! stop.load())
            {
                block.clear();
                for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate)
                    for (int c = 0; c < 2; ++c)
                        block.setSample (c, i, 0.3f * (float) std::sin (phase));

                open.processor.processBlock (block, midi);
                next += period;
                std::this_thread::sleep_until (next);
            }
        });

        // Frames at 60 Hz, as the window's repainter paints them.
        struct FramePainter : juce::Timer
        {
            std::function<void()> paintFrame;
            void timerCallback() override { paintFrame(); }
        } painter;

        int frames = 0;
        double coveredShare = 0.0;
        const auto editorArea = (double) (editor.getWidth() * editor.getHeight());

        painter.paintFrame = [&] {
            pending.clipTo (editor.getLocalBounds());
            if (pending.isEmpty())
                return;

            auto area = pending;
            pending.clear();
            editor.setCachedComponentImage (nullptr); // paint the components themselves
            paintArea (canvas, editor, 1.0f, area);
            editor.setCachedComponentImage (new RepaintRecorder (pending));
            pending.clear(); // anything the paint itself asked for
            ++frames;

            double covered = 0.0;
            for (const auto& r : area)
                covered += (double) (r.getWidth() * r.getHeight());
            coveredShare += covered / editorArea;
        };
        painter.startTimerHz (60);

        // The message loop as an application runs it: waiting for the next message.
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double> (seconds);
        const auto cpuStart = threadCpuSeconds();

        while (std::chrono::steady_clock::now() < end)
            juce::dispatchNextMessageOnSystemQueue (false);

        painter.stopTimer();
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        stop.store (true);
        audio.join();
        editor.setCachedComponentImage (nullptr);

        state.counters["core_percent"] = 100.0 * cpu / wall;
        state.counters["frames"] = frames;
        state.counters["area_percent_per_frame"] = frames > 0 ? 100.0 * coveredShare / frames : 0.0;
    }
}
BENCHMARK (BM_EditorIdleWhilePlaying)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
