#include "EditorSettings.h"

#include "FS.h"
#include "StateBlob.h"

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

bool isSafeToRead (const juce::File& file)
{
    juce::MemoryBlock data;

    switch (FS::readRegularFile (file, data, maxFileBytes))
    {
        case FS::ReadResult::missing: return true;
        case FS::ReadResult::ok: break;
        case FS::ReadResult::notRegularFile:
        case FS::ReadResult::tooBig:
        case FS::ReadResult::failed: return false;
    }

    // An empty file the framework reads as empty settings.
    if (data.isEmpty())
        return true;

    const auto xml = StateBlob::parsePlainXml (static_cast<const char*> (data.getData()), (int) data.getSize(),
                                               StateBlob::maxNestingDepth);
    return xml != nullptr && xml->hasTagName ("PROPERTIES");
}

namespace
{
juce::File defaultFile (juce::PropertiesFile::Options options, bool commonToAllUsers)
{
    options.commonToAllUsers = commonToAllUsers;
    return options.getDefaultFile();
}

// Safe to read once it is checked, or removed when it is not.
bool makeSafeToRead (const juce::File& file)
{
    return file == juce::File() || isSafeToRead (file) || (file.deleteFile() && ! file.exists());
}
} // namespace

std::optional<juce::PropertiesFile::Options> safeStorageOptions() { return safeStorageOptions (storageOptions()); }

std::optional<juce::PropertiesFile::Options> safeStorageOptions (juce::PropertiesFile::Options options)
{
    const auto userFile = defaultFile (options, false);
    const auto commonFile = defaultFile (options, true);

    if (! makeSafeToRead (userFile))
        return std::nullopt;

    // An absolute folder name replaces the framework's all-users location.
    if (commonFile != userFile && ! makeSafeToRead (commonFile))
        options.folderName = userFile.getParentDirectory().getFullPathName();

    return options;
}

double usableSizeRatio (double stored)
{
    if (! std::isfinite (stored) || stored <= 0.0)
        return 1.0;

    return juce::jlimit (minimumSizeRatio, maximumSizeRatio, stored);
}
} // namespace EditorSettings
