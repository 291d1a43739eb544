#pragma once

// Loading the built plug-ins through the framework's own plug-in hosting.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>

namespace hosted
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// The VST3 bundle folder (".../Vantrelle_Echo.vst3"), two levels above its binary.
inline juce::String vst3Bundle()
{
    return juce::File (VANTRELLE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

// The LV2 bundle folder: the framework's LV2 hosting takes the folder, not LV2_PATH.
inline juce::String lv2Bundle() { return VANTRELLE_LV2_BUNDLE; }

// The one plug-in in `path`, instantiated and prepared with every bus on. Message thread.
inline std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& path,
                                                        juce::String& error)
{
    // LV2 plug-ins are named by URI: the framework's LV2 hosting lists those in the
    // folders it is given (it does not read LV2_PATH), here the bundle's own folder, and
    // those installed on the machine as well. Only ours counts, and it must be listed.
    juce::StringArray identifiers { path };
    if (dynamic_cast<juce::LV2PluginFormat*> (&format) != nullptr)
    {
        const auto found =
            format.searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()),
                                          false);
        identifiers = found.contains (VANTRELLE_LV2_URI) ? juce::StringArray { VANTRELLE_LV2_URI } : juce::StringArray {};
    }

    juce::OwnedArray<juce::PluginDescription> types;
    for (const auto& identifier : identifiers)
        format.findAllTypesForFile (types, identifier);
    if (types.size() != 1)
    {
        error = juce::String (types.size()) + " plug-ins found in " + path;
        return {};
    }

    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    if (instance == nullptr)
        return {};

    instance->enableAllBuses();
    instance->prepareToPlay (rate, blockSize);
    return instance;
}

inline int channelsFor (const juce::AudioProcessor& p)
{
    return juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}

inline void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float amplitude)
{
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, d (rng));
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
} // namespace hosted
