// End-to-end tests: the freshly built LV2 bundle, loaded by our own host like a DAW would.

#include <gtest/gtest.h>

#include "Lv2Host.h"

#include <algorithm>
#include <limits>
#include <map>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>

#include <sys/wait.h>

namespace
{
const std::string bundle = VANTRELLE_LV2_BUNDLE;
const std::string uri = VANTRELLE_LV2_URI;

// Runs a shell command; returns its output (stdout and stderr) and sets `exitStatus`.
std::string runCommand (const std::string& command, int* exitStatus = nullptr)
{
    std::string output;
    int status = -1;
    if (FILE* pipe = popen ((command + " 2>&1").c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread (buffer, 1, sizeof buffer, pipe)) > 0)
            output.append (buffer, n);
        const int raw = pclose (pipe);
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
    }
    if (exitStatus != nullptr)
        *exitStatus = status;
    return output;
}

// lv2_validate's errors, one string each: the message and the statement it refers to,
// with blank-node names replaced (they change from run to run).
std::vector<std::string> validatorErrors (const std::string& output)
{
    std::vector<std::string> errors;
    std::istringstream in (output);
    std::string line;
    const std::regex blank ("^b[0-9]+$");

    while (std::getline (in, line))
    {
        if (line.rfind ("error: ", 0) == 0)
            errors.push_back (line.substr (7));
        else if (! errors.empty() && ! line.empty() && (line[0] == ' ' || line[0] == '\t'))
        {
            auto item = line.substr (line.find_first_not_of (" \t"));
            errors.back() += " | " + (std::regex_match (item, blank) ? std::string ("_:blank") : item);
        }
        else if (line.rfind ("warning: ", 0) != 0 && ! line.empty())
            ; // summary lines
    }
    std::sort (errors.begin(), errors.end());
    return errors;
}

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

std::string blobText (const std::vector<uint8_t>& blob)
{
    return blob.size() > 9 ? std::string (blob.begin() + 8, blob.end() - 1) : std::string();
}
} // namespace

// The bundle's description files as the build leaves them (the framework's generator,
// then our fix-up) validate against the installed LV2 vocabularies without an error.
TEST (Lv2Bundle, ValidatorReportsNoErrors)
{
    const auto output = runCommand (std::string (LV2_VALIDATE_PROGRAM) + " '" + bundle + "/manifest.ttl' '" + bundle
                                    + "/dsp.ttl' '" + bundle + "/ui.ttl'");
    ASSERT_NE (output.find ("Found 0 errors"), std::string::npos) << output;
    EXPECT_EQ (validatorErrors (output), std::vector<std::string>()) << output;
}

TEST (Lv2Bundle, LoadsWithItsPortsAndPassesTheDrySignalUntilTheFirstEcho)
{
    lv2host::Plugin plugin (bundle, uri, 48000.0, 512);
    EXPECT_EQ (plugin.numAudioInputs(), 4) << "main stereo input and stereo sidechain";
    EXPECT_EQ (plugin.numAudioOutputs(), 2);

    // With the reverb mix at 0 (it glides there over 50 ms) the dry signal passes unchanged
    // until the first echo, 500 ms after the input starts. Blocks of the full size and a
    // shorter last one; the sidechain input is ignored.
    plugin.setParameter ("RDW", 0.0f, 0);
    const size_t settle = 2400, frames = settle + 512 * 3 + 100;
    std::vector<std::vector<float>> input { noise (frames, 1), noise (frames, 2), noise (frames, 3), noise (frames, 4) };
    for (size_t c = 0; c < 2; ++c)
        std::fill (input[c].begin(), input[c].begin() + (long) settle, 0.0f);
    const auto output = plugin.run (input, (int64_t) frames);

    ASSERT_EQ (output.size(), 2u);
    EXPECT_EQ (output[0], input[0]);
    EXPECT_EQ (output[1], input[1]);
    EXPECT_EQ (plugin.position(), (int64_t) frames);
}

TEST (Lv2Bundle, MidiComesOutAtTheFrameItWentIn)
{
    lv2host::Plugin plugin (bundle, uri, 48000.0, 256);
    plugin.sendMidi ({ 0x90, 60, 100 }, 700);
    plugin.sendMidi ({ 0x80, 60, 0 }, 1000);
    plugin.setTempo (90.0, 0);
    plugin.run ({}, 1024);

    const auto midi = plugin.takeMidiReports();
    ASSERT_EQ (midi.size(), 2u);
    EXPECT_EQ (midi[0].frame, 700);
    EXPECT_EQ (midi[0].bytes, (std::vector<uint8_t> { 0x90, 60, 100 }));
    EXPECT_EQ (midi[1].frame, 1000);
}

TEST (Lv2Bundle, ParametersSetWithPatchSetAreStoredAndReportedBack)
{
    lv2host::State saved;
    {
        lv2host::Plugin plugin (bundle, uri, 48000.0, 512);
        plugin.setParameter ("GDT", 1234.0f, 100);
        plugin.setParameter ("OG", -6.0f, 600);
        plugin.run ({}, 1024);

        saved = plugin.saveState();
        const auto text = blobText (plugin.juceStateBlob (saved));
        EXPECT_NE (text.find ("<PARAM id=\"GDT\" value=\"1234.0\"/>"), std::string::npos) << text;
        EXPECT_NE (text.find ("<PARAM id=\"OG\" value=\"-6.0\"/>"), std::string::npos) << text;
    }

    // A state restored into another instance changes its parameters, and the plug-in
    // tells the host with patch:Set on its atom output.
    lv2host::Plugin other (bundle, uri, 48000.0, 512);
    other.run ({}, 512);
    other.takeParameterReports(); // the fresh instance's values (Lv2Metadata tests them)
    other.restoreState (saved);
    other.run ({}, 512);

    // It reports every value again, also those the state left as they were.
    const auto reports = other.takeParameterReports();
    const auto find = [&] (const std::string& id) -> const lv2host::ParameterReport* {
        const lv2host::ParameterReport* last = nullptr;
        for (auto& r : reports)
            if (r.property == uri + ":" + id)
                last = &r;
        return last;
    };
    ASSERT_NE (find ("GDT"), nullptr);
    EXPECT_FLOAT_EQ (find ("GDT")->value, 1234.0f);
    ASSERT_NE (find ("OG"), nullptr);
    EXPECT_FLOAT_EQ (find ("OG")->value, -6.0f);
    ASSERT_NE (find ("DRIVE"), nullptr) << "a value the state did not change is reported too";
}

// A host that asks with patch:Get (Ardour does when it opens its generic editor) hears
// the current value of the parameter it names, or of every parameter when it names none,
// in the block that carries the question; asked nothing, the plug-in says nothing.
TEST (Lv2Bundle, AnswersPatchGetWithTheCurrentValues)
{
    lv2host::Plugin plugin (bundle, uri, 48000.0, 256);
    plugin.run ({}, 256);
    const auto allParameters = plugin.takeParameterReports().size(); // a fresh instance reports each once
    ASSERT_GT (allParameters, 50u);
    plugin.setParameter ("GDT", 1234.0f, 256);
    plugin.run ({}, 256);
    plugin.takeParameterReports();

    const auto reportedIn = [&] (int64_t blockStart) {
        std::map<std::string, float> values;
        for (const auto& r : plugin.takeParameterReports())
        {
            EXPECT_GE (r.frame, blockStart);
            EXPECT_LT (r.frame, blockStart + 256);
            values[r.property.substr (uri.size() + 1)] = r.value;
        }
        return values;
    };

    struct Case
    {
        const char* asked; // "" asks for all
        bool all;
    };
    for (const Case& c : { Case { "OG", false }, Case { "", true }, Case { "GDT", false } })
    {
        const auto start = plugin.position();
        plugin.requestParameters (c.asked, start + 100);
        plugin.run ({}, 256);
        const auto values = reportedIn (start);
        EXPECT_EQ (values.size(), c.all ? allParameters : 1u) << "asked for '" << c.asked << "'";
        if (std::string (c.asked) != "OG")
        {
            ASSERT_EQ (values.count ("GDT"), 1u) << "asked for '" << c.asked << "'";
            EXPECT_FLOAT_EQ (values.at ("GDT"), 1234.0f);
        }
        else
        {
            ASSERT_EQ (values.count ("OG"), 1u);
            EXPECT_FLOAT_EQ (values.at ("OG"), 0.0f);
        }

        plugin.run ({}, 256);
        EXPECT_TRUE (plugin.takeParameterReports().empty()) << "unasked, after '" << c.asked << "'";
    }
}

TEST (Lv2Bundle, KnowsItsParametersByIdOrUri)
{
    lv2host::Plugin plugin (bundle, uri);
    EXPECT_TRUE (plugin.hasParameter ("GDT"));
    EXPECT_TRUE (plugin.hasParameter (uri + ":SYNCDIV"));
    EXPECT_FALSE (plugin.hasParameter ("gdt")) << "IDs are case-sensitive";
    EXPECT_FALSE (plugin.hasParameter ("NOSUCH"));
    EXPECT_FALSE (plugin.hasParameter ("https://example.com/other:GDT"));
}

// lv2render refuses a parameter the plug-in does not have, by name, instead of sending
// a patch:Set the plug-in silently ignores.
TEST (Lv2Render, AnUnknownParameterIsNamedAndFailsTheRun)
{
    const auto out = ::testing::TempDir() + "lv2render-out.raw";
    const auto command = std::string (LV2RENDER_PROGRAM) + " --bundle '" + bundle + "' --uri '" + uri
                       + "' --in /dev/null --raw-channels 2 --tail 0.01 --out '" + out + "'";

    int status = -1;
    auto output = runCommand (command + " --set GDT=250 --set SYNCACTIVE=0", &status);
    EXPECT_EQ (status, 0) << output;

    output = runCommand (command + " --set GDT=250 --set DELAYTIME=250", &status);
    EXPECT_NE (status, 0);
    EXPECT_NE (output.find ("no parameter DELAYTIME"), std::string::npos) << output;
    std::remove (out.c_str());
}

TEST (Lv2Bundle, StateSavedAndRestoredComesBackByteForByte)
{
    lv2host::Plugin fresh (bundle, uri);
    const auto defaults = fresh.saveState();

    lv2host::Plugin first (bundle, uri);
    first.setParameter ("GDT", 750.0f, 0);
    first.setParameter ("RR", 0.0f, 0);
    first.setParameter ("SAFE", 0.0f, 0);
    first.setParameter ("HIPASS", 123.4f, 0);
    first.run ({}, 512);
    const auto saved = first.saveState();
    ASSERT_NE (saved, defaults);

    const auto blob = first.juceStateBlob (saved);
    ASSERT_GT (blob.size(), 9u);
    EXPECT_EQ (std::string (blob.begin(), blob.begin() + 4), "VC2!");

    // Through the text form, as a file would carry it.
    const auto carried = lv2host::State::fromString (saved.toString());

    lv2host::Plugin second (bundle, uri);
    second.restoreState (carried);
    const auto again = second.saveState();

    EXPECT_EQ (again, saved);
    EXPECT_EQ (second.juceStateBlob (again), blob);
}

namespace
{
// The plain values of every parameter, as a state saved now holds them.
std::map<std::string, std::string> savedValues (lv2host::Plugin& plugin)
{
    const auto text = blobText (plugin.juceStateBlob (plugin.saveState()));
    std::map<std::string, std::string> values;
    const std::regex param ("<PARAM id=\"([A-Za-z0-9_]+)\" value=\"([^\"]*)\"/>");
    for (auto it = std::sregex_iterator (text.begin(), text.end(), param); it != std::sregex_iterator(); ++it)
        values[(*it)[1]] = (*it)[2];
    return values;
}
} // namespace

// States and values a session, a preset .ttl or a host may hand over. A state string whose
// byte count the framework's decoder would throw on (out of the host's C call) or fill
// gigabytes for restores nothing and reports an error; a non-finite patch:Set changes
// nothing. Either way the instance keeps its values, and what it saves reads back to them.
TEST (Lv2Bundle, HostileStatesAndValuesChangeNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const struct
    {
        const char* name;
        std::string stateString;  // empty: no restore
        float valueForAll = 0.0f; // sent to every parameter when there is no state string
    } cases[] {
        { "state string -1.ABCDEF", "-1.ABCDEF" },
        { "state string 2147483647.A", "2147483647.A" },
        { "state string -2147483648.A", "-2147483648.A" },
        { "state string 99999999999.A", "99999999999.A" },
        { "state string 0.", "0." },
        { "patch:Set NaN to every parameter", "", nan },
        { "patch:Set -NaN to every parameter", "", -nan },
        { "patch:Set +inf to every parameter", "", inf },
        { "patch:Set -inf to every parameter", "", -inf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lv2host::Plugin plugin (bundle, uri);
        plugin.setParameter ("GDT", 777.0f, 0);
        plugin.setParameter ("OG", -6.0f, 0);
        plugin.run ({}, 512);
        const auto before = savedValues (plugin);
        ASSERT_EQ (before.size(), 58u);
        ASSERT_EQ (before.at ("GDT"), "777.0");

        if (! c.stateString.empty())
        {
            auto state = plugin.saveState();
            auto& text = state.properties.at (uri + ":StateString").value;
            text.assign (c.stateString.begin(), c.stateString.end());
            text.push_back (0);
            EXPECT_THROW (plugin.restoreState (state), std::runtime_error) << "restored without an error";
        }
        else
        {
            for (const auto& [id, value] : before)
                plugin.setParameter (id, c.valueForAll, plugin.position());
        }
        plugin.run ({}, 512);

        const auto after = savedValues (plugin);
        EXPECT_EQ (after, before);

        // What it saves now reads back to the same values in another instance.
        lv2host::Plugin other (bundle, uri);
        other.restoreState (plugin.saveState());
        EXPECT_EQ (savedValues (other), before);
    }
}
