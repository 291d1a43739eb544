// Start-up cost: one processor constructed and destroyed (what a host pays per instance
// before preparing it), and the same followed by prepareToPlay at 48 kHz, 256 samples.
#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginProcessor.h"

namespace
{
void BM_Instantiate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    for (auto _ : state)
    {
        auto p = std::make_unique<VantrelleEchoAudioProcessor>();
        benchmark::DoNotOptimize (p.get());
    }
}

void BM_InstantiateAndPrepare (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    for (auto _ : state)
    {
        auto p = std::make_unique<VantrelleEchoAudioProcessor>();
        p->prepareToPlay (48000.0, 256);
        benchmark::DoNotOptimize (p.get());
    }
}
} // namespace

BENCHMARK (BM_Instantiate)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_InstantiateAndPrepare)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
