#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The plug-in state blob: "VC2!", a 32-bit little-endian length n of the XML text, the
// XML text (UTF-8, one line) and a 0 byte. Reading it guards against input that would
// exhaust memory or the stack of the framework's recursive XML parser.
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
