#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
class AudioProcessorValueTreeState;
}

// The plug-in state blob: "VC2!", a 32-bit little-endian length n of the XML text, the
// XML text (UTF-8, one line) and a 0 byte. Reading it guards against input that would
// exhaust memory or the stack of the framework's recursive XML parser. The same guard
// (parsePlainXml) is the one way the product reads any XML: the state, preset files and
// the settings files.
namespace StateBlob
{
// The real blob is about 2 KB: anything bigger than this is refused unread.
constexpr int maxBlobBytes = 1 << 20;

// Element nesting allowed in a document (the plug-in writes two levels).
constexpr int maxNestingDepth = 16;

// The document of a blob, or nullptr when the blob is too short or too big, has a wrong
// magic, a length field that is not in 1..maxBlobBytes, or text that is not UTF-8, does
// not parse or nests deeper than maxNestingDepth. On every element whose "id" names a
// parameter (of any tag: the parameter state takes values from any child whose "id" names
// one), a "value" attribute that does not read as a finite number (as a float: "nan",
// "inf", "1e39") is removed; other elements are left as they are.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

// The document in `numBytes` bytes of text, or nullptr when they are not UTF-8, do not
// keep to plain XML (isPlainXmlWithinDepth) or do not parse. Only text that passes is
// handed to the framework's parser.
std::unique_ptr<juce::XmlElement> parsePlainXml (const char* utf8, int numBytes, int maxDepth);

// Makes a document about to be saved hold what the parameters hold. On every child of
// `root` whose "id" names a parameter, a "value" that is not a plain decimal number
// reading back as exactly the parameter's value ("abc", "0x1p+1024", "500" where the
// parameter stopped at 24, a stale duplicate, no value at all) becomes the parameter's
// value, written as the parameter state writes a number. A value that already reads back
// exactly is left as it was written, so a valid file is saved back unchanged.
void storeParameterValues (juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts);

// True when `text` keeps to the plain XML that the framework's writer produces (an XML
// declaration, elements with quoted attributes, text, comments, CDATA, the predefined or
// numeric character references, and processing instructions before the root) and its
// elements nest no deeper than `maxDepth`. Tags that name an attribute twice are refused
// (not XML; the framework's parser keeps both). Documents with a DOCTYPE are refused: their
// entities can expand into elements that this check would not see. Processing
// instructions inside the root are refused: followed by text they hang the framework's
// parser.
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);
} // namespace StateBlob
