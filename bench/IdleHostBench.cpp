// What a loaded plug-in costs a host that does nothing with it: loads the built LV2 bundle
// through lv2host (as a host would, without linking the engine), runs a little audio so
// that the instance is in its usual state, then idles and reports the processor time the
// whole process spent meanwhile and how often each thread the plug-in started woke up.
//
//   vantrelle_idle_host [--seconds S] [--instances N] [--blocks B] [--bundle DIR]
//
// S: the idle window (20 s by default); N: instances in the process (1); B: 512-frame
// blocks run before idling (100); DIR: another build's Vantrelle_Echo.lv2 folder to
// compare with (this build's by default). Figures come from /proc and the process clock.

#include "Lv2Host.h"
#include "ProcThreads.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

int main (int argc, char** argv)
{
    double seconds = 20.0;
    int instances = 1, blocks = 100;
    std::string bundle = VANTRELLE_LV2_BUNDLE;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--instances") == 0)
            instances = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--blocks") == 0)
            blocks = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds S] [--instances N] [--blocks B] [--bundle DIR]\n", argv[0]);
            return 2;
        }
    }

    const auto before = procthreads::threads();

    std::vector<std::unique_ptr<lv2host::Plugin>> plugins;

    for (int i = 0; i < instances; ++i)
    {
        plugins.push_back (std::make_unique<lv2host::Plugin> (bundle, VANTRELLE_LV2_URI));
        plugins.back()->run ({}, (int64_t) blocks * 512);
    }

    const auto start = procthreads::threads();
    const auto cpuStart = procthreads::processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));

    const auto cpuEnd = procthreads::processCpuSeconds();
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto end = procthreads::threads();

    int64_t total = 0;

    for (const auto& [tid, info] : end)
        if (const auto it = start.find (tid); it != start.end())
            total += info.voluntarySwitches - it->second.voluntarySwitches;

    std::printf ("%d instance(s) idle for %.1f s: %.3f %% of one core for the whole process, %.1f wake-ups a second\n",
                 instances, wall, 100.0 * (cpuEnd - cpuStart) / wall, (double) total / wall);

    for (const auto& [tid, info] : end)
    {
        const auto it = start.find (tid);

        if (it == start.end() || before.count (tid) != 0)
            continue;

        std::printf ("  plug-in thread %d \"%s\": %.3f %% of one core, %.1f wake-ups a second\n", tid,
                     info.name.c_str(), 100.0 * (info.cpuSeconds - it->second.cpuSeconds) / wall,
                     (double) (info.voluntarySwitches - it->second.voluntarySwitches) / wall);
    }

    return 0;
}
