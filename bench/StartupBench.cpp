// Start-up cost: one processor constructed and destroyed (what a host pays per instance
// before preparing it), and the same followed by prepareToPlay at 48 kHz, 256 samples.
#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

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

int main (int argc, char** argv)
{
    // VANTRELLE_BENCH_ITERATIONS=n runs every case exactly n times (for instruction counts
    // with callgrind: run with n and 2n and take the difference).
    const char* fixed = std::getenv ("VANTRELLE_BENCH_ITERATIONS");
    for (auto [name, fn] : { std::pair { "BM_Instantiate", BM_Instantiate },
                             std::pair { "BM_InstantiateAndPrepare", BM_InstantiateAndPrepare } })
    {
        auto* b = benchmark::RegisterBenchmark (name, fn)->Unit (benchmark::kMicrosecond);
        if (fixed != nullptr)
            b->Iterations (std::atoll (fixed));
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
