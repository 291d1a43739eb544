#include "EditorSettings.h"

#include <cmath>

namespace EditorSettings
{
juce::File folderForTesting;

namespace
{
juce::File settingsFolderOverride()
{
    if (folderForTesting != juce::File())
        return folderForTesting;

    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("VANTRELLE_EDITOR_SETTINGS_DIR", {});

    if (juce::File::isAbsolutePath (fromEnvironment))
        return juce::File (fromEnvironment);

    return {};
}
} // namespace

juce::PropertiesFile::Options storageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantrelle_Echo";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.folderName = {};

    // The framework appends the folder name to its own location; an absolute path
    // replaces that location.
    if (const auto folder = settingsFolderOverride(); folder != juce::File())
        options.folderName = folder.getFullPathName();

    return options;
}

double usableSizeRatio (double stored)
{
    if (! std::isfinite (stored) || stored <= 0.0)
        return 1.0;

    return juce::jlimit (minimumSizeRatio, maximumSizeRatio, stored);
}
} // namespace EditorSettings
