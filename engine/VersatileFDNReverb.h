#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DspUtils.h"
#include "FourLanes.h"
#include "TptFilter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

/** What RingDelay and RingDelay4 share: a power-of-two ring of frames of one or four
    floats, sized for a maximum delay of N samples as juce::dsp::DelayLine sizes its own
    (it keeps max(4, N + 1) slots and can reach a delay of slots - 1), and its write
    position. */
class RingFrames
{
public:
    int getMaximumDelayInSamples() const noexcept { return maximumDelay; }
    size_t getBufferBytes() const noexcept { return buffer.size() * sizeof (float); }

    // For loops that keep the ring's position in a local variable: the samples, the
    // index mask, the slot a whole delay of 0 reads (see RingDelay::read), the next
    // write position (in frames).
    float* data() noexcept { return buffer.data(); }
    int getMask() const noexcept { return mask; }
    int getSlots() const noexcept { return slots; }
    int getWriteIndex() const noexcept { return writeIndex; }
    void setWriteIndex (int index) noexcept { writeIndex = index & mask; }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    /** Samples in the ring that are subnormal (tests). */
    int countSubnormals() const noexcept
    {
        int n = 0;
        for (float x : buffer)
            n += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
        return n;
    }

protected:
    explicit RingFrames (int floatsPerFrame) : lanes (floatsPerFrame), buffer ((size_t) (4 * floatsPerFrame), 0.0f) {}

    /** Allocates and clears the ring for a maximum delay of maxDelay: the smallest power
        of two >= max(4, maxDelay + 1) + 1 frames. The write position goes to 0. */
    void allocate (int maxDelay)
    {
        slots = std::max (4, maxDelay + 1);
        maximumDelay = slots - 1;
        int size = 1;
        while (size < slots + 1)
            size <<= 1;
        buffer.assign ((size_t) size * (size_t) lanes, 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    int lanes;
    std::vector<float> buffer;
    int mask = 3;
    int writeIndex = 0;
    int slots = 4;
    int maximumDelay = 3;
};

/** A mono delay line with linear interpolation on a power-of-two ring, inlined.

    It reads and writes exactly as juce::dsp::DelayLine<float, Linear> does when each
    sample first reads (popSample) and then writes (pushSample), and gives the same
    values bit for bit: after setMaximumDelayInSamples(N) every delay in 0..N is
    reachable; a delay D = i + f (i integer, 0 <= f < 1) returns
    v1 + f * (v2 - v1) with v1 the sample written i samples ago and v2 the one written
    i + 1 samples ago, where "0 samples ago" means the oldest sample the framework's
    N + 1 slots hold (N + 1 samples ago). Wrapping is a bitwise and instead of the
    framework's integer modulo, and nothing is behind a function call. */
class RingDelay : public RingFrames
{
public:
    RingDelay() : RingFrames (1) {}

    /** Allocates the ring (the smallest power of two >= N + 2) and clears it. */
    void setMaximumDelayInSamples (int maxDelay) { allocate (maxDelay); }

    /** Splits a delay into its integer and fractional parts, clamped to 0..N. */
    struct Delay
    {
        int whole = 0;
        float fraction = 0.0f;
    };

    Delay split (float delayInSamples) const noexcept
    {
        const float d = delayInSamples > 0.0f ? std::min (delayInSamples, (float) maximumDelay) : 0.0f; // NaN: 0
        const int whole = (int) d; // d >= 0: truncation is the floor
        return { whole, d - (float) whole };
    }

    float read (Delay d) const noexcept
    {
        const int first = d.whole == 0 ? slots : d.whole;
        const float v1 = buffer[(size_t) ((writeIndex - first) & mask)];
        const float v2 = buffer[(size_t) ((writeIndex - d.whole - 1) & mask)];
        return v1 + d.fraction * (v2 - v1);
    }

    float read (float delayInSamples) const noexcept { return read (split (delayInSamples)); }

    void write (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }
};

/** A Schroeder allpass on a fractional delay line: v = delayed sample; w = x + gain * v
    is written; the output is v - gain * w. */
struct AllpassDelay
{
    RingDelay delayLine;
    RingDelay::Delay delay;
    float gain = 0.5f;

    void setDelay (float samples) noexcept { delay = delayLine.split (samples); }

    float process (float x) noexcept
    {
        const float v = delayLine.read (delay);
        const float w = x + gain * v;
        delayLine.write (w);
        return v - gain * w;
    }
};

/** Four RingDelays of one size that are written together, interleaved in one buffer
    (frame i holds the four lines' samples at slot i), so the four writes of a sample are
    one store. Each line reads exactly as a RingDelay of the same maximum delay. */
class RingDelay4 : public RingFrames
{
public:
    RingDelay4() : RingFrames (4) {}

    void setMaximumDelayInSamples (int maxDelay) { allocate (maxDelay); }

    /** Line k at a delay of whole samples plus a fraction (0 <= whole <= maximum delay):
        the two samples a RingDelay interpolates between. */
    void readPair (int k, int whole, float& v1, float& v2) const noexcept
    {
        const int first = whole == 0 ? slots : whole;
        v1 = buffer[(size_t) (((writeIndex - first) & mask) * 4 + k)];
        v2 = buffer[(size_t) (((writeIndex - whole - 1) & mask) * 4 + k)];
    }

    /** The frame the next write goes to (four floats). */
    float* writeFrame() noexcept { return buffer.data() + (size_t) writeIndex * 4; }
    void advance() noexcept { writeIndex = (writeIndex + 1) & mask; }
};

/** A modulator's rate and phase, kept as juce::dsp::Oscillator<float> keeps them: the
    frequency glides over 50 ms, each sample gives sin (phase - pi) and then advances the
    phase by 2 pi f / sampleRate, kept below 2 pi. The reverb steps the four phases on
    lanes (fastmath::wrapOnce, fastmath::sinLanes); a caller whose frequency does not glide
    may take nextIncrement() once and reuse it. */
struct SineModulator
{
    juce::SmoothedValue<float> frequency { 440.0f };
    float sampleRate = 48000.0f;
    float phase = 0.0f;

    void prepare (double rate) noexcept
    {
        sampleRate = (float) rate;
        reset();
    }

    void reset() noexcept
    {
        phase = 0.0f;
        if (sampleRate > 0)
            frequency.reset (sampleRate, 0.05);
    }

    /** The phase step of the next sample (advances the frequency glide). */
    float nextIncrement() noexcept { return juce::MathConstants<float>::twoPi * frequency.getNextValue() / sampleRate; }
};

/** Mono-in, stereo-out feedback-delay-network reverb: four series input diffusers, four
    modulated lines mixed by a Householder matrix, and in each line's feedback path a
    low-pass, a high-pass and an allpass. The wet output is tanh((o1 - o2) / sqrt 2) on the
    left and tanh((o3 - o4) / sqrt 2) on the right, crossfaded with the dry input. Two
    bounded approximations: the modulators' sines (fastmath::sinLanes, within 2e-7; their
    phases step as SineModulator's do) and the output's tanh (tanhLanes, within 3e-7).

    Threads
    - The `set...` functions may be called from ANY thread while audio runs: they store the
      requested value (DspUtils::RequestedSetting: a non-finite value is ignored, a finite
      one clamped into the range documented below) and raise a "settings changed" flag;
      they never wait or allocate.
    - The audio thread, at the start of process() and in reset(), takes the flag back
      with an exchange and applies every requested value to its smoother (glide from the
      current value over 50 ms, no change when equal). The modulation oscillators'
      setFrequency and the filters' setCutoffFrequency are only ever called there.
    - prepare() runs while no block is processed and applies everything directly.

    Setters take the parameters' plain values (REV Mix in percent, decay in seconds ...).

    Robustness
    - Both filter cutoffs are held at or below 0.45 x sample rate (the TPT filter turns
      unstable above Nyquist, e.g. a 20 kHz low-pass at 32 kHz).
    - If the network state turns non-finite in a block, the reverb resets itself at the
      end of that block.
    - prepare() with a sample rate or block size of 0 or less is ignored.
    - process() flushes denormals for the duration of the call. */
class VersatileFDNReverb
{
public:
    VersatileFDNReverb();

    /** Sizes the lines (int(sr * 0.15f) + 2, at least 4) as maximum delays of their ring
        and each allpass ring for its fixed delay (as if its capacity were int(sr * 0.1f) + 2:
        a delay is held to capacity - 2), prepares filters and oscillators, sets the 50 ms ramps,
        recomputes the size- and decay-dependent targets, then reset(). Allocates. The
        processor applies its eight reverb parameters afterwards and calls reset() again
        (or snapToTargets()) so nothing glides after preparation. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears lines, filters and allpasses, restarts the oscillators at phase 0 with their
        frequency at its target, snaps every smoothed setting to its target and sets the
        filter cutoffs and allpass gains from them. Audio thread (or while no block runs). */
    void reset() noexcept;

    /** Processes the context's block in place: left = channel 0, right = channel 1 if
        present (else the left again); a one-channel block is written on channel 0 only.
        Audio thread; no allocation, no lock. */
    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        auto&& out = context.getOutputBlock();
        const auto numChannels = out.getNumChannels();
        const auto numSamples = out.getNumSamples();
        if (numChannels == 0 || numSamples == 0)
            return;
        if (context.usesSeparateInputAndOutputBlocks())
            out.copyFrom (context.getInputBlock());
        processInPlace (out.getChannelPointer (0), numChannels > 1 ? out.getChannelPointer (1) : nullptr,
                        (int) numSamples);
    }

    /** The same on raw channel pointers (right may be null for mono). */
    void processInPlace (float* left, float* right, int numSamples) noexcept;

    //==================================================================================
    // Settings: any thread.
    void setMix (float percent) noexcept;           // target = percent * 0.01, clamp 0..1
    void setDecayTime (float seconds) noexcept;     // clamp 0.1..20 s
    void setDiffusion (float amount) noexcept;      // clamp 0.2..0.75
    void setSize (float size) noexcept;             // clamp 0..1
    void setLowpassCutoff (float hz) noexcept;      // clamp 200..20000, then <= 0.45 sr
    void setHighpassCutoff (float hz) noexcept;     // clamp 20..2000, then <= 0.45 sr
    void setModulationDepth (float depth) noexcept; // clamp 0..1 (+-20 samples at 1)
    void setModulationRate (float hz) noexcept;     // clamp 0.1..3.5; oscillator k at (1 + 0.15k) x r

    //==================================================================================
    // Read-outs. Any thread:
    float getRoomSize() const noexcept { return roomSize.get(); }
    float getDiffusionAmount() const noexcept { return diffusionAmount.get(); }
    float getDecayTime() const noexcept { return decayTime.get(); }
    float getMeanDelaySeconds() const noexcept { return meanDelaySeconds.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getLineCapacity() const noexcept { return lineCapacity; }

    // Audio thread (or tests with no audio running):
    float getMix() const noexcept { return mix.getCurrentValue(); }
    float getFeedbackGain() const noexcept { return feedbackGain.getCurrentValue(); }
    float getFeedbackGainTarget() const noexcept { return feedbackGain.getTargetValue(); }
    float getDiffusion() const noexcept { return diffusion.getCurrentValue(); }
    float getLowpassCutoffNow() const noexcept { return lowpassCutoff.getCurrentValue(); }
    float getHighpassCutoffNow() const noexcept { return highpassCutoff.getCurrentValue(); }
    float getLineLengthMs (int k) const noexcept { return lineLengthsMs[(size_t) k].getCurrentValue(); }
    // The four lines' filters of one kind always share their cutoff, and all eight
    // allpasses their gain; the line index is kept for the readers.
    float getLowpassFilterCutoff (int) const noexcept { return lowpass.cutoff; }
    float getHighpassFilterCutoff (int) const noexcept { return highpass.cutoff; }
    float getLineAllpassGain (int) const noexcept { return lineAllpassGain; }
    float getInputDiffuserGain (int k) const noexcept { return inputDiffusers[(size_t) k].gain; }

    /** Bytes held by the lines and allpasses. */
    size_t getBufferBytes() const noexcept;

    /** Tests: run the four lines on the plain C++ lanes instead of the SIMD ones (both
        give the same output; without SIMD support both are the plain ones). Call while
        no block runs. */
    void useScalarLanesForTesting (bool scalar) noexcept { scalarLanes = scalar; }

    /** Subnormal samples held in the network's lines and allpasses (the filter states are
        snapped to zero after every block). Tests; no block may run meanwhile. */
    int countSubnormalState() const noexcept;

    /** Line k's base length in ms at size s (0..1). */
    static float lineLengthForSize (int k, float size) noexcept;
    /** The decay law: min(0.99, 10^(-3 * meanSeconds / decaySeconds)). */
    static float decayGainFor (float meanSeconds, float decaySeconds) noexcept;

private:
    template <bool Steady, typename Lanes>
    float processSamples (float* left, float* right, int numSamples) noexcept;
    void applySettingsNow() noexcept;
    void applyPendingSettings() noexcept;
    void updateFiltersAndGains (float lowHz, float highHz, float gain) noexcept;
    void markChanged() noexcept { settingsChanged.mark(); }
    float maxCutoff() const noexcept { return (float) (0.45 * sampleRate); }

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The network's lines, written together; the lines' allpasses likewise.
    RingDelay4 delayLines;
    RingDelay4 lineAllpassLines;
    alignas (16) float lineAllpassDelay[4] {}; // fixed, in samples
    float lineAllpassGain = 0.5f;

    // Each line's low-pass and high-pass filter: one set of coefficients per kind, one
    // pair of states per line.
    TptCoefficients lowpass, highpass;
    alignas (16) float lowS1[4] {}, lowS2[4] {}, highS1[4] {}, highS2[4] {};

    std::array<SineModulator, 4> modulators;
    std::array<AllpassDelay, 4> inputDiffusers;
    bool scalarLanes = false;

    Smoothed mix, feedbackGain, diffusion, modulationDepth, lowpassCutoff, highpassCutoff;
    std::array<Smoothed, 4> lineLengthsMs;

    double sampleRate = 44100.0;
    DspUtils::RequestedSetting<float> roomSize { 0.6f, 0.0f, 1.0f };
    DspUtils::RequestedSetting<float> diffusionAmount { 0.7f, 0.2f, 0.75f };
    DspUtils::RequestedSetting<float> decayTime { 2.5f, 0.1f, 20.0f };
    std::atomic<float> meanDelaySeconds { 0.0605f };
    const float outputScale = 0.70710677f;

    // Requested values of the other settings (any thread) and the change flag.
    DspUtils::RequestedSetting<float> requestedMix { 0.0f, 0.0f, 1.0f };
    DspUtils::RequestedSetting<float> requestedLowpass { 0.0f, 200.0f, 20000.0f }; // 0 until requested
    DspUtils::RequestedSetting<float> requestedHighpass { 0.0f, 20.0f, 2000.0f };
    DspUtils::RequestedSetting<float> requestedDepth { 0.0f, 0.0f, 1.0f };
    DspUtils::RequestedSetting<float> requestedRate { 0.1f, 0.1f, 3.5f };
    std::atomic<bool> rateRequested { false };
    DspUtils::ChangeFlag settingsChanged;

    int lineCapacity = 4;
};
