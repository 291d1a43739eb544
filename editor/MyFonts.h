#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's fonts: the embedded display typeface and the families the panels ask for
// by name.
namespace myFonts
{
// The display typeface made from BinaryData::BigFont_ttf. Null until first used; the
// processor's destructor resets it so the next editor makes it again.
extern juce::Typeface::Ptr customTypeface;

// Makes customTypeface from the embedded font when it is null and returns it (still null
// when the embedded bytes are not a usable font). Message thread only.
juce::Typeface::Ptr getCustomTypeface();

// True when the bytes start with a TrueType/OpenType header whose table directory fits
// inside the data. JUCE 7's Linux typeface factory crashes on anything else, so nothing
// reaches it without passing this check.
bool looksLikeFontData (const void* data, size_t numBytes);

// A typeface from font-file bytes, or null when they do not look like a font.
juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t numBytes);

// The installed family that draws a family the editor asks for. On Linux the Apple and
// Microsoft families the design names are not installed (and JUCE would fall back to its
// plain default sans), so each maps to a freely licensed look-alike from Debian;
// elsewhere, and for any other name, the requested family is returned unchanged.
juce::String resolveFamily (const juce::String& requestedFamily);

// A font of the requested family (resolved as above), height and style flags
// (juce::Font::bold etc.), with an extra kerning factor.
juce::Font getFont (const juce::String& requestedFamily, float height, int styleFlags = juce::Font::plain,
                    float extraKerning = 0.0f);
} // namespace myFonts
