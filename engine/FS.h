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

// What readRegularFile found.
enum class ReadResult
{
    ok,             // the whole file is in the block
    missing,        // no entry of that name (a link to nothing among them)
    notRegularFile, // a folder, FIFO, device, socket, or a link to one: nothing was read
    tooBig,         // more bytes than allowed: nothing was kept
    failed          // it could not be opened or read
};

// Reads the whole of `file` into `data` when it is a regular file (links are followed) of
// at most maxBytes bytes; in every other case `data` ends empty. The size and the kind of
// entry are checked before a byte is read, and again on the opened file, so an entry
// swapped in between the two looks is caught too. It never waits: a FIFO is opened
// without blocking and refused, a device is never read, and a file that grows while it is
// read stops being read at maxBytes + 1 bytes. For files the user may have dropped into a
// folder the product reads from (presets, the editor settings file).
ReadResult readRegularFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes);
} // namespace FS
