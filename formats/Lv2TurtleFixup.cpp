// Corrects the description files that the framework's LV2 wrapper writes into the bundle
// (manifest.ttl, dsp.ttl, ui.ttl). Runs after the wrapper's own generator at every build.
//
//   vantrelle_lv2_turtle_fixup <bundle folder> <plug-in URI> <default preset name>
//
// What the framework writes and what this changes:
// - Scale points of choice and switch parameters carry the normalised position
//   (index / (count - 1)) while the parameter's range is plain (0 .. count - 1): hosts put
//   every label on the wrong value. Each scale point gets the plain value of its step,
//   minimum + index * (maximum - minimum) / (count - 1) (the ranges are linear).
// - lv2:portProperty on parameters (lv2:Parameter is not a port): removed.
// - The plug-in is typed only lv2:Plugin, so its doap:maintainer and doap:release lie
//   outside their domain: it becomes lv2:DelayPlugin (the host's category) and
//   doap:Project. A maintainer's empty mailbox or homepage (<>, which names the file
//   itself) is removed.
// - The UI lists ui:noUserResize (a feature) as extension data and opts:interface
//   (extension data) as an optional feature: both wrong entries are removed (the right
//   ones are already listed).
// - The program preset has an empty label and uses a state key that nothing defines:
//   the preset gets a name and the key (the whole state's, or a program index's) a
//   definition.
//
// Every change leaves already corrected text as it is, so running twice changes nothing.
// Text the tool does not recognise is an error (exit status 1): a different framework
// version must be looked at, not half corrected.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

struct Failure
{
    std::string message;
};

Lines readLines (const std::string& path)
{
    std::ifstream in (path);
    if (! in)
        throw Failure { "cannot read " + path };

    Lines lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

void writeLines (const std::string& path, const Lines& lines)
{
    std::ofstream out (path, std::ios::trunc);
    for (const auto& line : lines)
        out << line << '\n';
    if (! out)
        throw Failure { "cannot write " + path };
}

bool startsWith (const std::string& s, const std::string& prefix) { return s.compare (0, prefix.size(), prefix) == 0; }

bool endsWith (const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (" \t");
    return s.substr (first, last - first + 1);
}

// The number after `key` on a line such as "\tlv2:maximum 11\t ;".
bool readNumber (const std::string& line, const std::string& key, double& value)
{
    const auto t = trim (line);
    if (! startsWith (t, key + " "))
        return false;
    std::istringstream in (t.substr (key.size() + 1));
    return static_cast<bool> (in >> value);
}

std::string formatNumber (double v)
{
    if (v == std::floor (v) && std::fabs (v) < 1.0e9)
        return std::to_string (static_cast<long long> (v));
    char text[64];
    std::snprintf (text, sizeof text, "%.9g", v);
    return text;
}

// Removes the list item `item` (a line holding only "item ," or "item ;") from the lines
// [begin, end). When it was the list's last item, the line before takes its terminator.
void removeListItem (Lines& lines, size_t begin, size_t end, const std::string& item)
{
    for (size_t i = begin; i < end && i < lines.size(); ++i)
    {
        const auto t = trim (lines[i]);
        if (t == item + " ,")
        {
            lines.erase (lines.begin() + (long) i);
            return;
        }
        if ((t == item + " ;" || t == item + " .") && i > begin && endsWith (lines[i - 1], " ,"))
        {
            lines[i - 1].replace (lines[i - 1].size() - 1, 1, t.substr (t.size() - 1));
            lines.erase (lines.begin() + (long) i);
            return;
        }
    }
}

// The lines of the statement list that starts with the line `begin` ("\tkey" on a line of
// its own), up to and including the line that ends it with ";" or ".".
size_t endOfList (const Lines& lines, size_t begin)
{
    for (size_t i = begin + 1; i < lines.size(); ++i)
        if (endsWith (lines[i], ";") || endsWith (lines[i], "."))
            return i + 1;
    return lines.size();
}

//======================================================================================
// dsp.ttl

// One parameter: from its "plug:ID" line to the line that ends with " .".
void fixParameter (Lines& lines, size_t begin, size_t& end)
{
    double minimum = 0.0, maximum = 1.0;
    bool hasMinimum = false, hasMaximum = false;
    std::vector<size_t> valueLines;

    for (size_t i = begin; i < end; ++i)
    {
        double v;
        if (readNumber (lines[i], "lv2:minimum", v))
        {
            minimum = v;
            hasMinimum = true;
        }
        else if (readNumber (lines[i], "lv2:maximum", v))
        {
            maximum = v;
            hasMaximum = true;
        }
        else if (startsWith (trim (lines[i]), "rdf:value "))
            valueLines.push_back (i);
    }

    if (! valueLines.empty())
    {
        if (! hasMinimum || ! hasMaximum || valueLines.size() < 2)
            throw Failure { "scale points without a range or with a single point: " + lines[begin] };

        const auto steps = static_cast<double> (valueLines.size() - 1);
        for (size_t k = 0; k < valueLines.size(); ++k)
        {
            auto& line = lines[valueLines[k]];
            const auto indent = line.substr (0, line.find_first_not_of (" \t"));
            line = indent + "rdf:value " + formatNumber (minimum + (maximum - minimum) * (double) k / steps) + " ;";
        }
    }

    for (size_t i = begin; i < end;)
    {
        if (startsWith (trim (lines[i]), "lv2:portProperty "))
        {
            if (! endsWith (lines[i], ";"))
                throw Failure { "port property list over several lines: " + lines[begin] };
            lines.erase (lines.begin() + (long) i);
            --end;
        }
        else
            ++i;
    }
}

void fixDsp (const std::string& path, const std::string& uri)
{
    auto lines = readLines (path);
    int parameters = 0;
    bool pluginTyped = false;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (startsWith (lines[i], "plug:") && i + 1 < lines.size() && trim (lines[i + 1]) == "a lv2:Parameter ;")
        {
            size_t end = i + 1;
            while (end < lines.size() && ! endsWith (lines[end], " ."))
                ++end;
            if (end == lines.size())
                throw Failure { "unterminated parameter " + lines[i] };
            ++end;
            fixParameter (lines, i, end);
            ++parameters;
            i = end - 1;
        }
    }

    const std::string pluginLine = "<" + uri + ">";
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i] != pluginLine)
            continue;

        for (size_t j = i + 1; j < lines.size() && ! endsWith (lines[j], " ."); ++j)
        {
            const auto t = trim (lines[j]);
            if (t == "a lv2:Plugin ;" || t == "a lv2:Plugin , lv2:DelayPlugin , doap:Project ;")
            {
                lines[j] = "\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;";
                pluginTyped = true;
            }
            else if (t == "foaf:mbox <> ;" || t == "foaf:homepage <> ;")
            {
                lines.erase (lines.begin() + (long) j);
                --j;
            }
        }
    }

    if (parameters == 0 || ! pluginTyped)
        throw Failure { path + ": no parameters or no plug-in type line found" };

    writeLines (path, lines);
}

//======================================================================================
// ui.ttl

void fixUi (const std::string& path)
{
    auto lines = readLines (path);
    bool sawExtensionData = false, sawOptionalFeatures = false;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto t = trim (lines[i]);
        if (t == "lv2:extensionData")
        {
            removeListItem (lines, i + 1, endOfList (lines, i), "ui:noUserResize");
            sawExtensionData = true;
        }
        else if (t == "lv2:optionalFeature")
        {
            removeListItem (lines, i + 1, endOfList (lines, i), "opts:interface");
            sawOptionalFeatures = true;
        }
    }

    if (! sawExtensionData || ! sawOptionalFeatures)
        throw Failure { path + ": extension data or optional feature list not found" };

    writeLines (path, lines);
}

//======================================================================================
// manifest.ttl

void fixManifest (const std::string& path, const std::string& uri, const std::string& presetName)
{
    auto lines = readLines (path);
    struct StateKey
    {
        std::string name, label, comment, range;
        bool used = false, defined = false;
    };
    StateKey keys[] { { "Program", "Program", "The index of the program that a preset selects.", "xsd:int" },
                      { "StateString", "State", "The plug-in's whole state, as the framework encodes it.",
                        "xsd:string" } };

    for (auto& line : lines)
    {
        if (trim (line) == "rdfs:label \"\" ;")
            line = "\trdfs:label \"" + presetName + "\" ;";
        for (auto& key : keys)
        {
            const auto iri = "<" + uri + ":" + key.name + ">";
            key.defined = key.defined || line == iri;
            key.used = key.used || startsWith (trim (line), "state:state [ " + iri + " ");
        }
    }

    for (const auto& key : keys)
    {
        if (! key.used || key.defined)
            continue;
        lines.push_back ("<" + uri + ":" + key.name + ">");
        lines.push_back ("\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;");
        lines.push_back ("\trdfs:label \"" + key.label + "\" ;");
        lines.push_back ("\trdfs:comment \"" + key.comment + "\" ;");
        lines.push_back ("\trdfs:range " + key.range + " .");
        lines.push_back ("");
    }

    writeLines (path, lines);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: " << argv[0] << " <bundle folder> <plug-in URI> <default preset name>\n";
        return 2;
    }

    const std::string bundle = argv[1], uri = argv[2], presetName = argv[3];

    try
    {
        fixDsp (bundle + "/dsp.ttl", uri);
        fixUi (bundle + "/ui.ttl");
        fixManifest (bundle + "/manifest.ttl", uri, presetName);
    }
    catch (const Failure& f)
    {
        std::cerr << argv[0] << ": " << f.message << '\n';
        return 1;
    }
    return 0;
}
