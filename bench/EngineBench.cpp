// The whole plug-in per stereo frame, default and heavy settings, at 48 and 96 kHz in
// 256- and 32-sample blocks: the processor's processBlock called directly, and the built
// LV2 bundle run through the project's LV2 host (lv2host), as a DAW would run it.
// Arguments: heavy (0 or 1), block (samples), rate (Hz).
//
// Counters: ns_per_frame (one stereo sample) and core_percent (share of one core that
// real-time processing at that rate needs: ns_per_frame x rate / 1e9 x 100).
#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "HeavySettings.h"
#include "Lv2Host.h"
#include "PluginProcessor.h"

namespace
{
using vantrelle::bench::heavySettings;

// `seconds`: the wall time of the timed loop (measured by the caller).
void finish (benchmark::State& state, double seconds)
{
    const int block = (int) state.range (1);
    const double rate = (double) state.range (2);
    const double frames = (double) state.iterations() * block;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] = frames > 0 ? 100.0 * seconds * rate / frames : 0.0;
}

double now() { return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count(); }

void fillNoise (float* data, int n, juce::Random& r)
{
    for (int i = 0; i < n; ++i)
        data[i] = 0.3f * (2.0f * r.nextFloat() - 1.0f);
}

void BM_ProcessBlock (benchmark::State& state)
{
    const int block = (int) state.range (1);
    const double rate = (double) state.range (2);
    juce::ScopedJuceInitialiser_GUI juceInit;
    VantrelleEchoAudioProcessor p;
    if (state.range (0) != 0)
        for (const auto& [id, v] : heavySettings)
        {
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (v));
        }
    p.prepareToPlay (rate, block);

    juce::AudioBuffer<float> input (4, block), buffer (4, block);
    juce::Random r (3);
    for (int c = 0; c < 4; ++c)
        fillNoise (input.getWritePointer (c), block, r);
    juce::MidiBuffer midi;

    const double start = now();
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    finish (state, now() - start);
}

void BM_Lv2Run (benchmark::State& state)
{
    const int block = (int) state.range (1);
    const double rate = (double) state.range (2);
    std::unique_ptr<lv2host::Plugin> plugin;
    try
    {
        plugin = std::make_unique<lv2host::Plugin> (VANTRELLE_LV2_BUNDLE, VANTRELLE_LV2_URI, rate, block);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
        return;
    }

    if (state.range (0) != 0)
        for (const auto& [id, v] : heavySettings)
            plugin->setParameter (id, v, 0);

    const int ins = plugin->numAudioInputs(), outs = plugin->numAudioOutputs();
    std::vector<std::vector<float>> inData ((size_t) ins, std::vector<float> ((size_t) block)),
        outData ((size_t) outs, std::vector<float> ((size_t) block));
    juce::Random r (3);
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (auto& c : inData)
    {
        fillNoise (c.data(), block, r);
        inPtrs.push_back (c.data());
    }
    for (auto& c : outData)
        outPtrs.push_back (c.data());

    for (int i = 0; i < 8; ++i) // the parameter events go out with the first blocks
        plugin->runBlock (inPtrs.data(), outPtrs.data(), block);

    const double start = now();
    for (auto _ : state)
    {
        plugin->runBlock (inPtrs.data(), outPtrs.data(), block);
        benchmark::DoNotOptimize (outData[0].data());
    }
    finish (state, now() - start);
}
} // namespace

int main (int argc, char** argv)
{
    // VANTRELLE_BENCH_ITERATIONS=n runs every case exactly n times (for instruction counts
    // with callgrind: run with n and 2n and take the difference).
    const char* fixed = std::getenv ("VANTRELLE_BENCH_ITERATIONS");
    for (auto [name, fn] : { std::pair { "BM_ProcessBlock", BM_ProcessBlock }, std::pair { "BM_Lv2Run", BM_Lv2Run } })
    {
        auto* b = benchmark::RegisterBenchmark (name, fn)->ArgNames ({ "heavy", "block", "rate" });
        for (const int64_t rate : { 48000, 96000 })
            for (const int64_t block : { 256, 32 })
                for (const int64_t heavy : { 0, 1 })
                    b->Args ({ heavy, block, rate });
        if (fixed != nullptr)
            b->Iterations (std::atoll (fixed));
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
