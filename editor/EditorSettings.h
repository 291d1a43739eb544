#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The editor's settings file: where it lives and how its stored window scale is read.
namespace EditorSettings
{
inline const juce::String sizeRatioKey { "sizeRatio" };

// Scales the window may have: 0.75 to 1.5 times the design size.
constexpr double minimumSizeRatio = 0.75, maximumSizeRatio = 1.5;

// Storage options: an XML file "Vantrelle_Echo.settings", common to all users where that
// can be written, else the user's own. When a settings folder is set (folderForTesting,
// or the VANTRELLE_EDITOR_SETTINGS_DIR environment variable with an absolute path) the
// file lives there instead, for both cases.
juce::PropertiesFile::Options storageOptions();

// A folder that replaces the system's settings locations while it is not empty (tests,
// which must never share the machine's all-users file). Message thread.
extern juce::File folderForTesting;

// The stored scale made safe to use: a value that is not finite or not positive (a
// missing or unreadable entry among them) gives 1; any other is clamped to the limits.
double usableSizeRatio (double stored);
} // namespace EditorSettings
