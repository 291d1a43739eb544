// The state fuzzer's seed corpus (fuzz/corpus: real blobs, hand-damaged variants and
// inputs the fuzzer once failed on) replayed in every build of the suite, so the
// sanitizer runs see them too: each must load (or be refused) quickly, and leave every
// parameter finite and inside its range, through a host restore and a preset file load.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <initializer_list>

#include "StateBlob.h"
#include "TestHelpers.h"

using namespace testing_helpers;

namespace
{
juce::File corpusFolder() { return juce::File (VANTRELLE_FUZZ_CORPUS_DIR); }

// Runs `f` on a thread of its own; a run longer than `seconds` fails the test and ends
// the process (a hung parser cannot be stopped any other way).
template <typename F>
auto withinSeconds (double seconds, const juce::String& what, F f)
{
    auto done = std::async (std::launch::async, f);
    if (done.wait_for (std::chrono::duration<double> (seconds)) != std::future_status::ready)
    {
        std::fprintf (stderr, "%s did not finish within %g s\n", what.toRawUTF8(), seconds);
        std::fflush (stderr);
        std::_Exit (1);
    }
    return done.get();
}

void expectParametersFiniteAndInRange (VantrelleEchoAudioProcessor& p, const juce::String& context)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        const float plain = plainValue (p, ranged->paramID);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (plain) && plain >= range.start && plain <= range.end)
            << context << ": " << ranged->paramID << " = " << plain;
    }
}

struct StateCorpus : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;
    TempFolder temp;
};
} // namespace

TEST_F (StateCorpus, EverySeedLoadsOrIsRefusedQuicklyAndLeavesParametersInRange)
{
    const auto files = corpusFolder().findChildFiles (juce::File::findFiles, false, "*.blob");
    ASSERT_GE (files.size(), 17) << corpusFolder().getFullPathName();

    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        withinSeconds (10.0, "reading " + file.getFileName(),
                       [&] { return StateBlob::read (bytes.getData(), (int) bytes.getSize()) != nullptr; });

        processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
        withinSeconds (10.0, "host restore of " + file.getFileName(), [&] {
            processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
            return true;
        });
        expectParametersFiniteAndInRange (processor, "host restore");

        processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
        const auto preset = temp.folder.getChildFile (file.getFileName());
        ASSERT_TRUE (preset.replaceWithData (bytes.getData(), bytes.getSize()));
        withinSeconds (10.0, "preset load of " + file.getFileName(),
                       [&] { return processor.presetsHandler.loadFile (preset); });
        expectParametersFiniteAndInRange (processor, "preset load");
    }
}

TEST_F (StateCorpus, RealBlobsLoadTheirValues)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (corpusFolder().getChildFile ("real-edited.blob").loadFileAsData (bytes));
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_FLOAT_EQ (plainValue (processor, "GDT"), 250.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "RSIZEF"), 1.0f);
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "Tape Wash");
}

// Found by the fuzzer: a processing instruction inside the root followed by text sent
// the framework's XML parser into an endless loop (it skips the instruction as white
// space, then rolls back to it to read the text). The reader now refuses such text.
TEST (StateBlobHang, InstructionFollowedByTextInsideTheRootIsRefusedAtOnce)
{
    for (const char* text :
         { "<?xml version=\"1.0\"?> <Vantrelle_Echo><?pi?>x</Vantrelle_Echo>",
           "<Vantrelle_Echo><PARAM id=\"GDT\" value=\"1\"/> <?xml version=\"1.0\"?>ARAM</Vantrelle_Echo>",
           "<Vantrelle_Echo><a><?p?><!-- c -->&#60;</a></Vantrelle_Echo>" })
    {
        const auto blob = blobOf (text);
        EXPECT_FALSE (withinSeconds (10.0, text, [&] {
            return StateBlob::read (blob.getData(), (int) blob.getSize()) != nullptr;
        })) << text;
    }

    // Instructions before the root (the XML declaration) stay fine.
    const auto good =
        blobOf ("<?xml version=\"1.0\"?> <?other?> <Vantrelle_Echo><PARAM id=\"GDT\" value=\"1\"/></Vantrelle_Echo>");
    EXPECT_NE (StateBlob::read (good.getData(), (int) good.getSize()), nullptr);
}

// Found by the fuzzer (under ASan): a length field that cut the text inside a run of
// invalid UTF-8 lead bytes made the reader step past the end of the text (the framework
// advances over a lead byte's whole sequence without looking for the terminator). Text
// that is not UTF-8 is now refused before it is scanned or parsed; the cut-off input
// itself is in the corpus (regress-invalid-utf8-overrun.blob), replayed above under ASan.
TEST (StateBlobUtf8, TextThatIsNotUtf8IsRefused)
{
    const juce::String head ("<?xml version=\"1.0\"?> <Vantrelle_Echo ProgramName=\"");
    const juce::String tail ("\"><PARAM id=\"GDT\" value=\"300\"/></Vantrelle_Echo>");

    auto blobWith = [&] (std::initializer_list<unsigned char> bytes) {
        juce::MemoryOutputStream text;
        text << head;
        for (auto b : bytes)
            text.writeByte ((char) b);
        text << tail;
        juce::MemoryOutputStream blob; // the bytes as they are, with a correct length field
        blob.writeInt (0x21324356);
        blob.writeInt ((int) text.getDataSize());
        blob.write (text.getData(), text.getDataSize());
        blob.writeByte (0);
        return blob.getMemoryBlock();
    };

    for (auto bad : { blobWith ({ 0xff }), blobWith ({ 0xc3, 0x28 }), blobWith ({ 0xe2, 0x82 }),
                      blobWith ({ 0xf8, 0x88, 0x80, 0x80, 0x80 }) })
        EXPECT_EQ (StateBlob::read (bad.getData(), (int) bad.getSize()), nullptr);

    const auto good = blobWith ({ 0xc3, 0xa9, 0xe2, 0x82, 0xac }); // e acute, euro sign
    auto xml = StateBlob::read (good.getData(), (int) good.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("ProgramName"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac")));

    // Cut off in the middle of a sequence by the length field.
    auto cut = good;
    const auto textLength = (juce::uint32) (head.getNumBytesAsUTF8() + 1);
    std::memcpy (static_cast<char*> (cut.getData()) + 4, &textLength, 4);
    EXPECT_EQ (StateBlob::read (cut.getData(), (int) cut.getSize()), nullptr);
}

// Found by the fuzzer (under UBSan): a "value" given twice in one PARAM, the first not a
// number ("infDMR", read as infinity) and the second "-nan". The non-finite first value
// was removed and the second, NaN, then reached the parameter state (and the framework
// converted NaN to int). A tag that names an attribute twice is not XML: refused.
TEST_F (StateCorpus, ATagWithAnAttributeTwiceIsRefused)
{
    const auto twice = blobOf ("<?xml version=\"1.0\"?> <Vantrelle_Echo ProgramName=\"x\">"
                               "<PARAM id=\"IG\" value=\"inf\" value=\"-nan\"/></Vantrelle_Echo>");
    EXPECT_EQ (StateBlob::read (twice.getData(), (int) twice.getSize()), nullptr);

    const float before = plainValue (processor, "IG");
    processor.setStateInformation (twice.getData(), (int) twice.getSize());
    EXPECT_EQ (plainValue (processor, "IG"), before);
    EXPECT_NE (processor.presetsHandler.getProgramName(), "x");

    const auto sameNameOtherTags = blobOf (
        "<Vantrelle_Echo a=\"1\"><PARAM id=\"IG\" value=\"-6\"/><PARAM id=\"OG\" value=\"-3\"/></Vantrelle_Echo>");
    EXPECT_NE (StateBlob::read (sameNameOtherTags.getData(), (int) sameNameOtherTags.getSize()), nullptr);
}

// Found by the fuzzer (under UBSan): the parameter state connects a parameter to any
// child whose "id" names it, whatever the tag, so "-nan" in <OTHER id="DMR" value=...>
// reached the parameter although the loader dropped non-finite values of PARAM children.
// The reader now removes a "value" that does not read as a finite number from every
// element whose "id" names a parameter, whatever its tag and depth.
TEST_F (StateCorpus, NonFiniteValuesOfAnyChildNeverReachAParameter)
{
    const float dmr = plainValue (processor, "DMR"), gdt = plainValue (processor, "GDT");
    const auto blob = blobOf ("<?xml version=\"1.0\"?> <Vantrelle_Echo ProgramName=\"y\">"
                              "<PARAU id=\"DMR\" value=\"-nan\"/><OTHER id=\"GDT\" value=\"inf\"/></Vantrelle_Echo>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (processor.presetsHandler.getProgramName(), "y"); // the document did load
    EXPECT_EQ (plainValue (processor, "DMR"), dmr);
    EXPECT_EQ (plainValue (processor, "GDT"), gdt);
    expectParametersFiniteAndInRange (processor, "after the load");

    auto xml = StateBlob::read (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
        EXPECT_FALSE (child->hasAttribute ("value")) << child->getTagName();
}
