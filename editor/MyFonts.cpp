/*
 * Supplies the editor's fonts. It builds a typeface from embedded font bytes only after checking
 * that they hold a TrueType or OpenType table directory that fits the data. It also maps requested
 * family names to installed ones on Linux and BSD builds. getCustomTypeface keeps its result in
 * the shared customTypeface pointer and reuses it while that is set. getFont passes every family
 * through resolveFamily before building the font.
 */
#include "MyFonts.h"

#include <BinaryData.h>

namespace myFonts
{
juce::Typeface::Ptr customTypeface;

namespace
{
// Font files store their integers big-endian, whatever the host's byte order.
uint32_t readBigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

uint16_t readBigEndian16 (const uint8_t* p) noexcept { return (uint16_t) (((uint32_t) p[0] << 8) | (uint32_t) p[1]); }

struct FamilyStandIn
{
    const char* requested;
    const char* installed; // the Debian package that installs it is named beside each entry
};

// Each stand-in has regular and bold faces, so bold requests stay bold.
constexpr FamilyStandIn linuxStandIns[] {
    { "Avenir Next", "Lato" },            // fonts-lato
    { "Futura", "League Spartan" },       // fonts-league-spartan
    { "Trebuchet MS", "Cabin" },          // fonts-cabin
    { "Verdana", "DejaVu Sans" },         // fonts-dejavu-core
    { "Courier New", "Liberation Mono" }, // fonts-liberation2
};
} // namespace

// The 12-byte header holds the tag and, at offset 4, the table count. Each 16-byte table record
// gives an offset at byte 8 and a length at byte 12, and every table must end within numBytes.
bool looksLikeFontData (const void* data, size_t numBytes)
{
    constexpr size_t headerSize = 12, tableRecordSize = 16;

    if (data == nullptr || numBytes < headerSize)
        return false;

    const auto* bytes = static_cast<const uint8_t*> (data);
    const auto tag = readBigEndian32 (bytes);
    const bool knownTag = tag == 0x00010000u  // TrueType outlines
                       || tag == 0x4f54544fu  // 'OTTO': OpenType with CFF outlines
                       || tag == 0x74727565u; // 'true': older Apple TrueType

    if (! knownTag)
        return false;

    const auto numTables = (size_t) readBigEndian16 (bytes + 4);

    // Zero tables are rejected, and the directory must fit: 10 tables need 12 + 160 = 172 bytes.
    if (numTables == 0 || numBytes < headerSize + numTables * tableRecordSize)
        return false;

    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * tableRecordSize;
        // Widening to 64 bits keeps offset + length from wrapping past numBytes.
        const auto offset = (uint64_t) readBigEndian32 (record + 8);
        const auto length = (uint64_t) readBigEndian32 (record + 12);

        if (offset + length > (uint64_t) numBytes)
            return false;
    }

    return true;
}

juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t numBytes)
{
    if (! looksLikeFontData (data, numBytes))
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data, numBytes);
}

juce::Typeface::Ptr getCustomTypeface()
{
    // A failed load leaves the pointer null, so the next call tries again.
    if (customTypeface == nullptr)
        customTypeface = createTypefaceFromFontData (BinaryData::BigFont_ttf, (size_t) BinaryData::BigFont_ttfSize);

    return customTypeface;
}

juce::String resolveFamily (const juce::String& requestedFamily)
{
#if JUCE_LINUX || JUCE_BSD
    // An exact, case-sensitive match; unmatched names fall through unchanged.
    for (const auto& standIn : linuxStandIns)
        if (requestedFamily == standIn.requested)
            return standIn.installed;
#endif

    return requestedFamily;
}

juce::Font getFont (const juce::String& requestedFamily, float height, int styleFlags, float extraKerning)
{
    return juce::Font (resolveFamily (requestedFamily), height, styleFlags).withExtraKerningFactor (extraKerning);
}
} // namespace myFonts
