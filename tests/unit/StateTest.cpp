/*
 * Checks the processor's saved state and its loader. A blob has a four-byte magic, a little-endian
 * length, the XML on one line and a trailing zero byte. Tests cover that layout and full round
 * trips of parameters, program name and description. They also cover which parts of a loaded
 * document survive, and how missing, non-finite or unreadable values fall back to defaults.
 * Damaged, oversized, too deep or too costly blobs must change nothing. StateBlob's XML validator
 * and base64 decoder are also tested alone, the depth check against the framework's own writer.
 */
#include <gtest/gtest.h>

#include "StateBlob.h"
#include "TestHelpers.h"

using namespace testing_helpers;

namespace
{
struct State : ::testing::Test
{
    // Members are built in declaration order, so the GUI initialiser exists before the processor
    // is constructed.
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;

    // Every parameter's plain value.
    static std::vector<float> values (VantrelleEchoAudioProcessor& p)
    {
        // Values are collected in getParameters order, so the vectors of two processors compare
        // index by index. The dynamic_cast expects every parameter to carry an ID.
        std::vector<float> v;
        for (auto* param : p.getParameters())
            v.push_back (plainValue (p, dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID));
        return v;
    }
};

const juce::String defaultDescription =
    "Current settings are based on the default program. Click here to enter a description.";
} // namespace

TEST_F (State, FreshBlobIsMagicLengthOneLineOfXmlAndZero)
{
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // The 8 header bytes and the final zero take up 9 bytes, so anything larger has at least one
    // byte of text.
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text only, leaving out the 8-byte header and the trailing zero;
    // hence size - 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = stateText (blob);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ")) << text;

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vantrelle_Echo");
    EXPECT_EQ (xml->getStringAttribute ("ProgramName"), "Default program");
    EXPECT_EQ (xml->getStringAttribute ("ProgramDescription"), defaultDescription);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    // Every child is a PARAM; the sort that follows is case-sensitive, since sort takes ignoreCase
    // as false.
    EXPECT_EQ (ids.size(), 58);
    juce::StringArray plainSorted = ids;
    plainSorted.sort (false);
    EXPECT_EQ (ids, plainSorted) << "a fresh instance writes its parameters in ascending ID order";
}

TEST_F (State, SaveThenLoadBringsBackEveryValueNameAndDescription)
{
    // Move every parameter away from its default, in steps the parameter can hold.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.125f : 0.875f);
    // The name holds characters that XML must escape, and the description has non-ASCII UTF-8 and
    // a newline; both must come back unchanged.
    processor.presetsHandler.setProgramName ("Slapback <&> \"quoted\"");
    processor.presetsHandler.setProgramDescription (juce::CharPointer_UTF8 ("Tape \xc3\xa9"
                                                                            "cho, two lines\nof text"));

    const auto blob = saveState (processor);
    const auto expected = values (processor);

    VantrelleEchoAudioProcessor other;
    // A property change recorded in the undo manager leaves an undoable step, so the test can see
    // that loading clears the history.
    other.apvts.state.setProperty ("scratch", 1, &other.undoManager);
    ASSERT_TRUE (other.undoManager.canUndo());

    other.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto loaded = values (other);
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ (loaded[i], expected[i]) << other.getParameters()[(int) i]->getName (100);
    VantrelleEchoAudioProcessor fresh;
    const auto defaults = values (fresh);
    for (size_t i = 0; i < defaults.size(); ++i)
        EXPECT_NE (expected[i], defaults[i]) << "the test moves every parameter away from its default";

    EXPECT_EQ (other.presetsHandler.getProgramName(), "Slapback <&> \"quoted\"");
    EXPECT_EQ (other.presetsHandler.getProgramDescription(),
               juce::String (juce::CharPointer_UTF8 ("Tape \xc3\xa9"
                                                     "cho, two lines\nof text")));
    EXPECT_FALSE (other.undoManager.canUndo());
    EXPECT_FALSE (other.undoManager.canRedo());
    // Saving the loaded processor must reproduce the original blob byte for byte.
    EXPECT_EQ (saveState (other), blob);
}

TEST_F (State, RootTagInCapitalsLoadsAndIsSavedWithTheExactTag)
{
    // The root tag in capitals must still load. Moving GDT from 500 to 1500 shows the document was
    // really applied, not just accepted.
    auto text = stateText (saveState (processor))
                    .replace ("Vantrelle_Echo", "VANTRELLE_ECHO")
                    .replace ("id=\"GDT\" value=\"500.0\"", "id=\"GDT\" value=\"1500.0\"");
    ASSERT_TRUE (text.contains ("1500.0"));
    const auto blob = blobOf (text);

    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (plainValue (processor, "GDT"), 1500.0f);
    EXPECT_TRUE (stateText (saveState (processor)).contains ("<Vantrelle_Echo "));
}

TEST_F (State, MissingNameAndDescriptionGetTheirFallbacks)
{
    // Only one parameter and neither name nor description. The name falls back to a fixed text,
    // and the description is built from that name.
    const auto blob = blobOf (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo><PARAM id=\"GDT\" value=\"750\"/></Vantrelle_Echo>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (plainValue (processor, "GDT"), 750.0f);
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "(unnamed program)");
    EXPECT_EQ (processor.presetsHandler.getProgramDescription(), "Current settings are based on \"(unnamed program)\".");

    // An empty name attribute is present, not missing, so the name stays empty and the description
    // quotes an empty name.
    const auto empty = blobOf ("<Vantrelle_Echo ProgramName=\"\"/>");
    processor.setStateInformation (empty.getData(), (int) empty.getSize());
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "");
    EXPECT_EQ (processor.presetsHandler.getProgramDescription(), "Current settings are based on \"\".");
}

// A load keeps what the state means: the parameters, the name and the description.
// Other root attributes, children that name no parameter, anything deeper and later
// duplicates are dropped, so the next save holds the 58 parameters only.
TEST_F (State, OnlyTheParametersNameAndDescriptionAreKeptAndMissingParametersKeepTheirValues)
{
    // OG is moved first so the test can see that a parameter absent from the document keeps its
    // value.
    setPlain (processor, "OG", -12.0f);
    // NOPE names no parameter, so it is dropped. The OTHER element is the first child naming GDT,
    // so 42 wins over the later PARAM with 43, a duplicate. The PARAM inside Host lies too deep to
    // count.
    const auto blob = blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo Extra=\"x\" ProgramName=\"P\">"
                              "<PARAM id=\"NOPE\" value=\"3\"/><Other a=\"1\"><Inner/></Other>"
                              "<OTHER id=\"GDT\" value=\"42\" note=\"n\"/><PARAM id=\"GDT\" value=\"43\"/>"
                              "<Host><PARAM id=\"IG\" value=\"-9\"/></Host></Vantrelle_Echo>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (plainValue (processor, "GDT"), 42.0f) << "the first child naming a parameter, whatever its tag";
    EXPECT_EQ (plainValue (processor, "OG"), -12.0f);
    EXPECT_EQ (plainValue (processor, "IG"), Parameters::defaultInGain) << "deeper elements are not the state's";
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "P");

    auto xml = juce::parseXML (stateText (saveState (processor)));
    ASSERT_NE (xml, nullptr);
    // The Extra attribute is gone, leaving only name and description; the note attribute of the
    // element that set GDT is dropped as well.
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "ProgramName");
    EXPECT_EQ (xml->getAttributeName (1), "ProgramDescription");
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAM");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "GDT") << "document order first";
    EXPECT_EQ (xml->getChildElement (0)->getNumAttributes(), 2);
    EXPECT_EQ (xml->getNumChildElements(), 58);
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");
}

TEST_F (State, NonFiniteValuesAreTreatedAsMissing)
{
    // Not finite as a float, or no plain decimal number: the framework's number reader
    // overflows on the exponent of "1e9999999999" and reads "abc" and "0x1p+4" as 0.
    for (const auto* bad : { "nan", "NaN", "inf", "-inf", "1e39", "-1e400", "1e9999999999", "abc", "0x1p+4", "5 " })
    {
        // Both are set away from the values under test on every round, so the checks see this
        // round's load.
        setPlain (processor, "GDT", 1000.0f);
        setPlain (processor, "RDC", 5.0f);
        const auto blob = blobOf (juce::String ("<Vantrelle_Echo><PARAM id=\"GDT\" value=\"") + bad
                                  + "\"/><PARAM id=\"RDC\" value=\"7.5\"/></Vantrelle_Echo>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto gdt = plainValue (processor, "GDT");
        EXPECT_TRUE (std::isfinite (gdt)) << bad;
        EXPECT_EQ (gdt, Parameters::defaultGlobalDelayTime) << bad << ": a missing value means the default";
        EXPECT_FLOAT_EQ (plainValue (processor, "RDC"), 7.5f) << bad;
        // Whatever was read, nothing spelled as nan is written back.
        EXPECT_FALSE (stateText (saveState (processor)).containsIgnoreCase ("nan")) << bad;
    }
}

TEST_F (State, BadBlobsLoadNothingAndDoNotCrash)
{
    setPlain (processor, "GDT", 1234.0f);
    processor.presetsHandler.setProgramName ("Kept");
    const auto good = saveState (processor);
    const auto goodText = stateText (good);

    // Writes n into bytes 4..7, least significant byte first, so the length field can be faked
    // while the text stays the same.
    const auto withLength = [] (juce::MemoryBlock b, juce::uint32 n) {
        auto* p = static_cast<juce::uint8*> (b.getData());
        p[4] = (juce::uint8) n;
        p[5] = (juce::uint8) (n >> 8);
        p[6] = (juce::uint8) (n >> 16);
        p[7] = (juce::uint8) (n >> 24);
        return b;
    };

    // Another document with other values, to be refused in each damaged form.
    const auto otherText =
        goodText.replace ("value=\"1234.0\"", "value=\"99.0\"").replace ("ProgramName=\"Kept\"", "ProgramName=\"Other\"");
    // Makes sure both replacements took hold, or the cases below could not tell a refused load
    // from a harmless one.
    ASSERT_NE (otherText, goodText);
    const auto other = blobOf (otherText);

    juce::MemoryBlock wrongMagic = other;
    // Changes only the last of the four magic bytes.
    static_cast<char*> (wrongMagic.getData())[3] = 'X';

    // A hundred thousand opening tags, none of them closed.
    std::string deepText;
    for (int i = 0; i < 100000; ++i)
        deepText += "<a>";
    const juce::String deep (deepText);
    // The root plus maxNestingDepth nested elements reaches depth maxNestingDepth + 1, one level
    // past the limit.
    juce::String justTooDeep = "<Vantrelle_Echo>";
    for (int i = 1; i <= StateBlob::maxNestingDepth; ++i)
        justTooDeep << "<a>";
    for (int i = 1; i <= StateBlob::maxNestingDepth; ++i)
        justTooDeep << "</a>";
    justTooDeep << "</Vantrelle_Echo>";

    // A program name of maxBlobBytes characters on its own pushes the blob past the size cap.
    const juce::String huge =
        otherText.replace ("ProgramName=\"Other\"",
                           "ProgramName=\"" + juce::String (std::string ((size_t) StateBlob::maxBlobBytes, 'x')) + "\"");

    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } cases[] {
        { "empty", juce::MemoryBlock() },
        { "header only", juce::MemoryBlock (other.getData(), 8) },
        { "nine bytes", juce::MemoryBlock (other.getData(), 9) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (other, 0) },
        { "negative length", withLength (other, 0xffffffffu) },
        { "length beyond the size cap", withLength (other, (juce::uint32) StateBlob::maxBlobBytes + 1) },
        { "blob beyond the size cap", blobOf (huge) },
        { "truncated text", juce::MemoryBlock (other.getData(), other.getSize() / 2) },
        { "text that is no XML", blobOf ("this is not xml") },
        { "foreign root", blobOf (otherText.replace ("Vantrelle_Echo", "Another_Plugin")) },
        { "plain XML without the header", juce::MemoryBlock (otherText.toRawUTF8(), otherText.getNumBytesAsUTF8()) },
        { "100000 nested elements", blobOf (deep) },
        { "one level deeper than allowed", blobOf (justTooDeep) },
        { "DOCTYPE whose entity expands to elements",
          blobOf ("<?xml version=\"1.0\"?><!DOCTYPE Vantrelle_Echo [<!ENTITY e \"<a><a><a/></a></a>\">]>"
                  "<Vantrelle_Echo ProgramName=\"Other\">&e;<PARAM id=\"GDT\" value=\"99\"/></Vantrelle_Echo>") },
    };

    for (const auto& c : cases)
    {
        // getNumAppliedStates counts loads that went through; an unchanged count means the blob
        // was refused before anything was applied.
        const auto appliedBefore = processor.getNumAppliedStates();
        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (processor.getNumAppliedStates(), appliedBefore) << c.what;
        EXPECT_EQ (plainValue (processor, "GDT"), 1234.0f) << c.what;
        // The name is cut at its last "*", if it has one, so it compares equal with or without a
        // mark appended after it.
        EXPECT_EQ (processor.presetsHandler.getProgramName().upToLastOccurrenceOf ("*", false, false), "Kept") << c.what;
    }

    // The same document undamaged does load.
    processor.setStateInformation (other.getData(), (int) other.getSize());
    // The same document undamaged loads, so each refusal above came from its damage.
    EXPECT_EQ (plainValue (processor, "GDT"), 99.0f);
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "Other");
}

// The depth check must agree with what the framework's writer produces: a document of
// depth d passes with limit d and fails with limit d - 1, whatever the attribute texts.
TEST (StateBlobDepth, AgreesWithTheFrameworkWriterOnRandomDocuments)
{
    juce::Random rng (1234);
    // Attribute and text values that look like markup, quotes, comment or CDATA ends, entities,
    // non-ASCII, tabs and newlines. A depth count that scans characters carelessly would miscount
    // on them.
    const juce::String nasty[] { "plain",
                                 "a<b>c",
                                 "&amp; &lt;",
                                 "quote\" and 'apos'",
                                 "/>",
                                 "</a>",
                                 "<!-- -->",
                                 juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac"),
                                 "tab\tnew\nline",
                                 "]]>" };

    for (int docIndex = 0; docIndex < 200; ++docIndex)
    {
        // The framework's one-line writer cannot write text elements, so only the indented
        // form gets them.
        const bool withText = docIndex % 2 == 1;
        // The root is depth 1; grow raises maxDepth to the deepest element it creates.
        int maxDepth = 1;
        // Each element gets 0 to 2 attributes and sometimes a text, and up to 2 children while its
        // depth is below 10, so no document goes past depth 10.
        std::function<void (juce::XmlElement&, int)> grow = [&] (juce::XmlElement& e, int depth) {
            maxDepth = juce::jmax (maxDepth, depth);
            for (int a = rng.nextInt (3); --a >= 0;)
                e.setAttribute ("at" + juce::String (a), nasty[rng.nextInt (10)]);
            if (withText && rng.nextInt (4) == 0)
                e.addTextElement (nasty[rng.nextInt (10)]);
            if (depth < 10)
                for (int c = rng.nextInt (3); --c >= 0;)
                    grow (*e.createNewChildElement ("E" + juce::String (c)), depth + 1);
        };

        juce::XmlElement root ("Vantrelle_Echo");
        grow (root, 1);

        // Text-free documents are written on one line; the others use the indented form, which can
        // hold text elements.
        const auto text = withText ? root.toString() : root.toString (juce::XmlElement::TextFormat().singleLine());
        // The exact depth must pass, and one less must fail.
        EXPECT_TRUE (StateBlob::isPlainXmlWithinDepth (text, maxDepth)) << text;
        EXPECT_FALSE (StateBlob::isPlainXmlWithinDepth (text, maxDepth - 1)) << text;
    }
}

TEST (StateBlobDepth, RefusesWhatItCannotVouchFor)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] {
        { "<r/>", true },
        { "  <?xml version=\"1.0\"?> <!-- c --> <r a='1' b = \"2\"/>", true },
        { "<r><![CDATA[<a><a><a>]]><!-- <a><a> -->&#60;&#x3C;&LT;</r>", true },
        { "<r><?pi <a>?>&#60;</r>", false }, // the framework's parser never returns from this
        { "<r/>trailing text the parser never reads <<<", true },
        { "<r a=\"<\"/>", false },
        { "<r a=unquoted/>", false },
        { "<r>&unknown;</r>", false },
        { "<r>&#;</r>", false },
        { "<r>&#12345678901;</r>", false },
        { "<!DOCTYPE r><r/>", false },
        { "text before the root <r/>", false },
        { "<r><a></r>", false },
        { "<r>", false },
        { "", false },
    };

    // Limit 4 is far above every case's depth, so each one turns on its syntax, not its depth.
    for (const auto& c : cases)
        EXPECT_EQ (StateBlob::isPlainXmlWithinDepth (c.text, 4), c.accepted) << c.text;
}

// The framework's parser copies an attribute value once per reference in it: the cost of
// a document's values is bounded, that of text between elements (read in linear time)
// is not.
TEST (StateBlobDepth, RefusesAttributeValuesTooCostlyToParse)
{
    // refs(n) gives n references back to back; mixed(n) puts a plain character before each one.
    const auto refs = [] (int n) { return juce::String::repeatedString ("&lt;", n); };
    const auto mixed = [] (int n) { return juce::String::repeatedString ("a&lt;", n); };

    const struct
    {
        const char* name;
        juce::String text;
        bool accepted;
    } cases[] {
        { "8,000 references in a value", "<r a=\"" + refs (8000) + "\"/>", true },
        { "150,000 references in a value", "<r a=\"" + refs (150000) + "\"/>", false },
        { "100,000 references between text", "<r a=\"" + mixed (100000) + "\"/>", false },
        { "100,000 references over 10,000 values",
          "<r>" + juce::String::repeatedString ("<p a=\"" + refs (10) + "\"/>", 10000) + "</r>", true },
        { "1,000,000 references in text", "<r>" + refs (1000000) + "</r>", true },
        { "256 attribute names",
          "<r>" + juce::String::repeatedString ("<p a=\"1\"/>", 1) +
              [] {
        // These names a1..a255 join the one a written before them: 256 distinct names in all.
        juce::String t;
        for (int i = 1; i < 256; ++i)
            t << "<p a" << i << "=\"1\"/>";
        return t;
          }()
          + "</r>",
          true },
        { "257 attribute names",
          "<r>" +
              [] {
        // a0..a256 makes 257 distinct names, one over the number the case before accepts.
        juce::String t;
        for (int i = 0; i < 257; ++i)
            t << "<p a" << i << "=\"1\"/>";
        return t;
          }()
          + "</r>",
          false },
        };

    for (const auto& c : cases)
        EXPECT_EQ (StateBlob::isPlainXmlWithinDepth (c.text, 4), c.accepted) << c.name;
}

// The framework's base64 form "<byte count>.<characters>": the count is checked before
// anything is decoded.
TEST (StateBlobBase64, TheByteCountIsCheckedBeforeDecoding)
{
    // A real blob's base64 form must decode back to the same bytes first, so the refusals below
    // are not a decoder that refuses everything.
    const juce::MemoryBlock real (blobOf ("<Vantrelle_Echo/>"));
    const auto encoded = real.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (StateBlob::decodeBase64State (encoded, decoded));
    EXPECT_EQ (decoded, real);

    // The bad forms cover negative, oversized and overflowing counts, a zero count, a leading sign
    // or space, no dot, an empty string, no count, and a count with trailing characters.
    for (const auto* bad : { "-1.ABCD", "2147483647.A", "1048577.A", "0.", "99999999999.A", "+5.ABCD", " 5.ABCD", "5",
                             "", ".ABCD", "5x.ABCD" })
    {
        // decoded is reset to the real bytes each round, so the size check shows that a refused
        // input never grew it.
        decoded = real;
        EXPECT_FALSE (StateBlob::decodeBase64State (bad, decoded)) << bad;
        EXPECT_LE (decoded.getSize(), real.getSize()) << bad;
    }
}
