#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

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

// The most a settings file may hold. The editor's holds one number; the standalone's
// holds a state of up to 1 MiB in base64 besides its device setup.
constexpr juce::int64 maxFileBytes = 4 << 20;

// True when nothing is at `file`, or a properties file that the framework's reader can
// take safely: a regular file (links followed) of at most maxFileBytes whose text passes
// the product's one XML guard (UTF-8, plain XML, nesting and parse cost within the state
// reader's limits), whose root is "PROPERTIES" and whose "sizeRatio", when it has one,
// is a plain number (StateBlob::isPlainNumber). Reads without ever blocking.
bool isSafeToRead (const juce::File& file);

// storageOptions(), once the two files they name (all users', user's own) are safe for
// the framework, which reads both when they are first used and would wait for ever on a
// FIFO, read a device or a huge file to its end, or overflow its stack on deep nesting.
// A file that is not safe to read is removed: it holds nothing the editor could use,
// and the next save writes a new one. When the all-users file cannot be removed, the
// options name the user's own file for both (as when the all-users file cannot be
// written); when the user's own cannot be removed, there are no options and the editor
// neither reads nor writes settings. Message thread.
std::optional<juce::PropertiesFile::Options> safeStorageOptions();

// The same for any properties file of the framework's (the standalone's own settings).
std::optional<juce::PropertiesFile::Options> safeStorageOptions (juce::PropertiesFile::Options options);

// The standalone application's own settings made safe for the framework's standalone
// window, which reads them as it is built: a "filterState" whose base64 byte count is not
// usable (StateBlob::decodeBase64State), an "audioSetup" that is not plain XML within the
// limits or whose sample rate or block size is no plain number, and a "shouldMuteInput"
// that is no plain integer are removed (the window then starts from defaults for them);
// a window position outside `desktop` is moved to its nearest edge, and one that is no
// plain integer is removed (the window is then centred). The same goes for the set's
// fallback sets, which the framework reads for keys the set lacks. Message thread, before
// the window is built.
void makeStandaloneSettingsSafe (juce::PropertySet& settings, juce::Rectangle<int> desktop);

// The same with the desktop that the displays span now.
void makeStandaloneSettingsSafe (juce::PropertySet& settings);

// A folder that replaces the system's settings locations while it is not empty (tests,
// which must never share the machine's all-users file). Message thread.
extern juce::File folderForTesting;

// The stored scale made safe to use: a value that is not finite or not positive (a
// missing or unreadable entry among them) gives 1; any other is clamped to the limits.
double usableSizeRatio (double stored);
} // namespace EditorSettings
