#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "DspUtils.h"

/** One playback head of the tape delay.

    The plain settings are atomics written by the parameter listener (any thread); they
    are the head's *requested* values. The smoothers belong to the audio thread, which
    takes the requested values up at the start of each block. */
struct TapeHead
{
    std::atomic<bool> isOutputActive { false };
    std::atomic<bool> isFeedbackActive { false };
    DspUtils::RequestedSetting<float> outputLevel { 0.5f, 0.0f, 1.0f };
    DspUtils::RequestedSetting<float> feedbackLevel { 0.5f, 0.0f, 1.0f };
    std::atomic<float> targetDelaySamples { 1.0f }; // computed by updateDelays()
    DspUtils::RequestedSetting<float> outputPan { 0.5f, 0.0f, 1.0f };
    DspUtils::RequestedSetting<float> feedbackPan { 0.5f, 0.0f, 1.0f };

    // Audio thread only (or preparation, while no block runs).
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> smoothedDelay { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedOutputPan { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedFeedbackPan { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedOutputLevel { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedFeedbackLevel { 0.0f };
    float glideSeconds = -1.0f;
    double sampleRate = 1.0;

    float switchedOutputLevel() const noexcept
    {
        return isOutputActive.load (std::memory_order_relaxed) ? outputLevel.get() : 0.0f;
    }
    float switchedFeedbackLevel() const noexcept
    {
        return isFeedbackActive.load (std::memory_order_relaxed) ? feedbackLevel.get() : 0.0f;
    }
};

/** The stereo four-head tape echo.

    Two rings of a little over 20 s, four heads reading them with Catmull-Rom
    interpolation at fractions (`tapPresets`, blended by the tap spacing) of one master
    delay time, one LFO moving all read positions, per-head output and feedback level and
    pan, and a feedback path: high-pass, drive into a soft clipper, low-pass, written back
    into the rings with the input.

    ------------------------------------------------------------------------------------
    Threads and the hand-over of settings
    - Every `set...` function, updateDelays(), updateFeedbackSafeThreshold() and
      setSafeMode() may be called from ANY thread while audio runs (they never wait,
      never allocate). They only store the requested value of each setting
      (DspUtils::RequestedSetting: a non-finite value is ignored, a finite one clamped
      into the setting's range), then raise a "settings changed" flag.
    - The audio thread, at the start of processBlock() (and in reset()), takes the flag
      back with an exchange and then applies every requested value to its smoother with
      the smoother rules: glide from the current value over the smoother's ramp, at once
      when the ramp is 0, no change when the value equals the current target. Because the
      audio thread re-reads the latest values, a change can never be lost or applied
      out of order.
    - The global feedback and the glide time are taken once per request (take()), because
      the audio thread itself changes the global feedback target (SAFE) and the glide
      restarts a running glide.
    - prepare() runs while no block is processed; it also applies all pending requests.
    - Meters, LFO display values and headOutput/FeedbackLevels are written once per block
      by the audio thread and read lock-free by the editor.

    Setters take the parameter's plain value and do the parameter conversions
    themselves (dB to gain, percent to ratio, -50..50 pan to 0..1, ms to s ...), so the
    processor's listener just forwards the value.

    ------------------------------------------------------------------------------------
    SAFE limiting
    - updateFeedbackSafeThreshold() (any thread) computes the largest allowed global
      feedback from the REQUESTED head feedback levels, switches and pans and publishes
      it atomically (getFeedbackSafeThreshold()). Results are versioned, so a slower
      thread that computed from older settings can never overwrite a newer threshold.
      The feedback level / switch / pan setters call it themselves.
    - Only the audio thread limits the global feedback: applySafeLimit() takes the
      pending global-feedback request and, with safe mode on, lowers the target to the
      limit (safeFeedbackLimit(): the largest GFBL step at or below the threshold) if it
      is above the threshold; only then (a real clamp) it calls onSafeFeedbackClamp with
      the new target. The processor's timer writes that target back into GFBL, which
      then holds exactly the gain already in use: whether and when the write-back lands
      never changes the sound. processBlock() calls applySafeLimit()
      first, so a clamp is reported at the latest during the next processed block; the
      processor may also call applySafeLimit() itself at block start (even while
      bypassed). A clamp therefore can never overwrite a newer global-feedback request.

    ------------------------------------------------------------------------------------
    Robustness
    - If the feedback loop state turns non-finite during a block (a NaN or infinite
      input sample), the delay resets itself (as reset()) at the end of that block.
    - prepare() with a sample rate or block size of 0 or less is ignored.
    - Read positions are clamped to 4 .. 20 s * sampleRate - 5 samples (NaN reads at 4).
*/
class TarvosaDelay
{
public:
    TarvosaDelay();

    /** The playback heads, index 0..3 = heads 1..4 of the parameter IDs. */
    static constexpr int numHeads = 4;

    //==================================================================================
    // Published for the editor (written once per block by the audio thread).
    juce::Atomic<float> echoLevelPreFader { 0.0f };
    juce::Atomic<float> echoLevelPostFader { 0.0f };
    juce::Atomic<float> feedbackLevelPreFader { 0.0f };
    juce::Atomic<float> feedbackLevelPostFader { 0.0f };
    juce::Atomic<float> lfoValueL { 0.0f };
    juce::Atomic<float> lfoValueR { 0.0f };
    std::array<juce::Atomic<float>, numHeads> headOutputLevels {};
    std::array<juce::Atomic<float>, numHeads> headFeedbackLevels {};

    /** Called on the audio thread with the new global-feedback target each time SAFE
        actually lowers it. The processor stores the value for its timer. Install before
        audio starts. */
    std::function<void (float)> onSafeFeedbackClamp;

    /** Head ratios of the nine spacing rows (row 1..9 = index 0..8), heads 1..4. */
    // One spacing row a line, heads in columns.
    // clang-format off
    static constexpr float tapPresets[9][numHeads] = {
        { 0.15f,  0.3f,   0.5f,   0.8f },
        { 0.236f, 0.382f, 0.618f, 1.0f },
        { 0.25f,  0.5f,   0.75f,  1.0f },
        { 0.293f, 0.414f, 0.707f, 1.0f },
        { 0.333f, 0.5f,   0.666f, 1.0f },
        { 0.33f,  0.43f,  0.83f,  0.93f },
        { 0.375f, 0.75f,  0.875f, 1.0f },
        { 0.4f,   0.7f,   0.9f,   1.0f },
        { 0.82f,  0.88f,  0.94f,  1.0f },
    };
    // clang-format on

    //==================================================================================
    // Lifecycle

    /** Preparation (prepareToPlay; no block may run meanwhile). In order: sample rate and
        its copies; pending requests applied; the ramps, each smoother snapped to its
        target (wet level and global feedback floor(sr * 0.02f) = 959 at 48 kHz; LFO
        depth and stereo offset floor(sr * 0.1f); LFO rate floor(sr * 0.02) = 960; tone
        cutoffs floor(sr * 0.02); drive gains floor(sr * 0.01); head pans and levels
        floor(sr * 0.02); head delays floor(sr * glide), the glide being the last one
        applied or a pending setGlideMs() request, 0.2 s = 9600 samples at 48 kHz while
        none was ever set); LFO phase 0; tone filter states 0 and coefficients from the
        cutoff targets; rings sized (smallest power of two > int(sr * 20) + 3) and
        cleared, write index 0; the heads' delay targets recomputed and every head
        smoother snapped, so nothing glides afterwards. Allocates. Ignored when
        sampleRate <= 0 or maximumBlockSize <= 0. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** The processor's reset, on the audio thread: pending requests applied, rings
        zeroed, every head smoother snapped to its target, tone filter states 0, LFO depth,
        stereo offset, wet level and global feedback snapped. Keeps the write index, the
        LFO phase and rate, the tone cutoffs and coefficients, the drive and the meters. */
    void reset() noexcept;

    /** Processes channel 0 (left) and channel 1 (right, if present) in place; a one-
        channel buffer reads its channel as both inputs and writes only channel 0. Further
        channels are untouched. Audio thread; no allocation, no lock. */
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;

    /** Audio thread: takes the pending global-feedback request and applies SAFE limiting
        (see the class comment). Called by processBlock() itself. */
    void applySafeLimit() noexcept;

    /** The values GFBL can hold (its range, in percent). SAFE then limits the feedback to
        the largest of them at or below the threshold (safeFeedbackLimit()); without them
        (the default), to the threshold itself. Set before audio starts. */
    void setGlobalFeedbackSteps (const juce::NormalisableRange<float>& percentRange);
    /** The global feedback ratio that GFBL at `percent` requests. */
    static float feedbackFromPercent (float percent) noexcept;
    /** The ratio SAFE limits the global feedback to under `threshold`: that of the largest
        GFBL value, snapped as the parameter snaps it, whose ratio is at or below the
        threshold. Any thread. */
    float safeFeedbackLimit (float threshold) const noexcept;

    //==================================================================================
    // Settings: any thread. Arguments are the parameters' plain values.

    /** GDT: delay time in ms, clamped to 1..20000; updateDelays() follows when it
        changed. The processor calls this every block in the Default play mode. */
    void setDelayTimeMs (float ms) noexcept;
    /** GTS: spacing position 1..9; updateDelays() follows. */
    void setTapSpacing (float spacing) noexcept;
    /** Recomputes the four head delay targets from the delay time, the spacing and the
        sample rate (stored in TapeHead::targetDelaySamples at once; the smoothers take
        them up on the audio thread). */
    void updateDelays() noexcept;
    /** GLIDE in ms: each head's glide becomes v * 0.001 s; when that differs from the
        head's glide, a running glide restarts from the present delay with the new ramp
        (audio thread, next block). */
    void setGlideMs (float ms) noexcept;

    /** GWL in dB: wet level = dB gain, 0 at -60 dB. */
    void setWetLevelDb (float dB) noexcept;
    /** GFBL in percent: requested global feedback = v * 0.01 (SAFE applies on the audio
        thread, see applySafeLimit()). */
    void setGlobalFeedbackPercent (float percent) noexcept;
    /** SAFE on or off. The processor sets it every block (and off before a state load). */
    void setSafeMode (bool on) noexcept;

    /** EAH: head output switch (value != 0 is on); the head fades over the level ramp. */
    void setHeadOutputActive (int headIndex, float value) noexcept;
    /** FBAH: head feedback switch (value != 0 is on); then the safe threshold. */
    void setHeadFeedbackActive (int headIndex, float value) noexcept;
    /** WLH in percent. */
    void setHeadOutputLevelPercent (int headIndex, float percent) noexcept;
    /** FBH in percent; then the safe threshold. */
    void setHeadFeedbackLevelPercent (int headIndex, float percent) noexcept;
    /** PH in -50..50: pan = (v * 0.02 + 1) * 0.5. */
    void setHeadOutputPan (int headIndex, float value) noexcept;
    /** FBPH in -50..50; then the safe threshold. */
    void setHeadFeedbackPan (int headIndex, float value) noexcept;

    /** DMW: 0 Sine, 1 Triangle, 2 Tape, 3 Step Random, 4 Smooth Random (clamped). */
    void setLfoShape (int shape) noexcept;
    /** DMR in Hz, at least 0.001; glides multiplicatively. */
    void setLfoRateHz (float hz) noexcept;
    /** DMD in ms. */
    void setLfoDepthMs (float ms) noexcept;
    /** DMSO in degrees: offset of the right LFO = v / 360 cycles. */
    void setLfoStereoOffsetDegrees (float degrees) noexcept;

    /** HIPASS / LOWPASS cutoffs in Hz (at least 1 Hz); multiplicative glide. */
    void setHighpassCutoffHz (float hz) noexcept;
    void setLowpassCutoffHz (float hz) noexcept;
    /** DRIVE in dB: a = dB gain (0 at -100 dB); input gain a, compensation 1/a, output
        gain a^0.75. */
    void setDriveDb (float dB) noexcept;

    /** Recomputes the SAFE threshold from the requested head settings and publishes it;
        any thread. Threshold = min(1 / g, 1.2) with g the larger of the left and right
        loop gains, or 1.2 when g <= 0. */
    void updateFeedbackSafeThreshold() noexcept;

    //==================================================================================
    // Read-outs. Any thread:
    float getFeedbackSafeThreshold() const noexcept;
    bool getSafeMode() const noexcept { return safeMode.load (std::memory_order_relaxed); }
    float getDelayTimeMs() const noexcept { return delayTimeMs.get(); }
    float getTapSpacing() const noexcept { return tapSpacing.get(); }
    double getSampleRate() const noexcept { return sampleRate; }
    const TapeHead& getHead (int index) const noexcept { return heads[(size_t) index]; }
    int getRingLength() const noexcept { return bufferMask + 1; }

    // Audio thread (or tests with no audio running):
    float getGlobalFeedbackTarget() const noexcept { return globalFeedback.getTargetValue(); }
    float getWetLevelTarget() const noexcept { return wetLevel.getTargetValue(); }
    float getLowpassCoefficient() const noexcept { return lowpassCoefficient; }
    float getHighpassCoefficient() const noexcept { return highpassCoefficient; }
    double getLfoPhase() const noexcept { return lfoPhase; }
    int getWetLevelRampSamples() const noexcept { return wetLevelRamp; }
    int getGlobalFeedbackRampSamples() const noexcept { return wetLevelRamp; }
    int getLfoRateRampSamples() const noexcept { return lfoRateRamp; }
    int getHeadDelayRampSamples (int index) const noexcept { return headDelayRamps[(size_t) index]; }
    float getHeadCurrentDelay (int index) const noexcept
    {
        return heads[(size_t) index].smoothedDelay.getCurrentValue();
    }

    //==================================================================================
    // Building blocks, exposed for tests.

    /** The soft clipper: v (27 + v^2) / (27 + 9 v^2) inside -3..3, +-1 outside. */
    static float softClip (float v) noexcept
    {
        if (v > 3.0f)
            return 1.0f;
        if (v < -3.0f)
            return -1.0f;
        const float v2 = v * v;
        return v * (27.0f + v2) / (27.0f + 9.0f * v2);
    }

    /** One-pole coefficient w / (w + 1), w = (cutoff * 6.2831855f) * (1 / sampleRate). */
    static float onePoleCoefficient (float cutoffHz, double inverseSampleRate) noexcept
    {
        const float w = (float) ((double) (cutoffHz * 6.2831855f) * inverseSampleRate);
        return w / (w + 1.0f);
    }

    /** Pan law gains for pan p (0..1): left = cl*L + cr*R, right = sl*L + sr*R. */
    struct PanGains
    {
        float cl, cr, sl, sr;
    };
    static PanGains panGains (float pan) noexcept;

    /** The pan gains of the last pan asked for, taken again only when the pan's bits change. */
    struct KeptPanGains
    {
        uint32_t panBits = 0xFFFFFFFFu; // a NaN: nothing kept yet
        PanGains gains {};

        PanGains of (float pan) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &pan, sizeof bits);
            if (bits != panBits)
            {
                panBits = bits;
                gains = panGains (pan);
            }
            return gains;
        }
    };

    /** The LFO waveform `shape` at position x (cycles), in -1..1. */
    static float lfoWaveform (int shape, double x) noexcept;
    /** The integer hash of the random shapes, in (-1, 1]. */
    static double lfoHash (int32_t n) noexcept;

    /** The tape loop runs over FourLanes (SSE2 where the processor has it); on, it runs
        over the plain C++ lanes instead. Both give the same output bit for bit. Set
        while no block runs. */
    void useScalarLanesForTesting (bool scalar) noexcept { scalarLanes = scalar; }

private:
    // Lowest tone cutoff accepted (the multiplicative glide needs a positive value).
    static constexpr float minimumCutoffHz = 1.0f;

    using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Multiplicative = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

    void applyPendingSettings() noexcept;
    void applySettingsNow() noexcept;
    void applyGlideRequest() noexcept;
    void computeHeadDelays (float out[numHeads]) const noexcept;
    void clearLoopState() noexcept;
    void snapHeads() noexcept;
    void markChanged() noexcept { settingsChanged.mark(); }
    void feedbackSettingsChanged() noexcept;
    bool validHead (int index) const noexcept { return index >= 0 && index < numHeads; }

    // One block of the tape loop over the lane type V (TarvosaDelay.cpp).
    template <typename V, bool Steady>
    class TapeLoop;

    template <typename V, bool Steady>
    void processSamples (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    // Settings as requested (any thread).
    std::atomic<bool> safeMode { true };
    juce::NormalisableRange<float> globalFeedbackSteps;
    bool hasGlobalFeedbackSteps = false;
    DspUtils::RequestedSetting<float> delayTimeMs { 500.0f, 1.0f, 20000.0f };
    DspUtils::RequestedSetting<float> tapSpacing { 3.0f, 1.0f, 9.0f };
    DspUtils::RequestedSetting<float> requestedWetLevel { 1.0f, 0.0f };
    DspUtils::RequestedSetting<float> requestedLowpass { 4500.0f, minimumCutoffHz };
    DspUtils::RequestedSetting<float> requestedHighpass { 80.0f, minimumCutoffHz };
    DspUtils::RequestedSetting<float> requestedDriveIn { 1.0f, 0.0f };
    DspUtils::RequestedSetting<float> requestedDriveComp { 1.0f, 0.0f };
    DspUtils::RequestedSetting<float> requestedDriveOut { 1.0f, 0.0f };
    DspUtils::RequestedSetting<int> lfoShape { 1, 0, 4 };
    DspUtils::RequestedSetting<double> requestedLfoRate { 0.25, 0.001 };
    DspUtils::RequestedSetting<float> requestedLfoDepth { 0.0f, 0.0f };
    DspUtils::RequestedSetting<float> requestedLfoOffset { 0.5f };
    DspUtils::ChangeFlag settingsChanged;
    DspUtils::RequestedSetting<float> globalFeedbackRequest { 1.0f, 0.0f };
    DspUtils::RequestedSetting<float> glideRequest { 0.2f, 0.0f };
    std::atomic<uint32_t> feedbackSettingsVersion { 0 };
    std::atomic<uint64_t> safeThresholdPublished { 0 }; // version << 32 | float bits

    // Preparation (written only while no block runs).
    double sampleRate = 44100.0;
    double samplesPerMs = 44.1;
    double toneSampleRate = 44100.0, toneInverseSampleRate = 1.0 / 44100.0;
    double lfoInverseSampleRate = 1.0;
    float maxReadPosition = 20.0f * 44100.0f - 5.0f;
    int wetLevelRamp = 0, lfoRateRamp = 0;
    std::array<int, numHeads> headDelayRamps {};

    // Audio thread.
    bool scalarLanes = false;
    std::vector<float> bufferL, bufferR;
    int writeIndex = 0;
    int bufferMask = 0;
    std::array<TapeHead, numHeads> heads;
    std::array<KeptPanGains, numHeads> keptOutputPans, keptFeedbackPans;
    Multiplicative lowpassCutoff { 4500.0f };
    Multiplicative highpassCutoff { 80.0f };
    Linear driveInputGain { 1.0f };
    Linear driveCompensationGain { 1.0f };
    Linear driveOutputGain { 1.0f };
    float driveOutputExponent = 0.75f;
    float lowpassCoefficient = 0.0f, highpassCoefficient = 0.0f;
    float lowpassStateL = 0.0f, lowpassStateR = 0.0f, highpassStateL = 0.0f, highpassStateR = 0.0f;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> lfoRate { 0.25 };
    double lfoPhase = 0.0;
    Linear lfoDepthMs { 0.0f };
    Linear lfoStereoOffset { 0.5f };
    Linear wetLevel { 1.0f };
    Linear globalFeedback { 1.0f };
};
