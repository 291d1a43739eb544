// Embedded resources, the display typeface and the font families the editor asks for.

#include "WidgetTestSupport.h"

#include <BinaryData.h>

#include "Buttons.h"
#include "MyFonts.h"

// Tests of this fixture need the GUI initialiser because they build drawables, typefaces and
// fonts.
class EditorResources : public WidgetTest::GuiFixture
{};

TEST (EmbeddedResources, FourteenNamesInOrder)
{
    // The list must match the generated resource table exactly, in this order.
    const juce::StringArray expectedNames {
        "arrow_down_svg", "arrow_left_svg",  "arrow_right_svg",     "arrow_up_svg",        "BigFont_ttf",
        "lightBulb_svg",  "lock_closed_svg", "lock_open_svg",       "magnetic_tape_svg",   "power_svg",
        "tape_svg",       "MenuBar_Box_svg", "MenuBar_Presets_svg", "MenuBar_UndoRedo_svg"
    };
    // This is an ASSERT because the loop below indexes the generated arrays by the expected list
    // and would run past their end if the sizes differed.
    ASSERT_EQ (BinaryData::namedResourceListSize, expectedNames.size());

    for (int i = 0; i < expectedNames.size(); ++i)
    {
        SCOPED_TRACE (expectedNames[i]);
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), expectedNames[i]);
        // The original file name is the resource name with its last underscore turned into a dot,
        // so "MenuBar_Box_svg" becomes "MenuBar_Box.svg" and the earlier underscore stays.
        const auto fileName = expectedNames[i].upToLastOccurrenceOf ("_", false, false) + "."
                            + expectedNames[i].fromLastOccurrenceOf ("_", false, false);
        EXPECT_EQ (juce::String (BinaryData::originalFilenames[i]), fileName);
        // The lookup by name must give the same file name as the array entry at that index.
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (expectedNames[i].toRawUTF8())), fileName);
    }
}

TEST (EmbeddedResources, LookupByExactNameOnly)
{
    // size starts at −1 so that the test can see the lookup write it.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("BigFont_ttf", size), BinaryData::BigFont_ttf);
    EXPECT_EQ (size, BinaryData::BigFont_ttfSize);
    EXPECT_GT (size, 10000);

    // The misses cover a different letter case, the file-name form, the empty name and a truncated
    // name. Each must return nullptr and set size to 0.
    for (const auto* miss : { "bigfont_ttf", "BigFont.ttf", "", "power" })
    {
        SCOPED_TRACE (miss);
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (miss, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // The file-name lookup is just as case-sensitive.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("bigfont_ttf"), nullptr);
}

TEST_F (EditorResources, EverySvgParsesAndRecolouredIconsAreExactBlack)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        // Only SVG resources are parsed, so the font entry is skipped.
        if (! name.endsWith ("_svg"))
            continue;

        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        auto drawable = drawableFromSvg (data, size);
        ASSERT_NE (drawable, nullptr);
        // Empty bounds would mean the SVG parsed into nothing that can be drawn.
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

        // replaceColour only swaps an exact colour, so icons that buttons recolour must be black.
        const bool recoloured = ! name.startsWith ("MenuBar") && name != "tape_svg" && name != "magnetic_tape_svg";
        if (recoloured)
        {
            // This returns true only if exact black was found to swap.
            EXPECT_TRUE (drawable->replaceColour (juce::Colours::black, juce::Colours::red));
        }
    }
}

TEST (DisplayFont, HeaderCheckAcceptsFontsAndRejectsOtherBytes)
{
    // The embedded font is the one input here that is expected to pass.
    EXPECT_TRUE (myFonts::looksLikeFontData (BinaryData::BigFont_ttf, (size_t) BinaryData::BigFont_ttfSize));

    const juce::String html ("<!DOCTYPE html><html><body>404</body></html>");
    EXPECT_FALSE (myFonts::looksLikeFontData (html.toRawUTF8(), html.getNumBytesAsUTF8()));
    EXPECT_FALSE (myFonts::looksLikeFontData (BinaryData::power_svg, (size_t) BinaryData::power_svgSize));
    // A null pointer must be rejected even when a nonzero size comes with it.
    EXPECT_FALSE (myFonts::looksLikeFontData (nullptr, 100));

    // A real header whose tables run past the end of the data (a cut-off download).
    EXPECT_FALSE (myFonts::looksLikeFontData (BinaryData::BigFont_ttf, 12));
    EXPECT_FALSE (myFonts::looksLikeFontData (BinaryData::BigFont_ttf, (size_t) BinaryData::BigFont_ttfSize / 2));

    // "OTTO" followed by zeros forms a 12-byte OpenType offset table whose table count, in the
    // next two bytes, is 0.
    const uint8_t openTypeHeaderWithoutTables[] { 'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_FALSE (myFonts::looksLikeFontData (openTypeHeaderWithoutTables, sizeof (openTypeHeaderWithoutTables)));
}

TEST_F (EditorResources, NonFontBytesGiveNoTypefaceInsteadOfACrash)
{
    const juce::String notAFont ("this is not a font file, but it is long enough to look like one");
    // Both text bytes and the first 64 bytes of the real font must come back as nullptr instead of
    // a typeface.
    EXPECT_EQ (myFonts::createTypefaceFromFontData (notAFont.toRawUTF8(), notAFont.getNumBytesAsUTF8()), nullptr);
    EXPECT_EQ (myFonts::createTypefaceFromFontData (BinaryData::BigFont_ttf, 64), nullptr);
}

TEST_F (EditorResources, DisplayTypefaceIsMadeOnceAndFitsTheTitle)
{
    // The cache is cleared first so that this test builds the shared typeface itself and does not
    // reuse one left by another test.
    myFonts::customTypeface = nullptr;
    const auto typeface = myFonts::getCustomTypeface();
    ASSERT_NE (typeface, nullptr);
    // A second call must return the same object, which shows the typeface is created once and then
    // reused.
    EXPECT_EQ (myFonts::getCustomTypeface().get(), typeface.get());
    EXPECT_TRUE (typeface->getName().startsWith ("Quicksand"));

    const auto titleFont = juce::Font (typeface).withHeight (40.0f);
    // The title at height 40 must fit within 250 pixels.
    EXPECT_LE (titleFont.getStringWidthFloat ("Vantrelle Echo"), 250.0f);

    myFonts::customTypeface = nullptr; // what the processor's destructor does
}

namespace
{
// How much ink a line of text puts down: the sum of the alpha of its pixels.
double inkOf (const juce::Font& font)
{
    // The image is a cleared 400 × 50 ARGB image, so untouched pixels have zero alpha and only the
    // text adds ink.
    juce::Image image (juce::Image::ARGB, 400, 50, true);
    {
        // The Graphics lives in its own block so that it is gone before the pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // A baseline at y = 38 leaves room for a 30-pixel font's ascent within the 50-pixel
        // height.
        g.drawSingleLineText ("Vantrelle Echo", 5, 38);
    }

    double ink = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getFloatAlpha();
    return ink;
}
} // namespace

TEST_F (EditorResources, RequestedFamiliesResolveToInstalledLookAlikesKeepingStyle)
{
    struct Case
    {
        const char* requested;
        const char* installed;
    };

    // Each requested family is expected to resolve to the installed family beside it.
    const Case cases[] { { "Avenir Next", "Lato" },
                         { "Futura", "League Spartan" },
                         { "Trebuchet MS", "Cabin" },
                         { "Verdana", "DejaVu Sans" },
                         { "Courier New", "Liberation Mono" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        EXPECT_EQ (myFonts::resolveFamily (c.requested), juce::String (c.installed));

        for (const auto style : { juce::Font::plain, juce::Font::bold })
        {
            // The font is asked for at size 12 with an extra kerning factor of 0.05, and the
            // returned font must keep that factor.
            const auto font = myFonts::getFont (c.requested, 12.0f, style, 0.05f);
            const auto typeface = font.getTypefacePtr();
            ASSERT_NE (typeface, nullptr);
            // JUCE names a typeface after its family only when it found that family installed.
            EXPECT_EQ (typeface->getName(), juce::String (c.installed));
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
        }

        // A bold request draws a bold face (JUCE would quietly use the regular one otherwise).
        EXPECT_GT (inkOf (myFonts::getFont (c.requested, 30.0f, juce::Font::bold)),
                   1.15 * inkOf (myFonts::getFont (c.requested, 30.0f)));
    }

    // A family with no mapping comes back unchanged.
    EXPECT_EQ (myFonts::resolveFamily ("Some Other Family"), "Some Other Family");

    // The mode button's stand-in is monospaced, like the family it replaces.
    const auto mono = myFonts::getFont ("Courier New", 12.0f, juce::Font::bold);
    // In a monospaced face four narrow letters and four wide letters take the same width.
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("iiii"), mono.getStringWidthFloat ("MMMM"));
}
