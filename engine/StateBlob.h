#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
class AudioProcessorValueTreeState;
}

// The plug-in state blob: "VC2!", a 32-bit little-endian length n of the XML text, the
// XML text (UTF-8, one line) and a 0 byte. Reading it guards against input that would
// exhaust memory or the stack of the framework's recursive XML parser, or keep it busy
// for minutes (maxAttributeCopyBytes). The same guard
// (parsePlainXml) is the one way the product reads any XML: the state, preset files and
// the settings files.
namespace StateBlob
{
// The real blob is about 2 KB: anything bigger than this is refused unread.
constexpr int maxBlobBytes = 1 << 20;

// Element nesting allowed in a document (the plug-in writes two levels).
constexpr int maxNestingDepth = 16;

// The framework's XML parser builds an attribute value by appending each character
// reference and each run of text between them to a string that grows by exactly what is
// appended, copying it each time: reading a value costs about (appends x its length)
// bytes copied, which a value full of references makes quadratic (150,000 "&lt;" in one
// value take minutes). A document whose values would cost more than this in total is
// refused before it is parsed. The largest value the product writes (a description of
// 4096 characters, each written as a numeric reference) costs about 151 MB.
constexpr juce::int64 maxAttributeCopyBytes = juce::int64 (1) << 28;

// Different attribute names a document may use: the framework inserts each new one into a
// sorted pool, which many names make quadratic. The product's files use fewer than 20.
constexpr int maxAttributeNames = 256;

// What a blob means, or nullptr when the blob is too short or too big, has a wrong magic,
// a length field that is not in 1..maxBlobBytes, or text that is not UTF-8, does not
// parse, nests deeper than maxNestingDepth, costs more than maxAttributeCopyBytes to
// parse or uses more than maxAttributeNames attribute names. What it means is a
// document with the root's tag as found, its "ProgramName" and "ProgramDescription" when
// it has them, and one "PARAM" child per parameter that a
// child of the root names by its "id" (the first such child, of any tag: the parameter
// state takes values from any child whose "id" names one), in document order, with that
// child's "value" when it is a plain decimal number (isPlainNumber) that reads as a
// finite float. Everything else (other attributes, other children, duplicates, anything
// deeper) is dropped, so a state saved after the load holds exactly the parameters, the
// name and the description, and stays small.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

// An optional sign, digits with at most one point, and an optional exponent of at most
// four digits, in at most 48 characters: the numbers the parameter state writes. Only
// such text is handed to the framework's number reader, which overflows on exponents
// like "1e9999999999".
bool isPlainNumber (const juce::String& text);

// An optional '-' and at most ten digits, from -2147483647 to 2147483647: an int the
// framework reads without overflow.
bool isPlainInteger (const juce::String& text);

// The framework's base64 form of a block ("<byte count>.<characters>", as the standalone
// keeps its state and the LV2 wrapper stores it) decoded into `block`, when the byte count
// is a plain decimal from 1 to maxBlobBytes. Any other text (a negative, zero, huge or
// malformed count, no '.') decodes nothing and gives false: the framework's own decoder
// takes the count unchecked, throwing on a negative one and filling gigabytes for a huge
// one.
bool decodeBase64State (juce::StringRef text, juce::MemoryBlock& block);

// The document in `numBytes` bytes of text, or nullptr when they are not UTF-8, do not
// keep to plain XML (isPlainXmlWithinDepth) or do not parse. Only text that passes is
// handed to the framework's parser.
std::unique_ptr<juce::XmlElement> parsePlainXml (const char* utf8, int numBytes, int maxDepth);

// Makes a document about to be saved hold what the parameters hold. On every child of
// `root` whose "id" names a parameter, a "value" that is not a plain decimal number
// reading back as exactly the parameter's value ("abc", "0x1p+1024", "500" where the
// parameter stopped at 24, no value at all) becomes the parameter's value, written as the
// parameter state writes a number; a parameter that holds no finite value is written as
// its default, so no saved state ever holds "nan" or "inf". A value that already reads back
// exactly is left as it was written, so a valid file is saved back unchanged.
void storeParameterValues (juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts);

// True when `text` keeps to the plain XML that the framework's writer produces (an XML
// declaration, elements with quoted attributes, text, comments, CDATA, the predefined or
// numeric character references, and processing instructions before the root) and its
// elements nest no deeper than `maxDepth`. Tags that name an attribute twice are refused
// (not XML; the framework's parser keeps both). So are documents whose attribute values
// would cost more than maxAttributeCopyBytes to parse, or that use more than
// maxAttributeNames different attribute names. Documents with a DOCTYPE are refused: their
// entities can expand into elements that this check would not see. Processing
// instructions inside the root are refused: followed by text they hang the framework's
// parser.
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);
} // namespace StateBlob
