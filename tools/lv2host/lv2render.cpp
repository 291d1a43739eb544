// lv2render: renders an audio file through an LV2 plug-in with the project's test host.
// See README.md beside this file.

#include "Arguments.h"
#include "Lv2Host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
// Prints the option summary to standard error. It is shown for --help, which exits with 0, and
// when a required option is missing, which exits with 2.
void usage()
{
    std::cerr << "usage: lv2render --bundle DIR --uri URI --in FILE --out FILE [options]\n"
                 "  --in FILE            input: WAV, or raw interleaved float32 with --raw-channels\n"
                 "  --raw-channels N     the input is raw float32 with N channels (and --rate)\n"
                 "  --out FILE           output: WAV (float32) or, with a .raw/.f32 name, raw interleaved float32\n"
                 "  --rate HZ            sample rate (default: the WAV file's, else 48000)\n"
                 "  --block N            block size (default 512)\n"
                 "  --tail SECONDS       extra silence rendered after the input (default 0)\n"
                 "  --set ID=VALUE[@FRAME]   parameter change (plain value) at a frame (default 0); repeatable\n"
                 "  --midi HEXBYTES@FRAME    MIDI event, e.g. 903c64@24000; repeatable\n"
                 "  --tempo BPM[@FRAME]      time:Position with this tempo; repeatable\n"
                 "  --state-in FILE      restore this state (written by --state-out) before rendering\n"
                 "  --state-out FILE     save the state after rendering\n"
                 "  --report             print the parameter changes the plug-in reports\n";
}

// Splits "TEXT@FRAME" at the last '@', so an '@' inside TEXT does not cut it short. With no '@'
// the frame is 0; for example, "GAIN=0.5@24000" gives ("GAIN=0.5", 24000). A frame that is not a
// number makes std::stoll throw, which main reports and exits with 1.
std::pair<std::string, int64_t> splitAt (const std::string& s)
{
    const auto at = s.rfind ('@');
    if (at == std::string::npos)
        return { s, 0 };
    return { s.substr (0, at), std::stoll (s.substr (at + 1)) };
}

bool endsWith (const std::string& s, const std::string& end)
{
    // The size test runs first so that s.size() - end.size() cannot wrap around when s is shorter
    // than end.
    return s.size() >= end.size() && s.compare (s.size() - end.size(), end.size(), end) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle, uri, inPath, outPath, stateIn, stateOut;
    // A rate of 0 means none was given. Raw input then uses 48000, and WAV input keeps the file's
    // own rate.
    int rawChannels = 0, block = 512;
    double rate = 0.0, tail = 0.0;
    bool report = false;
    // Events are kept as text and parsed only once the plug-in exists, because --set checks the ID
    // against the plug-in's parameters.
    std::vector<std::string> sets, midis, tempos;

    try
    {
        for (cli::Arguments args (argc, argv); args.next();)
        {
            const auto& a = args.option();
            if (a == "--bundle")
                bundle = args.value();
            else if (a == "--uri")
                uri = args.value();
            else if (a == "--in")
                inPath = args.value();
            else if (a == "--out")
                outPath = args.value();
            else if (a == "--raw-channels")
                rawChannels = std::stoi (args.value());
            else if (a == "--rate")
                rate = std::stod (args.value());
            else if (a == "--block")
                block = std::stoi (args.value());
            else if (a == "--tail")
                tail = std::stod (args.value());
            else if (a == "--set")
                sets.push_back (args.value());
            else if (a == "--midi")
                midis.push_back (args.value());
            else if (a == "--tempo")
                tempos.push_back (args.value());
            else if (a == "--state-in")
                stateIn = args.value();
            else if (a == "--state-out")
                stateOut = args.value();
            else if (a == "--report")
                report = true;
            else if (a == "--help" || a == "-h")
            {
                usage();
                return 0;
            }
            else
                throw std::runtime_error ("unknown option " + a);
        }

        // These four are needed for every run; the other options have defaults.
        if (bundle.empty() || uri.empty() || inPath.empty() || outPath.empty())
        {
            usage();
            return 2;
        }

        lv2host::Audio input;
        if (rawChannels > 0)
        {
            std::ifstream in (inPath, std::ios::binary);
            if (! in)
                throw std::runtime_error ("cannot read " + inPath);
            std::vector<float> interleaved;
            float v;
            // Reads whole floats until a read falls short, so a trailing partial float in the file
            // is dropped.
            while (in.read (reinterpret_cast<char*> (&v), sizeof v))
                interleaved.push_back (v);
            input.sampleRate = rate > 0 ? rate : 48000.0;
            // The frame count is the float count divided by the channel count, rounded down. For
            // example, 10 floats on 3 channels give 3 frames and the tenth float is ignored.
            // rawChannels is greater than 0 here, so the division is defined.
            input.channels.assign ((size_t) rawChannels, std::vector<float> (interleaved.size() / (size_t) rawChannels));
            for (size_t f = 0; f < input.channels[0].size(); ++f)
                for (size_t c = 0; c < (size_t) rawChannels; ++c)
                    input.channels[c][f] = interleaved[f * (size_t) rawChannels + c];
        }
        else
        {
            input = lv2host::readWav (inPath);
            if (rate > 0)
                input.sampleRate = rate;
        }

        lv2host::Plugin plugin (bundle, uri, input.sampleRate, block);

        // The state is restored before any event is queued, so events at frame 0 land on top of
        // the restored values.
        if (! stateIn.empty())
        {
            std::ifstream in (stateIn);
            std::stringstream text;
            text << in.rdbuf();
            plugin.restoreState (lv2host::State::fromString (text.str()));
        }

        for (const auto& s : sets)
        {
            const auto [assignment, frame] = splitAt (s);
            const auto eq = assignment.find ('=');
            if (eq == std::string::npos)
                throw std::runtime_error ("--set needs ID=VALUE: " + s);
            const auto id = assignment.substr (0, eq);
            // Checked before setParameter so that a mistyped ID stops the run early, and the
            // message shows the URI the ID was resolved to.
            if (! plugin.hasParameter (id))
                throw std::runtime_error ("--set: the plug-in has no parameter " + id + " (" + plugin.parameterUri (id)
                                          + ")");
            plugin.setParameter (id, std::stof (assignment.substr (eq + 1)), frame);
        }
        for (const auto& m : midis)
        {
            const auto [hexBytes, frame] = splitAt (m);
            std::vector<uint8_t> bytes;
            // Takes two hex digits per byte; for example, "903c64" gives 0x90 0x3c 0x64. A lone
            // last digit is ignored, and a non-hex pair makes std::stoi throw.
            for (size_t i = 0; i + 1 < hexBytes.size(); i += 2)
                bytes.push_back ((uint8_t) std::stoi (hexBytes.substr (i, 2), nullptr, 16));
            plugin.sendMidi (bytes, frame);
        }
        for (const auto& t : tempos)
        {
            const auto [bpm, frame] = splitAt (t);
            // Uses setTempo's default, so each tempo event reports the transport as playing.
            plugin.setTempo (std::stod (bpm), frame);
        }

        // The input length plus the tail, with the tail truncated to whole frames. For example,
        // 48000 frames plus --tail 0.5 at 48000 Hz gives 72000 frames. at(0) throws when the input
        // has no channels. Past the input's end, run feeds silence.
        const auto frames = (int64_t) input.channels.at (0).size() + (int64_t) (tail * input.sampleRate);
        lv2host::Audio output;
        output.sampleRate = input.sampleRate;
        output.channels = plugin.run (input.channels, frames);

        if (endsWith (outPath, ".raw") || endsWith (outPath, ".f32"))
        {
            std::ofstream out (outPath, std::ios::binary);
            // Written frame by frame with the output channels interleaved inside each frame, the
            // same layout as raw input.
            for (size_t f = 0; f < (size_t) frames; ++f)
                for (const auto& ch : output.channels)
                    out.write (reinterpret_cast<const char*> (&ch[f]), sizeof (float));
        }
        else
        {
            lv2host::writeWav (outPath, output);
        }

        // Taken after the whole render, so the reports cover every block. Each line holds the
        // frame, the property URI and the value, separated by tabs.
        if (report)
            for (const auto& r : plugin.takeParameterReports())
                std::cout << r.frame << '\t' << r.property << '\t' << r.value << '\n';

        // Saved after rendering, so it holds the parameter values as they stood at the end of the
        // run.
        if (! stateOut.empty())
        {
            std::ofstream out (stateOut);
            out << plugin.saveState().toString();
        }
    }
    catch (const std::exception& e)
    {
        // Every failure, from an unknown option to an error thrown by the host, ends here with
        // exit code 1.
        std::cerr << "lv2render: " << e.what() << '\n';
        return 1;
    }

    return 0;
}
