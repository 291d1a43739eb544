#include "EditorSettings.h"

#include "FS.h"
#include "StateBlob.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    // The framework reads the ratio with its number reader.
    for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
        if (entry->getStringAttribute ("name") == sizeRatioKey
            && ! StateBlob::isPlainNumber (entry->getStringAttribute ("val")))
            return false;

    return true;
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

namespace
{
// The device setup the framework's device manager reads: plain XML within the limits,
// with the two numbers it reads as numbers plain.
bool isUsableAudioSetup (const juce::String& text)
{
    const auto xml =
        StateBlob::parsePlainXml (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), StateBlob::maxNestingDepth);
    if (xml == nullptr)
        return false;

    for (auto* number : { "audioDeviceRate", "audioDeviceBufferSize" })
        if (xml->hasAttribute (number) && ! StateBlob::isPlainNumber (xml->getStringAttribute (number)))
            return false;

    return true;
}

// Takes `key` out of what `settings` gives. A value that comes from a fallback set (for
// the standalone the same file, read a second time as the all-users one, and saved after
// the user's) is not touched there but hidden by `neutral`, which the framework reads as
// "nothing stored".
void dropValue (juce::PropertySet& settings, const juce::String& key, const juce::String& neutral)
{
    settings.removeValue (key);

    for (auto* fallback = settings.getFallbackPropertySet(); fallback != nullptr;
         fallback = fallback->getFallbackPropertySet())
        if (fallback->containsKey (key))
        {
            settings.setValue (key, neutral);
            return;
        }
}
} // namespace

void makeStandaloneSettingsSafe (juce::PropertySet& settings, juce::Rectangle<int> desktop)
{
    // Each value as the framework reads it: from the set, or from a fallback set when the
    // set lacks it.
    const auto stored = [&settings] (const char* key) { return settings.getValue (key); };
    const auto has = [&settings] (const char* key) {
        for (auto* set = &settings; set != nullptr; set = set->getFallbackPropertySet())
            if (set->containsKey (key))
                return true;
        return false;
    };

    juce::MemoryBlock state;
    if (has ("filterState") && ! StateBlob::decodeBase64State (stored ("filterState"), state))
        dropValue (settings, "filterState", {});

    if (has ("audioSetup") && ! isUsableAudioSetup (stored ("audioSetup")))
        dropValue (settings, "audioSetup", {});

    if (has ("shouldMuteInput") && ! StateBlob::isPlainInteger (stored ("shouldMuteInput")))
        dropValue (settings, "shouldMuteInput", "1");

    if (has ("windowX") || has ("windowY"))
    {
        const auto x = stored ("windowX"), y = stored ("windowY");

        if (StateBlob::isPlainInteger (x) && StateBlob::isPlainInteger (y) && ! desktop.isEmpty())
        {
            // The framework adds the window's size to the position and intersects it with
            // a display: a position on the desktop keeps that within an int.
            const auto clampedX = juce::jlimit (desktop.getX(), desktop.getRight() - 1, x.getIntValue());
            const auto clampedY = juce::jlimit (desktop.getY(), desktop.getBottom() - 1, y.getIntValue());

            if (clampedX != x.getIntValue() || clampedY != y.getIntValue())
            {
                settings.setValue ("windowX", clampedX);
                settings.setValue ("windowY", clampedY);
            }
        }
        else
        {
            // -100 for either: no stored position, the window is centred.
            dropValue (settings, "windowX", "-100");
            dropValue (settings, "windowY", "-100");
        }
    }
}

void makeStandaloneSettingsSafe (juce::PropertySet& settings)
{
    makeStandaloneSettingsSafe (settings, juce::Desktop::getInstance().getDisplays().getTotalBounds (true));
}

double usableSizeRatio (double stored)
{
    if (! std::isfinite (stored) || stored <= 0.0)
        return 1.0;

    return juce::jlimit (minimumSizeRatio, maximumSizeRatio, stored);
}
} // namespace EditorSettings
