#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "FourLanes.h"

namespace DspUtils
{
/** Flush-to-zero and denormals-are-zero for the scope, as juce::ScopedNoDenormals sets
    them, for the processor's block and for each DSP class run on its own. Inside another
    such scope (the DSP classes inside the processor's block) it only reads the control
    register: writing it, and the framework's calls to do so, cost far more. */
class ScopedNoDenormals
{
public:
#if VANTRELLE_FOUR_LANES_SSE2
    ScopedNoDenormals() noexcept : previous (_mm_getcsr())
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous | flushBits);
    }

    ~ScopedNoDenormals()
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous);
    }

private:
    static constexpr unsigned int flushBits = 0x8040; // FTZ (bit 15) and DAZ (bit 6)
    const unsigned int previous;
#else
private:
    juce::ScopedNoDenormals scope;
#endif

    ScopedNoDenormals (const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator= (const ScopedNoDenormals&) = delete;
};

/** The meter rule of every level meter in the engine: a block peak larger than the
    meter's value is taken at once, otherwise the meter falls by the factor 0.99.
    Call it once per block per meter, on the audio thread. The audio thread is the only
    writer and a reader needs no order with anything else, so a relaxed load and store do
    (juce::Atomic's set() is an exchange, a locked instruction, about 20 cycles a meter). */
inline void updateMeterEnvelope (float value, juce::Atomic<float>& meter) noexcept
{
    const float current = meter.value.load (std::memory_order_relaxed);
    meter.value.store (value > current ? value : current * 0.99f, std::memory_order_relaxed);
}

/** The largest absolute finite sample of data[0..n), 0 when there is none (a meter's
    block peak: infinities and NaNs count as silence). No branch per sample. Written over
    a lane type V (FourLanes.h): four samples a step, the last n % 4 one by one. */
template <typename V>
inline float finitePeakOver (const float* data, int n) noexcept
{
    int i = 0;
    V acc = V::fill (0.0f);
    for (; i + 4 <= n; i += 4)
        acc = V::maxOf (acc, V::load (data + i).finiteMagnitude());
    float p = acc.largestLane();
    for (; i < n; ++i)
    {
        const float a = std::abs (data[i]);
        p = std::max (p, a <= std::numeric_limits<float>::max() ? a : 0.0f);
    }
    return p;
}

inline float finitePeak (const float* data, int n) noexcept { return finitePeakOver<FourLanes> (data, n); }

/** The largest absolute sample of data[0..n): infinities count, NaNs are passed over.
    No branch per sample. */
template <typename V>
inline float peakOver (const float* data, int n) noexcept
{
    int i = 0;
    V acc = V::fill (0.0f);
    for (; i + 4 <= n; i += 4)
        acc = V::maxOf (V::load (data + i).magnitude(), acc); // a NaN sample leaves acc
    float p = acc.largestLane();
    for (; i < n; ++i)
        p = std::max (p, std::abs (data[i]));
    return p;
}

inline float peak (const float* data, int n) noexcept { return peakOver<FourLanes> (data, n); }

/** Replaces every non-finite sample of data[0..n) by 0 and returns the largest absolute
    sample left (as finitePeak() would give afterwards), in one pass with no branch per
    sample. */
template <typename V>
inline float zeroNonFiniteAndPeakOver (float* data, int n) noexcept
{
    int i = 0;
    V acc = V::fill (0.0f);
    for (; i + 4 <= n; i += 4)
    {
        const V kept = V::load (data + i).finiteOrZero();
        kept.store (data + i);
        acc = V::maxOf (acc, kept.magnitude());
    }
    float p = acc.largestLane();
    for (; i < n; ++i)
    {
        if (! std::isfinite (data[i]))
            data[i] = 0.0f;
        p = std::max (p, std::abs (data[i]));
    }
    return p;
}

inline float zeroNonFiniteAndPeak (float* data, int n) noexcept
{
    return zeroNonFiniteAndPeakOver<FourLanes> (data, n);
}

/** 10^(dB / 20) in single precision, or 0 at and below floorDb. */
inline float decibelsToGain (float dB, float floorDb) noexcept
{
    return dB <= floorDb ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

/** A setting requested from any thread for the audio thread: the delay, the reverb, the
    ducker and the processor's gains all hold what their setters are asked for in these.

    One rule for every setting: a value that is not finite is ignored (the setting keeps
    its last value) and a finite value is clamped into the setting's range.

    request() may be called from any thread at any time and never waits. The audio thread
    reads the latest value with get(); a setting that the audio thread itself changes
    after taking it (the global feedback under SAFE limiting, the glide that restarts a
    running glide) is read with take(), which yields a value once per request. */
template <typename T>
class RequestedSetting
{
public:
    constexpr RequestedSetting (T initial, T minimum = std::numeric_limits<T>::lowest(),
                                T maximum = std::numeric_limits<T>::max()) noexcept
        : value (initial), lowest (minimum), highest (maximum)
    {}

    /** Stores the value clamped into the range; false (and nothing stored) when it is
        not finite. */
    bool request (T v) noexcept
    {
        if (! std::isfinite (v))
            return false;
        value.store (v < lowest ? lowest : (v > highest ? highest : v), std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);
        return true;
    }

    /** The latest accepted value (or the initial one). */
    T get() const noexcept { return value.load (std::memory_order_relaxed); }

    /** Audio thread: the latest value, if one was requested since the last take(). */
    bool take (T& v) noexcept
    {
        if (! pending.load (std::memory_order_relaxed) || ! pending.exchange (false, std::memory_order_acquire))
            return false;
        v = value.load (std::memory_order_relaxed);
        return true;
    }

    bool isPending() const noexcept { return pending.load (std::memory_order_relaxed); }

    /** Forgets a pending request (the value stays). */
    void clearPending() noexcept { pending.store (false, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
    std::atomic<bool> pending { false };
    const T lowest, highest;
};

/** The "something was requested" flag of an object whose audio thread re-targets all its
    smoothers from their requested settings at once. */
class ChangeFlag
{
public:
    void mark() noexcept { changed.store (true, std::memory_order_release); }
    void clear() noexcept { changed.store (false, std::memory_order_relaxed); }

    /** Audio thread: true once after one or more mark() calls. */
    bool take() noexcept
    {
        return changed.load (std::memory_order_relaxed) && changed.exchange (false, std::memory_order_acquire);
    }

private:
    std::atomic<bool> changed { false };
};
} // namespace DspUtils
