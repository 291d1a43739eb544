#pragma once

// The benchmarks' heavy settings (plain values by parameter ID): all four heads out and in
// the loop, feedback held at the SAFE limit, drive 12 dB, modulation on, the largest
// reverb with the longest decay, half wet, ducking on. bench/compare-renders.sh lists the
// same settings for lv2render.

#include <utility>
#include <vector>

namespace vantrelle::bench
{
inline const std::vector<std::pair<const char*, float>> heavySettings {
    { "EAH1", 1.0f },   { "EAH2", 1.0f },   { "EAH3", 1.0f },  { "FBAH1", 1.0f },  { "FBAH2", 1.0f },
    { "FBAH3", 1.0f },  { "FBH1", 60.0f },  { "FBH2", 60.0f }, { "FBH3", 60.0f },  { "FBH4", 60.0f },
    { "GFBL", 120.0f }, { "DRIVE", 12.0f }, { "DMD", 2.0f },   { "DMR", 0.8f },    { "RSIZEF", 1.0f },
    { "RDC", 20.0f },   { "RDW", 50.0f },   { "RMD", 1.0f },   { "DUCKD", 50.0f },
};
} // namespace vantrelle::bench
