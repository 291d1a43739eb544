/*
 * Per-sample models of a reverb, a tape loop and a ducker, built on two shared tools: Smoother,
 * which glides parameter changes the way the framework's SmoothedValue does, and History, a ring
 * buffer read by age, under every delay line, allpass and tape ring. Each model keeps its settings
 * in smoothers or plain fields that its setters change, and turns them into per-sample behaviour
 * in process(). processBlock() runs process() over one block in place. prepare() must come before
 * processing: it sets the sample rate, ramp lengths, capacities and coefficients, and then starts
 * every smoother at its target.
 */
#pragma once

// Reference models of the engine's DSP: plain, sample-by-sample C++ written from the
// description of what each stage does, not from the engine's code. Arithmetic is double
// precision except where a value is, by its definition, held in single precision (the
// float fields and smoothers of the engine, the framework oscillator's float phase, the
// roundings the descriptions name). The tests in ReferenceModel*Test.cpp compare the
// engine with these models sample by sample.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace refmodel
{
constexpr double pi = 3.14159265358979323846;

//======================================================================================
// Smoothing: the framework's SmoothedValue rules. A new target glides from the current
// value over `steps` samples (at once when steps is 0, nothing when it equals the
// target); a linear one by equal steps, a multiplicative one by equal ratios; the last
// step lands exactly on the target.

template <typename T, bool Multiplicative>
struct Smoother
{
    // `step` holds the per-sample increment for a linear ramp, or the per-sample ratio for a
    // multiplicative one; next() uses it only while countdown is above zero.
    T current {}, target {}, step {};
    // `steps` is the ramp length that each new target uses; `countdown` is how many steps are
    // left, and 0 means settled.
    int steps = 0, countdown = 0;

    explicit Smoother (T initial = T()) : current (initial), target (initial) {}

    // Changing the ramp length also ends any glide in progress, because snap() jumps to the
    // target. This is why setGlideMs() in TapeModel first makes the current value the target.
    void setRamp (int numSteps)
    {
        steps = numSteps;
        snap();
    }
    void snap()
    {
        current = target;
        countdown = 0;
    }
    void setCurrentAndTarget (T v)
    {
        current = target = v;
        countdown = 0;
    }
    bool moving() const { return countdown > 0; }

    // A target equal to the present one is ignored even mid-ramp, so repeated calls never restart
    // a glide. With a ramp of 0 or less, the value jumps.
    void setTarget (T v)
    {
        if (v == target)
            return;
        if (steps <= 0)
        {
            setCurrentAndTarget (v);
            return;
        }
        target = v;
        countdown = steps;
        // The ratio comes from the logs of the magnitudes, so `countdown` multiplications carry
        // current to target. Example: current 1, target 4, countdown 2 gives step 2, so the
        // outputs are 2 and then exactly 4. Linear example: 0 to 1 over 4 steps gives step 0.25,
        // so 0.25, 0.5, 0.75, 1.
        if constexpr (Multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (T) countdown);
        else
            step = (target - current) / (T) countdown;
    }

    // Counts down first, then advances. When the count reaches zero the value is set to the
    // target, so rounding in the accumulated steps never leaves a residue.
    T next()
    {
        if (countdown <= 0)
            return target;
        --countdown;
        if (countdown > 0)
        {
            if constexpr (Multiplicative)
                current *= step;
            else
                current += step;
        }
        else
        {
            current = target;
        }
        return current;
    }
};

using LinearF = Smoother<float, false>;
using MultF = Smoother<float, true>;
using MultD = Smoother<double, true>;

// Truncates, so 0.05 s at 48000 Hz is 2400 samples; a fraction of a sample is dropped.
inline int rampSamples (double sr, double seconds) { return (int) std::floor (sr * seconds); }

// dB(v) = 10^(v * 0.05), single precision; 0 at and below the floor.
inline float dbToGain (float dB, float floorDb) { return dB <= floorDb ? 0.0f : std::pow (10.0f, dB * 0.05f); }

//======================================================================================
// A history of written samples, read with a delay of D samples before the present
// sample is written (a delay of D samples arrives D samples later).

struct History
{
    // A ring buffer; its slot is `written` modulo the size, so ages must stay below data.size() or
    // they read a newer sample.
    std::vector<float> data;
    // Total count of samples written, never wrapped. Ages that reach back before the first write
    // read as silence.
    long long written = 0;

    explicit History (size_t capacity = 1 << 16) : data (capacity, 0.0f) {}

    void clear()
    {
        std::fill (data.begin(), data.end(), 0.0f);
        written = 0;
    }

    // The sample written `age` samples before the one about to be written (age >= 1).
    double ago (long long age) const
    {
        // Age 1 is the most recent sample written.
        const long long index = written - age;
        if (index < 0)
            return 0.0;
        return data[(size_t) (index % (long long) data.size())];
    }

    void write (float x)
    {
        data[(size_t) (written % (long long) data.size())] = x;
        ++written;
    }

    // Linear interpolation between the samples D and D + 1 old.
    double readLinear (double delay) const
    {
        // Example: delay 2.25 gives 0.75 of the sample 2 old plus 0.25 of the sample 3 old.
        const double whole = std::floor (delay);
        const double frac = delay - whole;
        const double a = ago ((long long) whole), b = ago ((long long) whole + 1);
        return a + frac * (b - a);
    }
};

//======================================================================================
// The reverb: four series allpass diffusers, four modulated lines mixed by a
// Householder matrix, a low-pass, a high-pass and an allpass in each line's feedback.

struct ReverbModel
{
    // Topology-preserving state-variable filter, resonance 1/sqrt(2).
    struct Svf
    {
        // Selects which of the two outputs process() returns; both are computed every sample.
        bool highpass = false;
        // g is the prewarped integrator gain, h normalises the high-pass output, r2 is twice the
        // damping (sqrt 2 gives resonance 1/sqrt 2), and s1/s2 are the two integrator states.
        double g = 0, h = 0, r2 = std::sqrt (2.0), s1 = 0, s2 = 0;

        void setCutoff (double hz, double sr)
        {
            // Prewarping: at 48 kHz, 1000 Hz gives g = tan(pi/48) ≈ 0.0655.
            g = std::tan (pi * hz / sr);
            h = 1.0 / (1.0 + r2 * g + g * g);
        }

        double process (double x)
        {
            const double yh = h * (x - s1 * (g + r2) - s2);
            const double yb = g * yh + s1;
            // Each integrator state becomes twice its output minus its old state, the trapezoidal
            // update.
            s1 = g * yh + yb;
            const double yl = g * yb + s2;
            s2 = g * yb + yl;
            return highpass ? yh : yl;
        }
    };

    struct Allpass
    {
        History line { 1 << 14 };
        // `delay` is in samples and `gain` is the feedforward/feedback coefficient; both are set
        // from ReverbModel.
        double delay = 0, gain = 0.5;

        // Schroeder allpass. The read comes before the write, so a delay of D returns the value
        // stored D samples ago. w is written, and the output v - g·w keeps the magnitude response
        // flat.
        double process (double x)
        {
            const double v = line.readLinear (delay);
            const double w = x + gain * v;
            line.write ((float) w);
            return v - gain * w;
        }
    };

    // The framework's sine oscillator: float phase below 2 pi, frequency smoothed
    // linearly over 50 ms, value sin(phase before the advance - pi).
    struct Oscillator
    {
        float phase = 0.0f;
        LinearF frequency { 0.0f };
        float sampleRate = 44100.0f;

        double next()
        {
            // 6.2831855f is 2·pi rounded to float; the increment uses the smoothed frequency.
            const float increment = 6.2831855f * frequency.next() / sampleRate;
            const float last = phase;
            float p = last + increment;
            while (p >= 6.2831855f)
                p -= 6.2831855f;
            phase = p;
            // Returns the phase from before this advance, so the first output after a reset is
            // sin(-pi), near zero.
            return std::sin ((double) (last - 3.1415927f));
        }
    };

    // Fixed delays in milliseconds; prepare() turns them into samples (4.3 ms is 206.4 samples at
    // 48 kHz).
    static constexpr double diffuserMs[4] = { 4.3, 6.1, 8.7, 11.3 };
    static constexpr double lineAllpassMs[4] = { 2.3, 3.1, 4.7, 5.9 };

    double sr = 48000.0;
    // Largest delay in samples plus 2; set by prepare() and used to clamp the modulated read
    // positions.
    int lineCapacity = 4;
    std::array<History, 4> lines;
    std::array<Svf, 4> lowpass, highpass;
    std::array<Allpass, 4> diffusers, lineAllpasses;
    std::array<Oscillator, 4> modulators;
    LinearF mix, feedbackGain, diffusion, depth, lowCut, highCut;
    std::array<LinearF, 4> lengthsMs;
    float roomSize = 0.6f, decay = 2.5f, diffusionAmount = 0.7f;
    // 0.0605 s is the mean of the four line lengths at size 1. setSize() recomputes it from
    // roomSize, and prepare() calls setSize().
    double meanSeconds = 0.0605;

    // Line k's length in ms; example: k = 0 at size 0.6 gives 7 + 36·0.6 = 28.6 ms.
    static double lengthMs (int k, double s)
    {
        static constexpr double base[4] = { 7, 11, 13, 19 }, span[4] = { 36, 42, 54, 60 };
        return base[k] + span[k] * s;
    }

    void updateDecayGain()
    {
        // Gain for each trip round a line of mean length, chosen so the level falls 60 dB over
        // `decay` seconds. Example: a mean of 0.0413 s with a decay of 2.5 s gives 10^(-0.0496) ≈
        // 0.892. The gain is capped at 0.99.
        feedbackGain.setTarget ((float) std::min (0.99, std::pow (10.0, -3.0 * meanSeconds / decay)));
    }

    void setMix (float percent) { mix.setTarget (std::clamp (percent * 0.01f, 0.0f, 1.0f)); }
    void setDecayTime (float seconds)
    {
        decay = std::clamp (seconds, 0.1f, 20.0f);
        updateDecayGain();
    }
    void setDiffusion (float amount)
    {
        diffusionAmount = std::clamp (amount, 0.2f, 0.75f);
        diffusion.setTarget (diffusionAmount);
    }
    void setLowpassCutoff (float hz) { lowCut.setTarget (std::clamp (hz, 200.0f, 20000.0f)); }
    void setHighpassCutoff (float hz) { highCut.setTarget (std::clamp (hz, 20.0f, 2000.0f)); }
    void setModulationDepth (float d) { depth.setTarget (std::clamp (d, 0.0f, 1.0f)); }
    // Spreads the four LFOs to 1, 1.15, 1.3 and 1.45 times the rate.
    void setModulationRate (float hz)
    {
        const float r = std::clamp (hz, 0.1f, 3.5f);
        for (int k = 0; k < 4; ++k)
            modulators[(size_t) k].frequency.setTarget ((float) ((1.0 + 0.15 * k) * r));
    }
    // A size change moves the line lengths and, through the mean length, the feedback gain, so the
    // decay time stays as set.
    void setSize (float size)
    {
        roomSize = std::clamp (size, 0.0f, 1.0f);
        double sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            lengthsMs[(size_t) k].setTarget ((float) lengthMs (k, roomSize));
            sum += lengthMs (k, roomSize);
        }
        meanSeconds = sum / 4.0 / 1000.0;
        updateDecayGain();
    }

    void prepare (double sampleRate)
    {
        sr = sampleRate;
        // Capacity uses the float 0.15: at 48 kHz it is 7200 + 2 = 7202 samples.
        lineCapacity = std::max (4, (int) (sr * (double) 0.15f) + 2);
        const int allpassCapacity = std::max (4, (int) (sr * (double) 0.1f) + 2);
        for (int k = 0; k < 4; ++k)
        {
            highpass[(size_t) k].highpass = true;
            modulators[(size_t) k].sampleRate = (float) sr;
            // The ramp is based on the float-rounded rate, matching the oscillator's float
            // sampleRate.
            modulators[(size_t) k].frequency.setRamp (rampSamples ((double) (float) sr, 0.05));
            // The diffuser and line-allpass delays are clamped to allpassCapacity - 2 (4800 at 48
            // kHz), not to their own History size.
            diffusers[(size_t) k].delay = std::clamp (diffuserMs[k] * sr / 1000.0, 0.0, (double) (allpassCapacity - 2));
            lineAllpasses[(size_t) k].delay =
                std::clamp (lineAllpassMs[k] * sr / 1000.0, 0.0, (double) (allpassCapacity - 2));
            lengthsMs[(size_t) k].setRamp (rampSamples (sr, 0.05));
        }
        // The ramps must be set before setSize() and setTarget() below, because setRamp() snaps;
        // reset() then snaps again so processing starts at the targets.
        for (auto* s : { &mix, &feedbackGain, &diffusion, &depth, &lowCut, &highCut })
            s->setRamp (rampSamples (sr, 0.05));
        setSize (roomSize);
        diffusion.setTarget (diffusionAmount);
        reset();
    }

    // Clears every delay, filter state and LFO phase, and snaps all smoothers. It then sets the
    // filters and allpass gains from the targets, because process() only recomputes them while a
    // smoother moves.
    void reset()
    {
        for (int k = 0; k < 4; ++k)
        {
            lines[(size_t) k].clear();
            lowpass[(size_t) k].s1 = lowpass[(size_t) k].s2 = 0;
            highpass[(size_t) k].s1 = highpass[(size_t) k].s2 = 0;
            diffusers[(size_t) k].line.clear();
            lineAllpasses[(size_t) k].line.clear();
            modulators[(size_t) k].phase = 0.0f;
            modulators[(size_t) k].frequency.snap();
            lengthsMs[(size_t) k].snap();
        }
        for (auto* s : { &mix, &feedbackGain, &diffusion, &depth, &lowCut, &highCut })
            s->snap();
        setFiltersAndGains (lowCut.target, highCut.target, diffusion.target);
    }

    // The diffusion amount is the gain of all eight allpasses, both the input diffusers and those
    // in the lines.
    void setFiltersAndGains (double lowHz, double highHz, double gain)
    {
        for (int k = 0; k < 4; ++k)
        {
            lowpass[(size_t) k].setCutoff (lowHz, sr);
            highpass[(size_t) k].setCutoff (highHz, sr);
            diffusers[(size_t) k].gain = gain;
            lineAllpasses[(size_t) k].gain = gain;
        }
    }

    // One sample: in-place on (left, right); `right` is ignored when mono.
    void process (float& left, float& right, bool stereo)
    {
        // In mono the left sample feeds both sides.
        const double inL = left, inR = stereo ? right : left;

        // Checked before next(): on the sample where a ramp lands, moving() would already be false
        // afterwards, and the final coefficients would then never be set.
        const bool filtersMove = lowCut.moving() || highCut.moving() || diffusion.moving();
        const double m = mix.next(), g = feedbackGain.next(), d = diffusion.next(), mu = depth.next();
        const double lowHz = lowCut.next(), highHz = highCut.next();
        if (filtersMove)
            setFiltersAndGains (lowHz, highHz, d);

        // The mid signal is halved and passed through the four diffusers in series; the result
        // feeds all four lines.
        double e = (inL + inR) * 0.5;
        for (auto& ap : diffusers)
            e = ap.process (e);

        double o[4];
        for (int k = 0; k < 4; ++k)
        {
            // Length in samples, rounded to float: 28.6 ms at 48 kHz is 1372.8.
            const float base = (float) ((double) (lengthsMs[(size_t) k].next() / 1000.0f) * sr);
            const double mod = modulators[(size_t) k].next();
            // The line's delay is a float, as the framework's delay line holds it.
            const double delay = std::clamp ((double) (float) (mod * mu * 20.0 + base), 0.0, (double) (lineCapacity - 2));
            // All four lines are read before any is written, so no line sees this sample's writes.
            o[k] = lines[(size_t) k].readLinear (delay);
        }

        // Householder feedback: subtracting half the sum from each of four lines is I -
        // (2/4)·ones, a lossless mix, then scaled by g.
        const double s = (o[0] + o[1] + o[2] + o[3]) * 0.5;
        for (int k = 0; k < 4; ++k)
        {
            double y = (o[k] - s) * g;
            y = lowpass[(size_t) k].process (y);
            y = highpass[(size_t) k].process (y);
            y = lineAllpasses[(size_t) k].process (y);
            // Each line's feedback is low-passed, high-passed and allpassed, then summed with the
            // diffused input before being written.
            lines[(size_t) k].write ((float) (y + e));
        }

        // Each wet side is the difference of a pair of lines, scaled by 1/sqrt 2 (as a float) and
        // saturated by tanh.
        const double wetL = std::tanh ((o[0] - o[1]) * 0.70710677);
        const double wetR = std::tanh ((o[2] - o[3]) * 0.70710677);
        // Linear crossfade: mix 0 is dry only, 1 is wet only.
        left = (float) ((1.0 - m) * inL + m * wetL);
        if (stereo)
            right = (float) ((1.0 - m) * inR + m * wetR);
    }

    void processBlock (float* left, float* right, int n)
    {
        // In mono, `dummy` takes the unused right sample.
        float dummy = 0.0f;
        for (int i = 0; i < n; ++i)
            process (left[i], right != nullptr ? right[i] : dummy, right != nullptr);
    }
};

//======================================================================================
// The tape loop: four heads on two rings, one LFO, per-head level and pan into the
// output and the feedback, then high-pass, drive, soft clip and low-pass back into the
// rings.

struct TapeModel
{
    // Each row gives the four head positions as fractions of the delay time; updateDelays()
    // selects rows with tapSpacing - 1 and blends between neighbouring rows.
    static constexpr double spacing[9][4] = {
        { 0.15, 0.3, 0.5, 0.8 },      { 0.236, 0.382, 0.618, 1.0 }, { 0.25, 0.5, 0.75, 1.0 },
        { 0.293, 0.414, 0.707, 1.0 }, { 0.333, 0.5, 0.666, 1.0 },   { 0.33, 0.43, 0.83, 0.93 },
        { 0.375, 0.75, 0.875, 1.0 },  { 0.4, 0.7, 0.9, 1.0 },       { 0.82, 0.88, 0.94, 1.0 },
    };

    struct Head
    {
        // The on flags gate the level smoothers' targets to 0, so switching a head fades it rather
        // than clicking.
        bool outOn = false, fbOn = false;
        float outLevel = 0.5f, fbLevel = 0.5f, outPan = 0.5f, fbPan = 0.5f, targetDelay = 1.0f;
        // A negative value means no glide was set; prepare() then uses 0.2 s.
        float glideSeconds = -1.0f;
        // Head position in samples, glided multiplicatively.
        MultF delay { 1.0f };
        LinearF outPanS { 0.5f }, fbPanS { 0.5f }, outLevelS { 0.0f }, fbLevelS { 0.0f };
        // Largest absolute output and feedback contributions since the last processBlock() start.
        double outPeak = 0, fbPeak = 0;
    };

    double sr = 48000.0;
    std::array<Head, 4> heads;
    // 2^21 samples each; at 48 kHz the 20 s read limit in clampPosition() (959,995 samples) falls
    // inside.
    History ringL { 1 << 21 }, ringR { 1 << 21 };
    float delayMs = 500.0f, tapSpacing = 3.0f;
    MultF lowCut { 4500.0f }, highCut { 80.0f };
    LinearF driveIn { 1.0f }, driveComp { 1.0f }, driveOut { 1.0f };
    // One-pole coefficients from coefficient(); the lp/hp states are held as float.
    float lowCoeff = 0, highCoeff = 0;
    float lpL = 0, lpR = 0, hpL = 0, hpR = 0;
    int shape = 1;
    MultD rate { 0.25 };
    // LFO phase in cycles, not radians.
    double phase = 0;
    LinearF depthMs { 0.0f }, stereoOffset { 0.5f }, wet { 1.0f }, feedback { 1.0f };
    double lastLfoL = 0, lastLfoR = 0;

    // By default only the fourth head is on, for both output and feedback.
    TapeModel()
    {
        heads[3].outOn = heads[3].fbOn = true;
        for (auto& h : heads)
            applyLevels (h);
        for (auto& h : heads)
            h.outLevelS.snap(), h.fbLevelS.snap();
    }

    // Waveforms ------------------------------------------------------------------------
    static double hash (int32_t n)
    {
        const uint32_t u = (uint32_t) n;
        const uint32_t m = (u << 13) ^ u;
        const uint32_t h = (m * (m * m * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
        // The masked value is at most 2^31 - 1, so the result lies in (-1, 1].
        return 1.0 - (double) h / 1073741824.0;
    }

    // x is in cycles: t is the position within a cycle and n the cycle index that seeds the random
    // shapes. Shape 0 is a sine; 1 is a triangle at +1 at t = 0 and -1 at t = 0.5; 2 is a sine
    // with a smaller sine at 4.3729 times the rate; 3 holds one random value per cycle, blending
    // from the last over the first 8% of the cycle. Any other value glides smoothly from each
    // random value to the next.
    static float waveform (int s, double x)
    {
        const double nf = std::floor (x);
        const double t = x - nf;
        const int32_t n = (int32_t) nf;
        double v = 0;
        switch (s)
        {
            case 0: v = std::sin (2 * pi * t); break;
            case 1: v = 4 * std::abs (t - 0.5) - 1; break;
            case 2:
            {
                const double y = 4.3729 * x;
                v = 0.82 * std::sin (2 * pi * t) + 0.18 * std::sin (2 * pi * (y - std::floor (y)));
                break;
            }
            case 3:
                if (t < 0.08)
                {
                    const double u = t / 0.08, sm = u * u * (3 - 2 * u);
                    v = hash (n - 1) * (1 - sm) + hash (n) * sm;
                }
                else
                {
                    v = hash (n);
                }
                break;
            default:
            {
                const double sm = t * t * (3 - 2 * t);
                v = hash (n) * (1 - sm) + hash (n + 1) * sm;
                break;
            }
        }
        return (float) v;
    }

    // Pan law: (cl, cr, sl, sr) with left = cl L + cr R, right = sl L + sr R.
    static std::array<double, 4> pan (double p)
    {
        // p is in [0, 1]. At 0.5, L goes left and R goes right unchanged. At 0, both inputs go
        // left (cl = cr = 1, sl = sr ≈ 0). At 1, both go right.
        const double halfPi = (double) 1.5707964f;
        const double q = 2 * p;
        const double aL = q > 1 ? (q - 1) * halfPi : 0.0;
        const double aR = q < 1 ? q * halfPi : halfPi;
        return { std::cos (aL), std::cos (aR), std::sin (aL), std::sin (aR) };
    }

    static double softClip (double v)
    {
        if (v > 3)
            return 1;
        if (v < -3)
            return -1;
        // An odd curve with slope 1 at zero that reaches exactly ±1 at ±3 (3·36/108), so it joins
        // the clamp without a step.
        return v * (27 + v * v) / (27 + 9 * v * v);
    }

    // One-pole coefficient w/(w + 1) with w = 2·pi·f/sr; 4500 Hz at 48 kHz gives w ≈ 0.589 and a
    // coefficient of about 0.371.
    float coefficient (float hz) const
    {
        const float w = (float) ((double) (hz * 6.2831855f) * (1.0 / sr));
        return w / (w + 1.0f);
    }

    // Settings (the parameters' plain values) -------------------------------------------
    void applyLevels (Head& h)
    {
        h.outLevelS.setTarget (h.outOn ? h.outLevel : 0.0f);
        h.fbLevelS.setTarget (h.fbOn ? h.fbLevel : 0.0f);
    }

    void updateDelays()
    {
        // Example: tapSpacing 3 gives rows 2 and 3 with blend 0, so row 2 alone. A delay of 500 ms
        // at 48 kHz (24000 samples) then places the heads at 6000, 12000, 18000 and 24000. For
        // tapSpacing 9, j is held at row 8.
        const double s = tapSpacing - 1.0;
        const int i = (int) s, j = std::min (i + 1, 8);
        const double f = s - i;
        const float base = (float) ((double) (delayMs * 0.001f) * sr);
        for (int k = 0; k < 4; ++k)
        {
            auto& h = heads[(size_t) k];
            h.targetDelay = (float) (base * (f * spacing[j][k] + (1 - f) * spacing[i][k]));
            h.delay.setTarget (h.targetDelay);
        }
    }

    void setDelayTimeMs (float ms)
    {
        delayMs = std::clamp (ms, 1.0f, 20000.0f);
        updateDelays();
    }
    void setTapSpacing (float s)
    {
        tapSpacing = s;
        updateDelays();
    }
    // Per head, and only when the glide changes: the current position is frozen as the target so
    // setRamp()'s snap does not jump. The new ramp length is set, and the head is then retargeted
    // so it glides from where it was over the new time.
    void setGlideMs (float ms)
    {
        const float g = (float) ((double) ms * 0.001);
        for (auto& h : heads)
        {
            if (g == h.glideSeconds)
                continue;
            h.glideSeconds = g;
            h.delay.setCurrentAndTarget (h.delay.current);
            h.delay.setRamp (rampSamples (sr, g));
            h.delay.setTarget (h.targetDelay);
        }
    }
    // At -60 dB and below, the wet signal is muted.
    void setWetLevelDb (float dB) { wet.setTarget (dbToGain (dB, -60.0f)); }
    // Percent to a fraction, with no clamp.
    void setGlobalFeedbackPercent (float p) { feedback.setTarget ((float) ((double) p * 0.01)); }
    void setHeadOutputActive (int k, bool on)
    {
        heads[(size_t) k].outOn = on;
        applyLevels (heads[(size_t) k]);
    }
    void setHeadFeedbackActive (int k, bool on)
    {
        heads[(size_t) k].fbOn = on;
        applyLevels (heads[(size_t) k]);
    }
    void setHeadOutputLevelPercent (int k, float p)
    {
        heads[(size_t) k].outLevel = p * 0.01f;
        applyLevels (heads[(size_t) k]);
    }
    void setHeadFeedbackLevelPercent (int k, float p)
    {
        heads[(size_t) k].fbLevel = p * 0.01f;
        applyLevels (heads[(size_t) k]);
    }
    void setHeadOutputPan (int k, float v)
    {
        auto& h = heads[(size_t) k];
        // The control value maps to pan: -50 is 0 (left), 0 is 0.5 and 50 is 1 (right).
        h.outPan = (v * 0.02f + 1.0f) * 0.5f;
        h.outPanS.setTarget (h.outPan);
    }
    void setHeadFeedbackPan (int k, float v)
    {
        auto& h = heads[(size_t) k];
        h.fbPan = (v * 0.02f + 1.0f) * 0.5f;
        h.fbPanS.setTarget (h.fbPan);
    }
    void setLfoShape (int s) { shape = s; }
    // Kept above zero because the multiplicative ramp takes logs.
    void setLfoRateHz (float hz) { rate.setTarget (std::max ((double) hz, 0.001)); }
    void setLfoDepthMs (float ms) { depthMs.setTarget (ms); }
    // Degrees to a phase offset in cycles: 90° gives 0.25.
    void setLfoStereoOffsetDegrees (float deg) { stereoOffset.setTarget (deg / 360.0f); }
    void setHighpassCutoffHz (float hz) { highCut.setTarget (hz); }
    void setLowpassCutoffHz (float hz) { lowCut.setTarget (hz); }
    // Drive gain a goes before the clipper and 1/a after it, so clean signals keep their level in
    // the rings. The output takes a^0.75. Example: 6 dB gives a ≈ 1.995, compensation ≈ 0.501 and
    // output ≈ 1.678.
    void setDriveDb (float dB)
    {
        const float a = dbToGain (dB, -100.0f);
        driveIn.setTarget (a);
        driveComp.setTarget (1.0f / a);
        driveOut.setTarget (std::pow (a, 0.75f));
    }

    void prepare (double sampleRate)
    {
        sr = sampleRate;
        // Ramps use float constants cast to double; 20 ms at 48 kHz is 960 samples.
        wet.setRamp (rampSamples (sr, (double) 0.02f));
        feedback.setRamp (rampSamples (sr, (double) 0.02f));
        depthMs.setRamp (rampSamples (sr, (double) 0.1f));
        stereoOffset.setRamp (rampSamples (sr, (double) 0.1f));
        rate.setRamp (rampSamples (sr, 0.02));
        lowCut.setRamp (rampSamples (sr, 0.02));
        highCut.setRamp (rampSamples (sr, 0.02));
        for (auto* s : { &driveIn, &driveComp, &driveOut })
            s->setRamp (rampSamples (sr, 0.01));
        phase = 0;
        lpL = lpR = hpL = hpR = 0;
        lowCoeff = coefficient (lowCut.target);
        highCoeff = coefficient (highCut.target);
        ringL.clear();
        ringR.clear();
        for (auto& h : heads)
        {
            h.delay.setRamp (rampSamples (sr, h.glideSeconds >= 0 ? (double) h.glideSeconds : 0.2));
            for (auto* s : { &h.outPanS, &h.fbPanS, &h.outLevelS, &h.fbLevelS })
                s->setRamp (rampSamples (sr, 0.02));
            applyLevels (h);
        }
        delayMs = std::clamp (delayMs, 1.0f, 20000.0f);
        updateDelays();
        // After the ramps and targets are set, every head snaps to its position, pan and level, so
        // playback starts without a glide.
        for (auto& h : heads)
        {
            h.delay.setCurrentAndTarget (h.targetDelay);
            h.outPanS.setCurrentAndTarget (h.outPan);
            h.fbPanS.setCurrentAndTarget (h.fbPan);
            h.outLevelS.setCurrentAndTarget (h.outOn ? h.outLevel : 0.0f);
            h.fbLevelS.setCurrentAndTarget (h.fbOn ? h.fbLevel : 0.0f);
        }
    }

    // Clears the rings and filter states and snaps the head, depth, offset, wet and feedback
    // smoothers. The LFO phase and rate, cutoffs and drive are left as they are.
    void reset()
    {
        ringL.clear();
        ringR.clear();
        for (auto& h : heads)
            for (auto* s : { &h.outPanS, &h.fbPanS, &h.outLevelS, &h.fbLevelS })
                s->snap();
        for (auto& h : heads)
            h.delay.snap();
        lpL = lpR = hpL = hpR = 0;
        for (auto* s : { &depthMs, &stereoOffset, &wet, &feedback })
            s->snap();
    }

    // Four-point Catmull-Rom read between the samples n and n + 1 old.
    static double catmullRom (const History& ring, double position)
    {
        // p1 is the sample n old and p2 the one n + 1 old; p0 is one newer and p3 one older. t = 0
        // returns p1 exactly and t = 1 returns p2. This needs n ≥ 2, which clampPosition()
        // ensures.
        const double n = std::floor (position), t = position - n;
        const long long age = (long long) n;
        const double p0 = ring.ago (age - 1), p1 = ring.ago (age), p2 = ring.ago (age + 1), p3 = ring.ago (age + 2);
        return p1 + t * (p2 - p0) / 2 + t * t * (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3)
             + t * t * t * (1.5 * (p1 - p2) + 0.5 * (p3 - p0));
    }

    // Keeps reads between 4 samples and 20 s minus 5 samples, so all four Catmull-Rom taps stay in
    // written range.
    double clampPosition (float pos) const
    {
        const float maxPos = (float) (20.0 * sr) - 5.0f;
        if (pos < 4.0f)
            return 4.0;
        if (pos > maxPos)
            return maxPos;
        return pos;
    }

    // One sample in, one stereo sample out.
    void process (float inL, float inR, float& outL, float& outR)
    {
        const float offset = stereoOffset.next();
        // Rate in Hz over the sample rate gives cycles per sample.
        phase += rate.next() * (1.0 / sr);
        // Whole cycles are subtracted to keep the phase bounded.
        if (phase > 1000000.0)
            phase -= 1000000.0;
        // The right LFO runs ahead by the stereo offset in cycles.
        const float lfoL = waveform (shape, phase), lfoR = waveform (shape, phase + offset);
        lastLfoL = lfoL;
        lastLfoR = lfoR;
        // Depth in samples: 2 ms at 48 kHz is 96.
        const double depthSamples = (double) depthMs.next() * (sr / 1000.0);

        double sumOutL = 0, sumOutR = 0, sumFbL = 0, sumFbR = 0;
        for (auto& h : heads)
        {
            const float d = h.delay.next();
            // Each head reads the left and right rings at its own modulated positions.
            const float posL = d + (float) (lfoL * depthSamples);
            const float posR = d + (float) (lfoR * depthSamples);
            const double sL = catmullRom (ringL, clampPosition (posL));
            const double sR = catmullRom (ringR, clampPosition (posR));
            const auto po = pan (h.outPanS.next());
            const auto pf = pan (h.fbPanS.next());
            const double lo = h.outLevelS.next(), lf = h.fbLevelS.next();
            // Output and feedback take separate pan and level from the same two ring reads.
            const double oL = lo * (po[0] * sL + po[1] * sR), oR = lo * (po[2] * sL + po[3] * sR);
            const double fL = lf * (pf[0] * sL + pf[1] * sR), fR = lf * (pf[2] * sL + pf[3] * sR);
            sumOutL += oL;
            sumOutR += oR;
            sumFbL += fL;
            sumFbR += fR;
            h.outPeak = std::max ({ h.outPeak, std::abs (oL), std::abs (oR) });
            h.fbPeak = std::max ({ h.fbPeak, std::abs (fL), std::abs (fR) });
        }

        const double g = feedback.next();
        // The feedback sum, scaled by the global feedback, is added to the input.
        const double xL = inL + sumFbL * g, xR = inR + sumFbR * g;

        // Cutoff smoothers advance, and coefficients are recomputed, only while a cutoff moves;
        // otherwise the last coefficients stand.
        if (lowCut.moving() || highCut.moving())
        {
            const float lo = lowCut.moving() ? lowCut.next() : lowCut.target;
            const float hi = highCut.moving() ? highCut.next() : highCut.target;
            lowCoeff = coefficient (lo);
            highCoeff = coefficient (hi);
        }

        // High-pass as input minus the one-pole state, which tracks the lows.
        const double hL = xL - hpL, hR = xR - hpR;
        hpL = (float) (hpL + hL * highCoeff);
        hpR = (float) (hpR + hR * highCoeff);

        const double a = driveIn.next(), b = driveComp.next();
        // Drive, clip and compensate, in that order.
        const double yL = b * softClip (hL * a), yR = b * softClip (hR * a);

        lpL = (float) (lpL + (yL - lpL) * lowCoeff);
        lpR = (float) (lpR + (yR - lpR) * lowCoeff);

        const double o = driveOut.next();
        // The rings take the filtered signal only after every head has read this sample.
        ringL.write (lpL);
        ringR.write (lpR);

        const double w = wet.next();
        // The output is scaled by the drive output gain and the wet level, then clamped to ±1.
        outL = (float) std::clamp (sumOutL * o * w, -1.0, 1.0);
        outR = (float) std::clamp (sumOutR * o * w, -1.0, 1.0);
    }

    void processBlock (float* left, float* right, int n)
    {
        for (auto& h : heads)
            h.outPeak = h.fbPeak = 0;
        for (int i = 0; i < n; ++i)
        {
            float oL, oR;
            // In mono the left sample feeds both rings, and only the left output is written back.
            process (left[i], right != nullptr ? right[i] : left[i], oL, oR);
            left[i] = oL;
            if (right != nullptr)
                right[i] = oR;
        }
    }
};

//======================================================================================
// The ducker: a one-pole envelope of the louder sidechain channel; every dB above the
// threshold takes `depth` dB off the wet signal.

struct DuckerModel
{
    double sr = 44100.0;
    float envelope = 0.0f, threshold = 0.0630957344f, depth = 0.0f, attackMs = 10.0f, releaseMs = 200.0f;
    float attackCoeff = 0, releaseCoeff = 0;
    // Largest gain reduction in the last block, as 1 - g: 0 is no ducking and 1 is full mute.
    double largestReduction = 0;

    // One-pole coefficient for a time constant of `ms`: 10 ms at 48 kHz is 480 samples, giving 1 -
    // e^(-1/480) ≈ 0.00208.
    static float coefficient (float ms, double sr)
    {
        return (float) (1.0 - std::exp (-1.0 / ((double) (0.001f * ms) * sr)));
    }
    void updateCoefficients()
    {
        attackCoeff = coefficient (attackMs, sr);
        releaseCoeff = coefficient (releaseMs, sr);
    }

    void prepare (double sampleRate)
    {
        sr = sampleRate;
        envelope = 0;
        updateCoefficients();
    }
    // At -60 dB or below the threshold is 0, so any envelope above zero ducks.
    void setThreshold (float dB) { threshold = dB > -60.0f ? (float) std::pow (10.0, dB / 20.0) : 0.0f; }
    void setDepth (float percent) { depth = std::clamp (percent * 0.01f, 0.0f, 1.0f); }
    void setAttack (float ms)
    {
        // Compared with the stored value, which holds the 0.1 ms floor applied below.
        if (ms != attackMs)
        {
            attackMs = std::max (ms, 0.1f);
            updateCoefficients();
        }
    }
    void setRelease (float ms)
    {
        if (ms != releaseMs)
        {
            releaseMs = std::max (ms, 0.1f);
            updateCoefficients();
        }
    }

    // Floored at -60 dB, matching the threshold floor.
    static double toDb (double v) { return v > 0 ? std::max (20.0 * std::log10 (v), -60.0) : -60.0; }

    // Ducks `channels` (numChannels x n) by the sidechain s0 / s1.
    void processBlock (float* const* channels, int numChannels, const float* s0, const float* s1, int n)
    {
        const double thresholdDb = toDb (threshold);
        largestReduction = 0;
        for (int i = 0; i < n; ++i)
        {
            // The louder of the two sidechain channels drives the envelope; both pointers are read
            // each sample.
            const double x = std::max (std::abs (s1[i]), std::abs (s0[i]));
            // The attack coefficient applies while rising and the release coefficient while
            // falling; the envelope is stored as float.
            envelope = (float) (envelope + (x - envelope) * (x > envelope ? attackCoeff : releaseCoeff));
            double g = 1;
            if (envelope > threshold)
            {
                // Example: depth 0.5 with an envelope 12 dB over the threshold gives 6 dB of
                // reduction, g ≈ 0.501.
                const double over = (toDb (envelope) - thresholdDb) * depth;
                // Reductions of 60 dB or more mute outright.
                if (over < 60)
                    g = std::pow (10.0, -over / 20.0);
                else
                    g = 0;
                largestReduction = std::max (largestReduction, 1 - g);
            }
            // The same gain applies to every ducked channel.
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = (float) (channels[c][i] * g);
        }
    }
};
} // namespace refmodel
