#pragma once

#include <juce_core/juce_core.h>

// Fixed file-system locations: the maker's folder in the user's documents folder, the
// preset folders and the user guide. Nothing here creates folders or files.
namespace FS
{
inline const juce::String companySubfolder { "Quorvane Plugins" };
inline const juce::String pluginPresetsSubfolder { "Presets Vantrelle Echo" };
inline const juce::String userPresets { "User" };
inline const juce::String userManualName { "Vantrelle Echo User Manual.pdf" };

// Every location derived from one documents folder.
struct Locations
{
    juce::File documentsDirectory;
    juce::File companyPath;           // documents / "Quorvane Plugins"
    juce::File factoryPresetLocation; // company / "Presets Vantrelle Echo": the preset root
    juce::File defaultPresetLocation; // preset root / "User"
    juce::File userManual;            // preset root / "Vantrelle Echo User Manual.pdf"
};

Locations locationsFor (const juce::File& documentsDirectory);

// The locations for this user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents),
// fixed once at program start.
const Locations& locations();

inline const juce::File documentsDirectory = locations().documentsDirectory;
inline const juce::File companyPath = locations().companyPath;
inline const juce::File factoryPresetLocation = locations().factoryPresetLocation;
inline const juce::File defaultPresetLocation = locations().defaultPresetLocation;
inline const juce::File userManual = locations().userManual;
} // namespace FS
