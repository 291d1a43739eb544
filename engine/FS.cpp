#include "FS.h"

namespace FS
{
namespace
{
// The file whose path is the folder's full path with a trailing separator, then `name`.
juce::File inside (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}
} // namespace

Locations locationsFor (const juce::File& documents)
{
    Locations l;
    l.documentsDirectory = documents;
    l.companyPath = inside (documents, companySubfolder);
    l.factoryPresetLocation = inside (l.companyPath, pluginPresetsSubfolder);
    l.defaultPresetLocation = inside (l.factoryPresetLocation, userPresets);
    l.userManual = inside (l.factoryPresetLocation, userManualName);
    return l;
}

const Locations& locations()
{
    static const Locations l = locationsFor (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    return l;
}
} // namespace FS
