#include "StateBlob.h"

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

namespace StateBlob
{
namespace
{
constexpr juce::uint32 magic = 0x21324356; // "VC2!" read little-endian

// A forward-only reader over the text, mirroring how the framework's XML parser moves
// through it, but without recursion.
class Scanner
{
public:
    explicit Scanner (const juce::String& text) : p (text.getCharPointer()) {}

    bool run (int maxDepth)
    {
        // Before the root: white space, comments and processing instructions (this covers
        // the XML declaration).
        if (! skipMisc())
            return false;

        if (*p != '<' || p[1] == '/' || p[1] == '!')
            return false;

        int depth = 0;

        for (;;)
        {
            // Here *p == '<' and it starts markup at the current depth.
            if (p[1] == '/')
            {
                // A closing tag: the parser skips to the next '>' whatever lies between.
                p += 2;
                if (! skipPast (">"))
                    return false;

                if (--depth == 0)
                    return true; // the root is closed; the parser reads no further
            }
            else if (startsWith ("<?"))
            {
                // A processing instruction inside an element: the framework's parser
                // loops for ever when character data follows one (it skips the
                // instruction as white space, then rolls back to it to read the text).
                return false;
            }
            else if (startsWith ("<!--") || startsWith ("<![CDATA["))
            {
                if (! skipSection())
                    return false;
            }
            else if (p[1] == '!')
            {
                return false; // DOCTYPE and other declarations
            }
            else
            {
                bool opened = false;

                if (! readStartTag (opened))
                    return false;

                // An empty element counts as a level too.
                if (depth + 1 > maxDepth)
                    return false;

                if (opened)
                    ++depth;
                else if (depth == 0)
                    return true; // a root with no children
            }

            // Text up to the next markup.
            while (*p != '<')
            {
                if (*p == 0)
                    return false; // unclosed elements
                if (*p == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }
    }

private:
    static bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameChar (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == ':' || c == '.';
    }

    bool startsWith (const char* s) const
    {
        auto q = p;
        for (; *s != 0; ++s, ++q)
            if (*q != (juce::juce_wchar) (unsigned char) *s)
                return false;
        return true;
    }

    // Moves past the next occurrence of `s`; false when there is none.
    bool skipPast (const char* s)
    {
        while (*p != 0)
        {
            if (startsWith (s))
            {
                p += (int) std::strlen (s);
                return true;
            }
            ++p;
        }
        return false;
    }

    // At a comment, processing instruction or CDATA section: moves past its end; false
    // when it has none.
    bool skipSection()
    {
        static constexpr const char* sections[][2] { { "<!--", "-->" }, { "<?", "?>" }, { "<![CDATA[", "]]>" } };

        for (auto& section : sections)
            if (startsWith (section[0]))
            {
                p += (int) std::strlen (section[0]);
                return skipPast (section[1]);
            }

        return false;
    }

    void skipSpace()
    {
        while (isSpace (*p))
            ++p;
    }

    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            if (! startsWith ("<!--") && ! startsWith ("<?"))
                return true;

            if (! skipSection())
                return false;
        }
    }

    bool skipName()
    {
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return true;
    }

    // "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" (any case), "&#123;" or "&#x1F;".
    bool skipReference()
    {
        ++p; // '&'

        for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            auto q = p;
            bool same = true;
            for (auto* s = name; *s != 0; ++s, ++q)
                if (juce::CharacterFunctions::toLowerCase (*q) != (juce::juce_wchar) *s)
                {
                    same = false;
                    break;
                }
            if (same)
            {
                p = q;
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;

        const bool hex = (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'))
        {
            ++p;
            ++digits;
        }

        if (digits == 0 || digits > (hex ? 8 : 10) || *p != ';')
            return false;

        ++p;
        return true;
    }

    // At '<' of a start tag. `opened` tells whether it ends with '>' (children follow)
    // rather than "/>".
    bool readStartTag (bool& opened)
    {
        ++p;
        if (! skipName())
            return false;

        std::unordered_set<std::string> attributeNames;

        for (;;)
        {
            skipSpace();

            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                opened = false;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                opened = true;
                return true;
            }

            const auto nameStart = p.getAddress();
            if (! skipName())
                return false;

            // A name given twice in one tag is not XML; the framework's parser would keep
            // both, and code that reads or removes "the" attribute sees only the first.
            if (! attributeNames.emplace (nameStart, p.getAddress()).second)
                return false;

            // The framework keeps every attribute name in a sorted pool that each new name
            // is inserted into: many different names cost quadratic time (100,000 take
            // seconds). The product's files use a handful.
            documentAttributeNames.emplace (nameStart, p.getAddress());
            if ((int) documentAttributeNames.size() > maxAttributeNames)
                return false;

            skipSpace();
            if (*p != '=')
                return false;
            ++p;
            skipSpace();

            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;

            // What the framework's parser will copy to build this value: each reference
            // and each run of text between references is one append, and each append
            // copies the value built so far (at most the value's length in the file).
            const auto valueStart = p.getAddress();
            juce::int64 appends = 0;
            bool inRun = false;

            while (*p != quote)
            {
                if (*p == 0 || *p == '<')
                    return false;
                if (*p == '&')
                {
                    if (! skipReference())
                        return false;
                    ++appends;
                    inRun = false;
                }
                else
                {
                    appends += inRun ? 0 : 1;
                    inRun = true;
                    ++p;
                }
            }

            if (appends > 1)
            {
                attributeCopyBytes += appends * (juce::int64) (p.getAddress() - valueStart);
                if (attributeCopyBytes > maxAttributeCopyBytes)
                    return false;
            }
            ++p;
        }
    }

    juce::String::CharPointerType p;
    juce::int64 attributeCopyBytes = 0;
    std::unordered_set<std::string> documentAttributeNames;
};
} // namespace

namespace
{
// A parameter value the loader passes on: a plain decimal that reads as a finite float.
// Anything else ("nan", "inf", "1e39", "abc", "0x1p+1024", "1e9999999999") is dropped, and
// the parameter then takes its default.
bool isUsableValue (const juce::String& text)
{
    return isPlainNumber (text) && std::isfinite (static_cast<float> (text.getDoubleValue()));
}

// What a parsed document means (see read()).
std::unique_ptr<juce::XmlElement> keptState (const juce::XmlElement& document)
{
    static const juce::Identifier value ("value");
    static const juce::Identifier id ("id");

    auto kept = std::make_unique<juce::XmlElement> (document.getTagName());

    for (auto* name : { "ProgramName", "ProgramDescription" })
        if (document.hasAttribute (name))
            kept->setAttribute (name, document.getStringAttribute (name));

    std::unordered_set<std::string> seen;

    for (auto* child : document.getChildIterator())
    {
        const auto childId = child->getStringAttribute (id);

        if (! Parameters::isParameterId (childId) || ! seen.insert (childId.toStdString()).second)
            continue;

        auto* param = kept->createNewChildElement ("PARAM");
        param->setAttribute (id, childId);

        if (const auto text = child->getStringAttribute (value); child->hasAttribute (value) && isUsableValue (text))
            param->setAttribute (value, text);
    }

    return kept;
}
} // namespace

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxBlobBytes)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0 || length > maxBlobBytes)
        return {};

    const auto* utf8 = static_cast<const char*> (data) + 8;
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);

    const auto document = parsePlainXml (utf8, textBytes, maxNestingDepth);
    return document != nullptr ? keptState (*document) : nullptr;
}

bool decodeBase64State (juce::StringRef text, juce::MemoryBlock& block)
{
    const auto dot = juce::CharacterFunctions::find (text.text, (juce::juce_wchar) '.');

    if (dot.isEmpty())
        return false;

    // At most seven digits: maxBlobBytes has seven.
    const juce::String count (text.text, dot);

    if (count.isEmpty() || count.length() > 7 || ! count.containsOnly ("0123456789"))
        return false;

    const auto numBytes = count.getIntValue();

    if (numBytes <= 0 || numBytes > maxBlobBytes)
        return false;

    block.reset();
    return block.fromBase64Encoding (text);
}

std::unique_ptr<juce::XmlElement> parsePlainXml (const char* utf8, int numBytes, int maxDepth)
{
    if (utf8 == nullptr || numBytes <= 0)
        return {};

    // Text that is not UTF-8 (a stray lead byte, a sequence cut off by the length field)
    // is refused: the framework steps through a lead byte's whole sequence without
    // looking for the end of the string, so both this scanner and its XML parser would
    // read past the text.
    if (! juce::CharPointer_UTF8::isValidString (utf8, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (utf8, numBytes);

    if (! isPlainXmlWithinDepth (text, maxDepth))
        return {};

    return juce::parseXML (text);
}

bool isPlainNumber (const juce::String& text)
{
    constexpr int maxCharacters = 48, maxExponentDigits = 4;
    auto p = text.getCharPointer();
    int characters = 0, digits = 0;
    auto next = [&] {
        ++p;
        return ++characters <= maxCharacters;
    };

    if ((*p == '+' || *p == '-') && ! next())
        return false;

    bool point = false;
    for (; juce::CharacterFunctions::isDigit (*p) || (*p == '.' && ! point);)
    {
        if (*p == '.')
            point = true;
        else
            ++digits;
        if (! next())
            return false;
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        if (! next())
            return false;
        if ((*p == '+' || *p == '-') && ! next())
            return false;
        int exponentDigits = 0;
        while (juce::CharacterFunctions::isDigit (*p))
            if (++exponentDigits > maxExponentDigits || ! next())
                return false;
        if (exponentDigits == 0)
            return false;
    }

    return *p == 0;
}

bool isPlainInteger (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
        return false;

    // The framework negates the magnitude as an int: -2147483648 overflows there.
    return digits.getLargeIntValue() <= std::numeric_limits<int>::max();
}

void storeParameterValues (juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts)
{
    static const juce::Identifier value ("value");
    static const juce::Identifier id ("id");

    for (auto* child : root.getChildIterator())
    {
        const auto* held = apvts.getRawParameterValue (child->getStringAttribute (id));
        if (held == nullptr)
            continue;

        auto v = held->load();
        const auto written = child->getStringAttribute (value);

        // Never a non-finite number: the reader would drop it and the parameter take its
        // default, so that is what is written.
        if (! std::isfinite (v))
            if (auto* parameter = apvts.getParameter (child->getStringAttribute (id)))
                v = parameter->convertFrom0to1 (parameter->getDefaultValue());

        // The parameter state reads a value as (float) String::getDoubleValue.
        if (child->hasAttribute (value) && isPlainNumber (written) && (float) written.getDoubleValue() == v)
            continue;

        child->setAttribute (value, juce::var (v).toString());
    }
}

bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth) { return Scanner (text).run (maxDepth); }
} // namespace StateBlob
