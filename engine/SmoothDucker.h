#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>

#include "DspUtils.h"
#include "FastMath.h"

/** Stereo-linked downward gain stage for the wet signal, driven by a sidechain.

    A one-pole envelope follower (separate attack and release coefficients) tracks the
    louder of the two sidechain channels; every dB that the envelope rises above the
    threshold takes `depth` dB off the wet signal (60 dB or more silences it).

    Threads
    - The four setters may be called from any thread while audio runs: every setting is a
      DspUtils::RequestedSetting (a non-finite value is ignored, a finite one clamped into
      its range), each value stored whole. The audio thread reads them once per block;
      there are no smoothers to re-target, so no change flag is needed.
    - prepare() runs while no block is processed (prepareToPlay).
    - processBlock() runs on the audio thread; it allocates nothing and takes no lock.
    - gainReduction is published once per block for the editor.

    Robustness: if the envelope turns non-finite (a NaN or infinite sidechain sample) it
    is set back to 0 at the end of that block, and while it is non-finite the wet passes
    at unity gain (never boosted). A prepare() with a sample rate of 0 or less is ignored.

    The processor's reset does not touch the ducker. */
class SmoothDucker
{
public:
    SmoothDucker() = default;

    /** Published meter: 1 - the smallest gain applied in the block (0 = no ducking,
        1 = silenced), through DspUtils::updateMeterEnvelope. */
    juce::Atomic<float> gainReduction { 0.0f };

    /** Stores the sample rate, sets the envelope to 0 and recomputes both coefficients.
        gainReduction is not reset. Ignored when sampleRate <= 0 or is not finite. */
    void prepare (double sampleRate) noexcept;

    /** DUCKT in dB (-60..0): threshold = 10^(dB/20) above -60 dB, else 0. */
    void setThreshold (float dB) noexcept;
    /** DUCKD in percent (0..100): depth = percent * 0.01 clamped to 0..1. */
    void setDepth (float percent) noexcept;
    /** DUCKA in ms: if it differs from the stored time, attackMs = max(ms, 0.1) and the
        coefficients are recomputed; an equal value does nothing. */
    void setAttack (float ms) noexcept;
    /** DUCKR in ms: the same for the release time. */
    void setRelease (float ms) noexcept;
    /** coefficient = 1 - exp(-1 / ((0.001 * ms in single precision) * sampleRate)),
        in double, stored as float, for attack and release. */
    void updateCoefficients() noexcept;

    /** The wet gain for an envelope e, the threshold thr (linear) and its level in dB,
        and the depth (0..1): 1 up to the threshold; else, with the envelope's level held
        at -60 dB from below, every dB over the threshold takes `dep` dB off, and 60 dB or
        more silences (0). The levels come from bounded approximations of log2 and 2^x:
        for envelopes up to +60 dBFS the gain is within 3e-6 relative (0.00003 dB) of
        10^(-over / 20) with the exact 20 log10 e. A NaN envelope gives 1. */
    static float gainFor (float e, float thr, float thresholdDb, float dep) noexcept
    {
        if (e <= thr)
            return 1.0f;

        // 20 log10 e = (20 log10 2) log2 e, held at -60 dB (also for a NaN envelope).
        float envelopeDb = -60.0f;
        if (e > 0.001f)
            envelopeDb = std::max (6.02059991f * fastmath::log2Positive (e), -60.0f);

        const float over = (envelopeDb - thresholdDb) * dep;

        // No overshoot (or a non-finite envelope): never boost the wet signal.
        if (! (over > 0.0f))
            return 1.0f;

        // 10^(-over / 20) = 2^(-over log2(10) / 20); 60 dB or more silences.
        return over < 60.0f ? fastmath::exp2NonPositive (over * -0.166096404f) : 0.0f;
    }

#if VANTRELLE_FOUR_LANES_SSE2
    /** gainFor over envelopes[0..n) four at a time, with the same bits, into gains; raises
        maxReduction to the largest 1 - gain and sets ducked when a gain is not 1. Returns
        how many it did (n rounded down to a multiple of four). */
    static int gainsFourAtATime (const float* envelopes, float* gains, int n, float thr, float thresholdDb, float dep,
                                 float& maxReduction, bool& ducked) noexcept;
#endif

    /** Ducks `buffer` in place by the envelope of `sidechain` over buffer's length.
        sidechain must hold at least that many samples; a one-channel sidechain feeds
        both detector inputs. Audio thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& sidechain) noexcept;

    // Read-outs (any thread).
    float getThreshold() const noexcept { return threshold.get(); }
    float getDepth() const noexcept { return depth.get(); }
    float getAttackMs() const noexcept { return attackMs.get(); }
    float getReleaseMs() const noexcept { return releaseMs.get(); }
    float getAttackCoefficient() const noexcept { return attackCoeff.load (std::memory_order_relaxed); }
    float getReleaseCoefficient() const noexcept { return releaseCoeff.load (std::memory_order_relaxed); }
    /** Detector envelope; audio thread (or tests with no audio running). */
    float getEnvelope() const noexcept { return envelope; }

private:
    static float coefficientFor (float ms, double sampleRate) noexcept;

    std::atomic<double> sampleRate { 44100.0 };
    float envelope = 0.0f;
    // The threshold's level in dB, kept for the threshold it was taken from (audio thread).
    float thresholdOfDb = 0.0f;
    float thresholdDbKept = -60.0f;
    DspUtils::RequestedSetting<float> threshold { 0.0630957344f, 0.0f }; // -24 dB
    DspUtils::RequestedSetting<float> depth { 0.0f, 0.0f, 1.0f };
    DspUtils::RequestedSetting<float> attackMs { 10.0f, 0.1f };
    DspUtils::RequestedSetting<float> releaseMs { 200.0f, 0.1f };
    std::atomic<float> attackCoeff { 0.002265f };
    std::atomic<float> releaseCoeff { 0.00011337f };
};
