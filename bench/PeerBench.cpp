// The LV2 bundle against two plug-ins a musician would otherwise chain for a tape echo
// with a reverb: Calf Vintage Delay into Calf Reverb (Debian's calf-plugins), all loaded
// through the project's LV2 host on stereo white noise, by default at 48 kHz in 256-sample
// blocks.
//
// Interleaved: every block runs our bundle at default settings, our bundle at heavy
// settings and the Calf pair, each timed on its own, the order rotating from block to
// block, so drift in the machine's speed reaches all three alike (as in a session where
// they sit on three tracks, each evicts the others' data from the caches between its
// blocks). With --interleave run, each runs a whole round's audio in turn instead, the
// order rotating from round to round, with the caches to itself. The run is split into
// rounds; each figure is the median over rounds with the lowest and highest beside it, and
// each ratio is taken within a round. Pin it to one core (taskset).
//
//   vantrelle_peer_bench [--rounds N] [--seconds S] [--warmup S] [--bundle DIR]
//                        [--calf-bundle DIR] [--interleave block|run] [--only ours|heavy|pair]
//                        [--block N] [--rate HZ]
//
// --bundle times another build of the bundle (by default the one built with this program).
//
// --only runs one subject alone (for instruction counts under callgrind: two runs with
// different --seconds, the difference divided by the frames). Exit status 77 when the Calf
// bundle is not installed.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Arguments.h"
#include "HeavySettings.h"
#include "Lv2Host.h"

namespace
{
// Set once from the options before any plug-in is loaded.
double rate = 48000.0;
int block = 256;
constexpr int skipExitCode = 77;
const char* const calfDelayUri = "http://calf.sourceforge.net/plugins/VintageDelay";
const char* const calfReverbUri = "http://calf.sourceforge.net/plugins/Reverb";

struct Options
{
    int rounds = 20;
    double seconds = 10.0; // audio per round
    double warmup = 2.0;   // audio run before the first round
    std::string bundle = VANTRELLE_LV2_BUNDLE;
    std::string calfBundle = "/usr/lib/lv2/calf.lv2";
    bool byRun = false; // interleave whole rounds, not blocks
    std::string only;   // empty: all three interleaved
};

void usage()
{
    std::fprintf (stderr,
                  "usage: vantrelle_peer_bench [--rounds N] [--seconds S] [--warmup S] [--bundle DIR]\n"
                  "                            [--calf-bundle DIR] [--interleave block|run] [--only ours|heavy|pair]\n"
                  "                            [--block N] [--rate HZ]\n"
                  "  --rounds N        rounds (default 20); figures are medians over rounds\n"
                  "  --seconds S       audio per round (default 10)\n"
                  "  --warmup S        audio run before timing (default 2)\n"
                  "  --bundle DIR      our LV2 bundle (default: the one built with this program)\n"
                  "  --calf-bundle DIR Calf's LV2 bundle (default /usr/lib/lv2/calf.lv2)\n"
                  "  --interleave M    block: take turns every block (default); run: every round\n"
                  "  --only SUBJECT    run only ours (default settings), heavy or pair, untimed\n"
                  "  --block N         samples per block (default 256)\n"
                  "  --rate HZ         sample rate (default 48000)\n");
}

Options parse (int argc, char** argv)
{
    Options o;
    for (cli::Arguments args (argc, argv); args.next();)
    {
        const auto& a = args.option();
        if (a == "--rounds")
            o.rounds = std::stoi (args.value());
        else if (a == "--seconds")
            o.seconds = std::stod (args.value());
        else if (a == "--warmup")
            o.warmup = std::stod (args.value());
        else if (a == "--bundle")
            o.bundle = args.value();
        else if (a == "--calf-bundle")
            o.calfBundle = args.value();
        else if (a == "--only")
            o.only = args.value();
        else if (a == "--block")
            block = std::stoi (args.value());
        else if (a == "--rate")
            rate = std::stod (args.value());
        else if (a == "--interleave")
        {
            const auto m = args.value();
            if (m != "block" && m != "run")
                throw std::runtime_error ("--interleave takes block or run");
            o.byRun = m == "run";
        }
        else if (a == "--help" || a == "-h")
        {
            usage();
            std::exit (0);
        }
        else
            throw std::runtime_error ("unknown option " + a);
    }
    if (o.rounds < 1 || o.seconds <= 0.0 || o.warmup < 0.0)
        throw std::runtime_error ("--rounds must be at least 1 and --seconds above 0");
    if (block < 1 || block > 8192 || ! (rate >= 8000.0 && rate <= 384000.0))
        throw std::runtime_error ("--block takes 1 to 8192 and --rate 8000 to 384000");
    if (! o.only.empty() && o.only != "ours" && o.only != "heavy" && o.only != "pair")
        throw std::runtime_error ("--only takes ours, heavy or pair");
    return o;
}

bool exists (const std::string& path)
{
    struct stat s;
    return ::stat (path.c_str(), &s) == 0;
}

// One plug-in with its own stereo output buffers (extra inputs, such as our sidechain,
// stay silent; extra outputs are discarded).
struct Unit
{
    std::unique_ptr<lv2host::Plugin> plugin;
    std::vector<std::vector<float>> out;
    std::vector<float*> outPtrs;
    std::vector<const float*> inPtrs;

    Unit (const std::string& bundle, const std::string& uri)
        : plugin (std::make_unique<lv2host::Plugin> (bundle, uri, rate, block))
    {
        if (plugin->numAudioInputs() < 2 || plugin->numAudioOutputs() < 2)
            throw std::runtime_error (uri + " is not a stereo effect");
        out.assign ((size_t) plugin->numAudioOutputs(), std::vector<float> ((size_t) block));
        for (auto& c : out)
            outPtrs.push_back (c.data());
        inPtrs.assign ((size_t) plugin->numAudioInputs(), nullptr);
    }

    void run (const float* left, const float* right)
    {
        inPtrs[0] = left;
        inPtrs[1] = right;
        plugin->runBlock (inPtrs.data(), outPtrs.data(), block);
    }
};

// The last block's stereo output is finite and not silent.
bool soundsPlausible (const Unit& unit)
{
    float peak = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (float v : unit.out[c])
        {
            if (! std::isfinite (v))
                return false;
            peak = std::max (peak, std::abs (v));
        }
    return peak > 1.0e-3f;
}

double now() { return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Spread
{
    double median, min, max;
};

Spread spread (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return { median, v.front(), v.back() };
}

std::string affinity()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof set, &set) != 0)
        return "unknown";
    std::string cores;
    int count = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET (c, &set))
        {
            cores += (count++ > 0 ? "," : "") + std::to_string (c);
        }
    return count == 1 ? "core " + cores : "cores " + cores + " (not pinned: use taskset -c N)";
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        const auto options = parse (argc, argv);

        if (! exists (options.calfBundle + "/manifest.ttl"))
        {
            std::printf ("SKIPPED: no Calf LV2 bundle at %s (Debian package calf-plugins)\n", options.calfBundle.c_str());
            return skipExitCode;
        }

        const bool all = options.only.empty();
        std::unique_ptr<Unit> ours, heavy, delay, reverb;
        if (all || options.only == "ours")
            ours = std::make_unique<Unit> (options.bundle, VANTRELLE_LV2_URI);
        if (all || options.only == "heavy")
        {
            heavy = std::make_unique<Unit> (options.bundle, VANTRELLE_LV2_URI);
            for (const auto& [id, value] : vantrelle::bench::heavySettings)
            {
                if (! heavy->plugin->hasParameter (id))
                    throw std::runtime_error (std::string ("the bundle has no parameter ") + id);
                heavy->plugin->setParameter (id, value, 0);
            }
        }
        if (all || options.only == "pair")
        {
            delay = std::make_unique<Unit> (options.calfBundle, calfDelayUri);
            reverb = std::make_unique<Unit> (options.calfBundle, calfReverbUri);
        }

        // Two seconds of stereo white noise (uncorrelated channels, peak 0.3), cycled.
        constexpr int noiseBlocks = 375;
        std::vector<float> noise ((size_t) (2 * noiseBlocks * block));
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> uniform (-0.3f, 0.3f);
        for (auto& s : noise)
            s = uniform (rng);
        const auto input = [&] (int64_t b, int channel) {
            return noise.data() + (size_t) ((2 * (b % noiseBlocks) + channel) * block);
        };

        // Subject k of a block: 0 ours, 1 heavy, 2 the pair (the delay's output feeds the reverb).
        double seconds[4] {};
        const auto runSubject = [&] (int k, int64_t b) {
            const float* l = input (b, 0);
            const float* r = input (b, 1);
            switch (k)
            {
                case 0:
                    if (ours != nullptr)
                    {
                        const double t = now();
                        ours->run (l, r);
                        seconds[0] += now() - t;
                    }
                    break;
                case 1:
                    if (heavy != nullptr)
                    {
                        const double t = now();
                        heavy->run (l, r);
                        seconds[1] += now() - t;
                    }
                    break;
                default:
                    if (delay != nullptr)
                    {
                        const double t0 = now();
                        delay->run (l, r);
                        const double t1 = now();
                        reverb->run (delay->outPtrs[0], delay->outPtrs[1]);
                        const double t2 = now();
                        seconds[2] += t1 - t0;
                        seconds[3] += t2 - t1;
                    }
                    break;
            }
        };

        int64_t blockIndex = 0;
        const auto runBlocks = [&] (int64_t count) {
            for (int64_t i = 0; i < count; ++i, ++blockIndex)
                for (int j = 0; j < 3; ++j)
                    runSubject ((int) ((blockIndex + j) % 3), blockIndex);
        };

        runBlocks ((int64_t) (options.warmup * rate / block));

        const auto blocksPerRound = std::max<int64_t> (1, (int64_t) (options.seconds * rate / block));
        const double framesPerRound = (double) (blocksPerRound * block);

        // A plug-in that came up silent or broken would make any figure meaningless.
        const auto checkOutputs = [&] {
            for (const auto* unit : { ours.get(), heavy.get(), reverb.get() })
                if (unit != nullptr && ! soundsPlausible (*unit))
                    throw std::runtime_error (unit->plugin->uri() + " gave silence or a non-finite sample on white noise");
        };

        if (! all)
        {
            runBlocks (blocksPerRound * options.rounds);
            checkOutputs();
            std::printf ("ran %s alone: %lld blocks of %d after %g s of warm-up\n", options.only.c_str(),
                         (long long) (blocksPerRound * options.rounds), block, options.warmup);
            return 0;
        }

        std::array<std::vector<double>, 4> nsPerFrame; // ours, heavy, Calf delay, Calf reverb
        std::vector<double> pair, oursRatio, heavyRatio;
        for (int round = 0; round < options.rounds; ++round)
        {
            std::fill (std::begin (seconds), std::end (seconds), 0.0);
            if (options.byRun)
            {
                for (int j = 0; j < 3; ++j)
                    for (int64_t i = 0; i < blocksPerRound; ++i)
                        runSubject ((round + j) % 3, blockIndex + i);
                blockIndex += blocksPerRound;
            }
            else
            {
                runBlocks (blocksPerRound);
            }
            for (size_t k = 0; k < 4; ++k)
                nsPerFrame[k].push_back (seconds[k] * 1e9 / framesPerRound);
            const double p = nsPerFrame[2].back() + nsPerFrame[3].back();
            pair.push_back (p);
            oursRatio.push_back (nsPerFrame[0].back() / p);
            heavyRatio.push_back (nsPerFrame[1].back() / p);
        }
        checkOutputs();

        std::printf ("Peer comparison through lv2host: %g Hz, %d-sample blocks, stereo white noise, default settings\n"
                     "unless heavy; %d rounds of %g s of audio, interleaved %s; %s\nbundle: %s\n\n",
                     rate, block, options.rounds, (double) framesPerRound / rate,
                     options.byRun ? "round by round" : "block by block", affinity().c_str(), options.bundle.c_str());
        std::printf ("%-36s %9s %9s %9s\n", "ns per stereo frame", "median", "min", "max");
        const auto row = [] (const char* name, const Spread& s, const char* format) {
            std::printf ("%-36s ", name);
            std::printf (format, s.median);
            std::printf (" ");
            std::printf (format, s.min);
            std::printf (" ");
            std::printf (format, s.max);
            std::printf ("\n");
        };
        row ("Vantrelle Echo, default", spread (nsPerFrame[0]), "%9.1f");
        row ("Vantrelle Echo, heavy", spread (nsPerFrame[1]), "%9.1f");
        row ("Calf Vintage Delay", spread (nsPerFrame[2]), "%9.1f");
        row ("Calf Reverb", spread (nsPerFrame[3]), "%9.1f");
        row ("Calf Vintage Delay + Calf Reverb", spread (pair), "%9.1f");
        std::printf ("\n%-36s %9s %9s %9s\n", "ratio to the Calf pair (per round)", "median", "min", "max");
        row ("Vantrelle Echo, default / pair", spread (oursRatio), "%9.3f");
        row ("Vantrelle Echo, heavy / pair", spread (heavyRatio), "%9.3f");
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "vantrelle_peer_bench: %s\n", e.what());
        return 1;
    }
}
