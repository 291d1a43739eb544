#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace DspUtils
{
/** The meter rule of every level meter in the engine: a block peak larger than the
    meter's value is taken at once, otherwise the meter falls by the factor 0.99.
    Call it once per block per meter, on the audio thread. */
inline void updateMeterEnvelope (float value, juce::Atomic<float>& meter) noexcept
{
    const float current = meter.get();
    meter.set (value > current ? value : current * 0.99f);
}

/** 10^(dB / 20) in single precision, or 0 at and below floorDb. */
inline float decibelsToGain (float dB, float floorDb) noexcept
{
    return dB <= floorDb ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

/** A value handed from any thread to the audio thread. post() may be called from any
    thread at any time; take() is called by the audio thread only and yields the latest
    posted value once. NaN marks "nothing pending", so a non-finite value cannot be posted. */
class RequestSlot
{
public:
    static constexpr float none = std::numeric_limits<float>::quiet_NaN();

    void post (float value) noexcept
    {
        if (std::isfinite (value))
            slot.store (value, std::memory_order_release);
    }

    bool take (float& value) noexcept
    {
        if (std::isnan (slot.load (std::memory_order_relaxed)))
            return false;
        const float v = slot.exchange (none, std::memory_order_acquire);
        if (std::isnan (v))
            return false;
        value = v;
        return true;
    }

    bool isPending() const noexcept { return ! std::isnan (slot.load (std::memory_order_relaxed)); }

private:
    std::atomic<float> slot { none };
};
} // namespace DspUtils
