// The echo's end-to-end cases, written once for every format a host can load: head timing
// and level, the reverb mix, host tempo, MIDI pitch, the plucked string, bypass and saved
// state, measured against numbers worked out by hand from the design of the tape loop and
// against the reference loop in EchoReference.h.
//
// Each test program supplies an EchoHost (the LV2 through our liblilv host, the Windows
// VST3 through JUCE's own VST3 hosting under wine) and registers the table below under a
// suite name of its own, so every case runs against every format with the same figures.
#pragma once

#include <gtest/gtest.h>

#include "EchoReference.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace echocases
{
using namespace echoref;

// One instance of the plug-in in a host, at echoref::sampleRate in blocks of
// echoref::blockSize. Frames count from the instance's start; the cases place every
// event before the first run.
class EchoHost
{
public:
    virtual ~EchoHost() = default;

    // A plain value (switches and choices by index) from the block that starts at `frame`.
    virtual void setParameter (const char* id, float value, int64_t frame) = 0;
    virtual void sendMidi (std::initializer_list<uint8_t> bytes, int64_t frame) = 0;
    // The host's tempo from the block that starts at `frame`, told the way this host's
    // format tells it (an LV2 host sends a position only then, a VST3 play head reports
    // the tempo in every block after).
    virtual void setTempo (double bpm, int64_t frame) = 0;

    // Runs `length` frames: the given channels on the main input (missing ones silent),
    // the stereo main output returned.
    virtual Channels run (const Channels& input, size_t length) = 0;

    // The whole state as the host stores it, and a fresh instance given it back.
    virtual std::string saveState() = 0;
    virtual void restoreState (const std::string& state) = 0;

    // A parameter's value as the host shows it, where the format lets a host read it.
    virtual std::optional<std::string> parameterText (const char*) { return std::nullopt; }
};

using HostFactory = std::function<std::unique_ptr<EchoHost>()>;

//==============================================================================
// One-pole tone filters as transfer functions at angular frequency w (radians/sample).
inline std::complex<double> highpassResponse (double c, double w)
{
    const auto z1 = std::polar (1.0, -w);
    return (1.0 - z1) / (1.0 - (1.0 - c) * z1);
}

inline std::complex<double> lowpassResponse (double c, double w)
{
    return c / (1.0 - (1.0 - (double) c) * std::polar (1.0, -w));
}

// The frequency at which a loop of `delay` samples through the tone filters closes in
// phase (one full turn): w * delay - arg(HP * LP) = 2 pi.
inline double loopResonanceHz (double delay, double hp, double lp)
{
    double w = twoPi / delay;
    for (int i = 0; i < 50; ++i)
        w = (twoPi + std::arg (highpassResponse (hp, w) * lowpassResponse (lp, w))) / delay;
    return w * sampleRate / twoPi;
}

// The strongest frequency between lo and hi Hz in a Hann-windowed stretch of the signal.
inline double strongestFrequency (const std::vector<float>& v, size_t from, size_t count, double lo, double hi)
{
    const auto magnitude = [&] (double hz) {
        std::complex<double> sum;
        const double w = twoPi * hz / sampleRate;
        for (size_t n = 0; n < count; ++n)
        {
            const double hann = 0.5 - 0.5 * std::cos (twoPi * (double) n / (double) (count - 1));
            sum += hann * (double) v[from + n] * std::polar (1.0, -w * (double) n);
        }
        return std::abs (sum);
    };

    double best = lo;
    for (double f = lo; f <= hi; f += 1.0)
        if (magnitude (f) > magnitude (best))
            best = f;
    for (double step : { 0.1, 0.01 })
    {
        const double centre = best;
        for (double f = centre - 10.0 * step; f <= centre + 10.0 * step; f += step)
            if (magnitude (f) > magnitude (best))
                best = f;
    }
    return best;
}

inline std::vector<float> tail (const std::vector<float>& v, size_t from)
{
    return { v.begin() + (long) from, v.end() };
}

//==============================================================================
// Defaults (tempo sync "1/4" without a host tempo: 500 ms), reverb mix 0: head 4 alone.
inline void defaultImpulseComesBackFromHeadFour (const HostFactory& make)
{
    auto echo = make();
    echo->setParameter ("RDW", 0.0f, 0);

    const size_t at = 4800, length = at + 3 * 24000 + 3000;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) }; // left only
    const auto out = echo->run (input, length);

    EchoLoop loop;
    const auto expected = dryPlusWet (input, loop.process (input, length));

    // The dry impulse, then nothing until head 4 comes round.
    EXPECT_FLOAT_EQ (out[0][at], amplitude);
    EXPECT_EQ (maxAbs (out[0], 0, at), 0.0f);
    EXPECT_EQ (maxAbs (out[0], at + 1, at + 24000), 0.0f) << "nothing may arrive before 24000 samples";

    // The first echo: head level 0.5 x soft clip (0.5) = 0.465812 x low-pass c = 0.370693.
    EXPECT_EQ (peakIndex (out[0], at + 1, at + 30000), at + 24000);
    EXPECT_NEAR (out[0][at + 24000], 0.0863365f, 2e-6f);
    EXPECT_NEAR (out[0][at + 24000], firstEchoSample (amplitude, 0.5f), 2e-6f);
    // The next sample: the low-pass state falls by (1 - c), the high-pass adds its first
    // negative sample, -a c_hp, through the low-pass.
    const float hp = toneCoefficient (80.0f), lp = toneCoefficient (4500.0f);
    const float second = 0.5f * (softClip (amplitude) * lp * (1.0f - lp) + softClip (-amplitude * hp) * lp);
    EXPECT_NEAR (out[0][at + 24001], second, 2e-6f);

    // The feedback: head 4 sends 0.5 of what it reads (global feedback 100 %) back into
    // the loop, so the second repeat starts at 0.5 x c x clip (0.5 x first ring sample).
    const float ring0 = softClip (amplitude) * lp;
    EXPECT_NEAR (out[0][at + 48000], 0.5f * lp * softClip (0.5f * ring0), 2e-6f);

    // Every sample of three round trips, and the repeats decaying by the loop: each pass
    // through the tone filters at feedback 0.5 x global 1.0.
    EXPECT_LT (maxAbsDifference (out[0], expected[0], 0, length), 2e-6f);
    for (int m = 1; m <= 3; ++m)
    {
        const auto from = at + (size_t) m * 24000 - 2, to = from + 3000;
        EXPECT_NEAR (maxAbs (out[0], from, to), maxAbs (expected[0], from, to), 2e-6f) << "repeat " << m;
        EXPECT_NEAR (energy (out[0], from, to) / energy (expected[0], from, to), 1.0, 1e-4) << "repeat " << m;
        if (m > 1)
            report (("energy ratio repeat " + std::to_string (m) + " / " + std::to_string (m - 1)).c_str(),
                    energy (out[0], from, to) / energy (out[0], from - 24000, to - 24000));
    }
    report ("first echo sample", out[0][at + 24000]);

    // Heads at the centre keep the sides apart: the right side stays silent.
    EXPECT_EQ (maxAbs (out[1], 0, length), 0.0f);
}

// The default reverb mix (10 %) in END routing lies over the whole mix: dry, echo and all.
inline void defaultReverbMixCoversDryAndEcho (const HostFactory& make)
{
    auto echo = make();

    const size_t at = 4800, length = at + 24000 + 1000;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude), impulseAt (length, at, amplitude) };
    const auto out = echo->run (input, length);

    // Mix law: (1 - m) x mix + m x reverb. The reverb's own output lags its input, so the
    // dry impulse comes out at exactly (1 - 0.1) of itself.
    const float dry = (1.0f - 0.1f) * amplitude;
    EXPECT_NEAR (out[0][at], dry, 1e-6f);
    EXPECT_NEAR (out[1][at], dry, 1e-6f);
    EXPECT_EQ (maxAbs (out[0], 0, at), 0.0f);

    // A reverberant tail follows, different on the two sides although the input is mono.
    const float reverbTail = maxAbs (out[0], at + 1, at + 12000);
    EXPECT_GT (reverbTail, 1e-3f);
    EXPECT_LT (reverbTail, 0.1f * amplitude);
    float sideDifference = 0.0f;
    for (size_t i = at + 1; i < at + 12000; ++i)
        sideDifference = std::max (sideDifference, std::abs (out[0][i] - out[1][i]));
    EXPECT_GT (sideDifference, 1e-4f);
    report ("largest reverb tail sample", reverbTail);

    // The echo, also at 90 %, stands out of the tail by its step at 24000 samples.
    const float echoSample = (1.0f - 0.1f) * firstEchoSample (amplitude, 0.5f);
    const float residual = maxAbs (out[0], at + 23000, at + 24000);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (peakIndex (out[c], at + 20000, at + 24500), at + 24000);
        EXPECT_NEAR (out[c][at + 24000], echoSample, 2.0f * residual) << "side " << c;
    }
    EXPECT_LT (residual, 0.1f * echoSample);
    report ("echo through the reverb mix", out[0][at + 24000]);
    report ("reverb tail just before the echo", residual);
}

// Heads 1 to 3 switched on: spacing 3 gives the ratios 0.25, 0.5, 0.75 and 1 of 500 ms.
inline void fourHeadsTapAtQuarters (const HostFactory& make)
{
    auto echo = make();
    echo->setParameter ("RDW", 0.0f, 0);
    for (auto* id : { "EAH1", "EAH2", "EAH3" })
        echo->setParameter (id, 1.0f, 0);

    const size_t at = 4800, length = at + 48000 + 3000;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) };
    const auto out = echo->run (input, length);

    // Each head reads the same loop: 0.5 x soft clip (0.5) x low-pass c, at its own time.
    const float first = firstEchoSample (amplitude, 0.5f);
    EXPECT_EQ (maxAbs (out[0], at + 1, at + 6000), 0.0f) << "nothing before the first tap";
    for (size_t tap : { 6000u, 12000u, 18000u, 24000u })
    {
        EXPECT_NEAR (out[0][at + tap], first, 2e-6f) << "tap at " << tap;
        EXPECT_EQ (peakIndex (out[0], at + tap - 100, at + tap + 100), at + tap);
    }

    // Only head 4 feeds back: from 24000 on the loop plays the pattern again, the second
    // round through the tone filters twice.
    EchoLoop loop;
    for (size_t h = 0; h < 4; ++h)
    {
        loop.heads[h].output = true;
        loop.heads[h].delay = headDelaySamples (500.0f, 0.25f * (float) (h + 1));
    }
    const auto expected = dryPlusWet (input, loop.process (input, length));
    EXPECT_LT (maxAbsDifference (out[0], expected[0], 0, length), 2e-6f);
    for (size_t tap : { 30000u, 36000u, 42000u, 48000u })
    {
        const auto from = at + tap - 2, to = at + tap + 100;
        EXPECT_NEAR (maxAbs (out[0], from, to), maxAbs (expected[0], from, to), 2e-6f) << "second round tap at " << tap;
        EXPECT_GT (maxAbs (out[0], from, to), 0.1f * first) << "second round tap at " << tap;
    }
}

// A host at 90 BPM: one beat is 666.667 ms, 32000 samples. LV2 hosts send a position only
// when something changes, so the tempo must hold in blocks that carry none; a tempo of 0,
// below 0 or not finite is not a tempo and changes nothing.
inline void hostTempoOf90Bpm (const HostFactory& make)
{
    enum class Told
    {
        everyBlock,
        once,
        onceThenNonsense
    };
    for (auto told : { Told::everyBlock, Told::once, Told::onceThenNonsense })
    {
        SCOPED_TRACE (told == Told::everyBlock ? "tempo in every block"
                      : told == Told::once     ? "tempo once, at the start"
                                               : "90 BPM once, then 0, -120, infinite and NaN");
        auto echo = make();
        echo->setParameter ("RDW", 0.0f, 0);

        const size_t at = 12000, length = at + 2 * 32000 + 3000;
        if (told == Told::everyBlock)
            for (int64_t frame = 0; frame < (int64_t) length; frame += blockSize)
                echo->setTempo (90.0, frame);
        else
            echo->setTempo (90.0, 0);

        // A tempo that is no tempo must not reach the delay: the last good one holds.
        if (told == Told::onceThenNonsense)
        {
            const double nonsense[] { 0.0, -120.0, std::numeric_limits<double>::infinity(), std::nan ("") };
            for (int i = 0; i < 4; ++i)
                echo->setTempo (nonsense[i], 4 * blockSize + i * 8 * blockSize);
        }

        const float amplitude = 0.5f;
        const Channels input { impulseAt (length, at, amplitude) };
        const auto out = echo->run (input, length);

        EchoLoop loop;
        loop.heads[3].delay = headDelaySamples ((float) (60000.0 / 90.0), 1.0f);
        EXPECT_NEAR (loop.heads[3].delay, 32000.0039f, 1e-4f);
        const auto expected = dryPlusWet (input, loop.process (input, length));

        // The head reads t = 0.0039 samples past 32000, so the cubic reaches one sample
        // early, with the weight -t/2 + t^2 - t^3/2 of its newest point.
        const float first = firstEchoSample (amplitude, 0.5f), t = loop.heads[3].delay - 32000.0f;
        EXPECT_EQ (maxAbs (out[0], at + 1, at + 31999), 0.0f) << "no echo at the 120 BPM time of 24000";
        EXPECT_NEAR (out[0][at + 31999], (-0.5f * t + t * t - 0.5f * t * t * t) * first, 1e-6f);
        EXPECT_EQ (peakIndex (out[0], at + 1, at + 40000), at + 32000);
        EXPECT_NEAR (out[0][at + 32000], first, 2e-4f);
        EXPECT_LT (maxAbsDifference (out[0], expected[0], 0, length), 2e-6f);
    }
}

// "MIDI" play mode: note 69 (440 Hz) sets the delay to one period, 2.2727 ms = 109.09
// samples; the heads glide there over 200 ms. The period is measured by fitting the loop
// to the plug-in's answer to an impulse.
inline void midiModeNote69SetsThePeriod (const HostFactory& make)
{
    auto echo = make();
    echo->setParameter ("RDW", 0.0f, 0);
    echo->setParameter ("OPMODE", 1.0f, 0);
    echo->sendMidi ({ 0x90, 69, 100 }, 0);

    const size_t at = 12000, window = 1500, length = at + window;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) };
    const auto out = echo->run (input, length);

    // "MIDI" never plucks: nothing but silence until the impulse.
    EXPECT_EQ (maxAbs (out[0], 0, at), 0.0f);
    EXPECT_EQ (maxAbs (out[1], 0, at), 0.0f);

    const float period = headDelaySamples (notePeriodMs (69), 1.0f);
    EXPECT_NEAR (period, 109.0909f, 1e-4f);

    const auto measured = tail (out[0], at);
    const Channels excitation { tail (input[0], at) };
    const auto mismatch = [&] (float delay) {
        EchoLoop loop;
        loop.heads[3].delay = delay;
        return maxAbsDifference (measured, dryPlusWet (excitation, loop.process (excitation, window))[0], 0, window);
    };

    // Coarse, then fine.
    float best = 0.0f, bestMismatch = 1e9f;
    const auto search = [&] (double from, double to, double step) {
        for (int k = 0; from + k * step <= to; ++k)
            if (const auto d = (float) (from + k * step); mismatch (d) < bestMismatch)
            {
                best = d;
                bestMismatch = mismatch (d);
            }
    };
    search (108.0, 110.2, 0.01);
    search (best - 0.01, best + 0.01, 0.0005);
    report ("fitted echo period (samples)", best);
    report ("largest difference at that period", bestMismatch);
    EXPECT_NEAR (best, period, 0.001f);
    EXPECT_LT (mismatch (period), 5e-6f);
    EXPECT_GT (mismatch (109.0f), 100.0f * mismatch (period)) << "the fit tells 109.09 from 109";
}

// "MIDI Instr." play mode: the first note (velocity 1) only tunes the loop; the next note
// played with nothing held plucks it with velocity / 127 on every main channel. With head
// 4's feedback at 90 % the loop rings as a string at the pitch where it closes in phase
// and decays per period by its gain there.
inline void instrumentModePlucksAString (const HostFactory& make)
{
    auto echo = make();
    echo->setParameter ("RDW", 0.0f, 0);
    echo->setParameter ("OPMODE", 2.0f, 0);
    echo->setParameter ("FBH4", 90.0f, 0);

    const size_t at = 12000, length = at + 9600;
    echo->sendMidi ({ 0x90, 69, 1 }, 0);
    echo->sendMidi ({ 0x80, 69, 0 }, 11000);
    echo->sendMidi ({ 0x90, 69, 100 }, (int64_t) at);
    const auto out = echo->run ({}, length);

    EXPECT_EQ (maxAbs (out[0], 0, at), 0.0f) << "velocity 1 tunes without plucking";
    EXPECT_EQ (maxAbs (out[1], 0, at), 0.0f);
    const float pluck = 100.0f / 127.0f;
    EXPECT_FLOAT_EQ (out[0][at], pluck);
    EXPECT_FLOAT_EQ (out[1][at], pluck);

    // The whole string, sample by sample, against the loop tuned to 109.09 samples.
    const float period = headDelaySamples (notePeriodMs (69), 1.0f);
    EchoLoop loop;
    loop.heads[3].delay = period;
    loop.heads[3].feedbackLevel = 0.9f;
    const Channels pluckInput { impulseAt (length - at, 0, pluck), impulseAt (length - at, 0, pluck) };
    const auto expected = dryPlusWet (pluckInput, loop.process (pluckInput, length - at));
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (maxAbsDifference (tail (out[c], at), expected[c], 0, length - at), 5e-6f) << "side " << c;

    // Pitch by numbers: the loop of 109.09 samples closes in phase a little above 440 Hz,
    // since the high-pass leads more than the low-pass lags.
    const double hp = toneCoefficient (80.0f), lp = toneCoefficient (4500.0f);
    const double predicted = loopResonanceHz (period, hp, lp);
    const double fundamental = strongestFrequency (out[0], at + 1, 4096, 300.0, 600.0);
    report ("predicted string pitch (Hz)", predicted);
    report ("measured string pitch (Hz)", fundamental);
    EXPECT_NEAR (fundamental, predicted, 0.5);
    EXPECT_NEAR (fundamental, 440.0, 440.0 * 0.02);

    // Decay per period: the loop's gain at that pitch, 0.9 x |HP| x |LP|.
    const double w = twoPi * predicted / sampleRate;
    const double loopGain = 0.9 * std::abs (highpassResponse (hp, w) * lowpassResponse (lp, w));
    const auto cycle = (size_t) std::lround (sampleRate / predicted);
    const size_t firstCycle = 20, lastCycle = 40; // late, where the fundamental dominates
    const double rmsFirst = std::sqrt (energy (out[0], at + firstCycle * cycle, at + (firstCycle + 1) * cycle));
    const double rmsLast = std::sqrt (energy (out[0], at + lastCycle * cycle, at + (lastCycle + 1) * cycle));
    const double decay = std::pow (rmsLast / rmsFirst, 1.0 / (double) (lastCycle - firstCycle));
    report ("predicted decay per period", loopGain);
    report ("measured decay per period", decay);
    EXPECT_NEAR (decay, loopGain, 0.005);
}

// BYPASS: the input comes back bit for bit at once; switching it on also clears the
// echo, so what was in the loop before does not come back after bypass is switched off.
inline void bypassReturnsTheInputAndClearsTheLoop (const HostFactory& make)
{
    const size_t at = 2400, bypassOn = 10 * blockSize, bypassOff = 30 * blockSize, length = at + 24000 + 4000;
    Channels input { impulseAt (length, at, 0.5f), impulseAt (length, at, 0.5f) };
    const auto burst0 = noise (bypassOff - bypassOn, 7, 1.0f), burst1 = noise (bypassOff - bypassOn, 8, 1.0f);
    std::copy (burst0.begin(), burst0.end(), input[0].begin() + (long) bypassOn);
    std::copy (burst1.begin(), burst1.end(), input[1].begin() + (long) bypassOn);
    input[1][bypassOn + 5] = 1e-40f; // a denormal passes untouched too

    auto echo = make();
    echo->setParameter ("BYPASS", 1.0f, (int64_t) bypassOn);
    echo->setParameter ("BYPASS", 0.0f, (int64_t) bypassOff);
    const auto out = echo->run (input, length);

    for (size_t c = 0; c < 2; ++c)
    {
        const std::vector<float> in (input[c].begin() + (long) bypassOn, input[c].begin() + (long) bypassOff);
        const std::vector<float> got (out[c].begin() + (long) bypassOn, out[c].begin() + (long) bypassOff);
        EXPECT_TRUE (in == got) << "side " << c << ": largest difference " << maxAbsDifference (in, got, 0, in.size());
        EXPECT_EQ (maxAbs (out[c], bypassOff, length), 0.0f)
            << "side " << c << ": the echo at " << at + 24000 << " was cleared";
    }

    // Without bypass the same impulse does come back.
    const auto unbypassed = make()->run ({ impulseAt (length, at, 0.5f), impulseAt (length, at, 0.5f) }, length);
    EXPECT_GT (std::abs (unbypassed[0][at + 24000]), 0.05f);
}

// A state saved from one instance and restored into a fresh one gives the same sound once
// both have settled, sample for sample, with SAFE off and on. With SAFE on, the settings
// below (head 2 feeding back beside head 4, global feedback at its default 100 %) make
// SAFE clamp the global feedback at once, on the audio thread; the message thread's timer
// writes the clamp into the global feedback parameter at a moment of its own, before or
// after the impulse, before or after the save. The clamp is a value that parameter holds,
// so that moment must not change a sample.
inline void restoredStateReproducesTheOutput (const HostFactory& make)
{
    const std::vector<std::pair<const char*, float>> settings {
        { "SYNCACTIVE", 0.0f }, { "GDT", 180.0f },   { "GTS", 5.5f },      { "EAH1", 1.0f },       { "EAH2", 1.0f },
        { "EAH3", 1.0f },       { "FBAH2", 1.0f },   { "WLH2", 30.0f },    { "PH1", -50.0f },      { "PH3", 40.0f },
        { "FBPH2", -20.0f },    { "FBH4", 60.0f },   { "HIPASS", 150.0f }, { "LOWPASS", 3000.0f }, { "DRIVE", 6.0f },
        { "GWL", -3.0f },       { "GDL", -6.0f },    { "RDW", 25.0f },     { "RR", 1.0f },         { "RDC", 1.2f },
        { "DUCKD", 40.0f },     { "DUCKT", -30.0f }, { "IG", -2.0f },      { "OG", -1.0f },        { "GLIDE", 300.0f },
        { "DMD", 1.5f },        { "DMR", 0.7f },
    };

    // Silence while everything settles (glides, ramps), then an impulse and a noise burst.
    const size_t settle = 24000, length = settle + 24000;
    Channels input { impulseAt (length, settle + 100, 0.8f), std::vector<float> (length) };
    const auto burst = noise (2000, 11, 0.5f);
    std::copy (burst.begin(), burst.end(), input[1].begin() + (long) settle + 3000);

    const auto plain = make()->run (input, length);

    for (const auto safe : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (safe > 0.5f ? "SAFE on" : "SAFE off");

        std::string saved;
        Channels original;
        {
            auto echo = make();
            for (auto& [id, value] : settings)
                echo->setParameter (id, value, 0);
            echo->setParameter ("SAFE", safe, 0);
            original = echo->run (input, length);
            saved = echo->saveState();
            if (const auto delayText = echo->parameterText ("GDT"))
            {
                EXPECT_EQ (delayText->rfind ("180", 0), 0u) << *delayText;
            }
        }
        ASSERT_FALSE (saved.empty());

        auto restored = make();
        restored->restoreState (saved);
        const auto again = restored->run (input, length);

        for (size_t c = 0; c < 2; ++c)
        {
            const auto& a = original[c];
            EXPECT_GT (energy (a, settle, length), 1e-3) << "side " << c;
            EXPECT_TRUE (std::equal (a.begin() + (long) settle, a.end(), again[c].begin() + (long) settle))
                << "side " << c << ": largest difference " << maxAbsDifference (a, again[c], settle, length);
            EXPECT_GT (maxAbsDifference (a, plain[c], settle, length), 0.05f) << "the settings change the sound";
        }
    }
}

//==============================================================================
struct Case
{
    const char* name;
    void (*body) (const HostFactory&);
};

inline constexpr Case cases[] {
    { "DefaultImpulseComesBackFromHeadFourEvery24000SamplesDecaying", defaultImpulseComesBackFromHeadFour },
    { "DefaultReverbMixCoversDryAndEcho", defaultReverbMixCoversDryAndEcho },
    { "FourHeadsTapAtQuarterHalfThreeQuarterAndWhole", fourHeadsTapAtQuarters },
    { "HostTempoOf90BpmMovesTheEchoTo32000Samples", hostTempoOf90Bpm },
    { "MidiModeNote69SetsTheEchoPeriodTo109Point09Samples", midiModeNote69SetsThePeriod },
    { "InstrumentModePlucksADecayingStringAt440Hz", instrumentModePlucksAString },
    { "BypassReturnsTheInputBitForBitAndClearsTheLoop", bypassReturnsTheInputAndClearsTheLoop },
    { "RestoredStateReproducesTheSameOutput", restoredStateReproducesTheOutput },
};

class CaseTest : public testing::Test
{
public:
    CaseTest (HostFactory makeIn, const Case& caseIn) : make (std::move (makeIn)), which (caseIn) {}
    void TestBody() override { which.body (make); }

private:
    HostFactory make;
    const Case& which;
};

// Registers every case as the test `suite`.<case name>, each instance made by `make`.
// Called while the program's static objects are built, before the tests are listed.
inline bool registerCases (const char* suite, const HostFactory& make)
{
    for (const auto& c : cases)
        testing::RegisterTest (suite, c.name, nullptr, nullptr, __FILE__, __LINE__,
                               [make, &c]() -> CaseTest* { return new CaseTest (make, c); });
    return true;
}
} // namespace echocases
