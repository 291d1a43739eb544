// Per-class cost at 48 kHz in 256-sample stereo blocks. The reported time is per block;
// "ns_per_frame" divides it by the 256 stereo frames of a block.
#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>

#include "SmoothDucker.h"
#include "TarvosaDelay.h"
#include "VersatileFDNReverb.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// Uses the fixed seed 7, so every case and every run gets the same uniform samples in [-amp, amp);
// two calls with equal sizes give the same pattern, only scaled.
juce::AudioBuffer<float> noise (int channels, int samples, float amp)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amp * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

void finish (benchmark::State& state)
{
    // Items are samples per channel, 256 per block; ns_per_frame inverts that rate, so for example
    // 5 µs per block gives 5000 / 256 ≈ 19.5 ns.
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * block,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void configureDelay (TarvosaDelay& d, bool heavy)
{
    // Heavy turns every head on, both to the output and into the feedback loop, and spreads the
    // pans from -30 to 30 in steps of 20 (-30, -10, 10, 30); light keeps the delay's own defaults.
    if (heavy)
    {
        for (int k = 0; k < 4; ++k)
        {
            d.setHeadOutputActive (k, 1.0f);
            d.setHeadFeedbackActive (k, 1.0f);
            d.setHeadFeedbackLevelPercent (k, 20.0f);
            d.setHeadOutputPan (k, -30.0f + 20.0f * (float) k);
        }
        d.setLfoDepthMs (2.0f);
        d.setLfoRateHz (0.8f);
    }
    // Runs after the head and LFO setters in both cases.
    d.prepare (rate, block);
}

void configureReverb (VersatileFDNReverb& r, bool heavy)
{
    r.prepare ({ rate, (juce::uint32) block, 1 });
    // Heavy raises mix, size and modulation depth; decay, diffusion, filters and modulation rate
    // are the same in both cases.
    r.setMix (heavy ? 40.0f : 10.0f);
    r.setDecayTime (2.5f);
    r.setDiffusion (0.7f);
    r.setSize (heavy ? 1.0f : 0.6f);
    r.setHighpassCutoff (90.0f);
    r.setLowpassCutoff (4800.0f);
    r.setModulationRate (1.0f);
    r.setModulationDepth (heavy ? 1.0f : 0.5f);
    r.reset();
}

void BM_Delay (benchmark::State& state)
{
    TarvosaDelay d;
    configureDelay (d, state.range (0) != 0);
    auto input = noise (2, block, 0.3f);
    juce::AudioBuffer<float> b (2, block);
    for (auto _ : state)
    {
        // Each block starts again from the same dry noise rather than from the last block's
        // output, so the work stays the same from iteration to iteration; the copy is inside the
        // timed loop.
        b.makeCopyOf (input, true);
        d.processBlock (b);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    finish (state);
}

void BM_Ducker (benchmark::State& state)
{
    SmoothDucker d;
    d.prepare (rate);
    // Without heavy, the ducker keeps its default depth and threshold.
    if (state.range (0) != 0)
    {
        d.setDepth (100.0f);
        d.setThreshold (-40.0f); // ducking all the time: log and power every sample
    }
    auto input = noise (2, block, 0.3f);
    // Same seed as the input, so the sidechain is the input scaled by 0.5 / 0.3.
    auto sidechain = noise (2, block, 0.5f);
    juce::AudioBuffer<float> b (2, block);
    for (auto _ : state)
    {
        b.makeCopyOf (input, true);
        d.processBlock (b, sidechain);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    finish (state);
}

void BM_Reverb (benchmark::State& state)
{
    VersatileFDNReverb r;
    configureReverb (r, state.range (0) != 0);
    auto input = noise (2, block, 0.3f);
    juce::AudioBuffer<float> b (2, block);
    for (auto _ : state)
    {
        b.makeCopyOf (input, true);
        // The block wraps the buffer's channels, so the reverb processes b in place.
        juce::dsp::AudioBlock<float> ab (b);
        r.process (juce::dsp::ProcessContextReplacing<float> (ab));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    finish (state);
}

void BM_Chain (benchmark::State& state)
{
    const bool heavy = state.range (0) != 0;
    TarvosaDelay d;
    SmoothDucker k;
    VersatileFDNReverb r;
    configureDelay (d, heavy);
    k.prepare (rate);
    // In the light chain the ducker runs with depth 0.
    k.setDepth (heavy ? 100.0f : 0.0f);
    configureReverb (r, heavy);
    auto input = noise (2, block, 0.3f);
    juce::AudioBuffer<float> b (2, block);
    for (auto _ : state)
    {
        b.makeCopyOf (input, true);
        d.processBlock (b);
        // The dry input keys the ducker after the delay, and the reverb takes the ducked result.
        k.processBlock (b, input);
        juce::dsp::AudioBlock<float> ab (b);
        r.process (juce::dsp::ProcessContextReplacing<float> (ab));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    finish (state);
}
} // namespace

int main (int argc, char** argv)
{
    // VANTRELLE_BENCH_ITERATIONS=n runs every case exactly n times (for instruction counts
    // with perf stat or callgrind: run with n and 2n and take the difference).
    const char* fixed = std::getenv ("VANTRELLE_BENCH_ITERATIONS");
    const auto add = [fixed] (const char* name, void (*fn) (benchmark::State&)) {
        // Registers each case twice, once with heavy 0 and once with heavy 1.
        auto* b = benchmark::RegisterBenchmark (name, fn)->ArgName ("heavy")->Arg (0)->Arg (1);
        if (fixed != nullptr)
            b->Iterations (std::atoll (fixed));
    };
    add ("BM_Delay", BM_Delay);
    add ("BM_Ducker", BM_Ducker);
    add ("BM_Reverb", BM_Reverb);
    add ("BM_Chain", BM_Chain);

    // Registration comes first so that filters given on the command line can match all four cases.
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
