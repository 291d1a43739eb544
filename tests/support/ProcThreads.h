#pragma once

// What this process's threads cost, read from /proc (Linux): processor time and the
// number of times each thread went to sleep and was woken (its voluntary context
// switches). A thread that polls wakes hundreds of times a second; one that waits for
// input wakes only when something comes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>

namespace procthreads
{
struct ThreadInfo
{
    std::string name;              // as /proc shows it (at most 15 characters)
    int64_t voluntarySwitches = 0; // sleeps, so wake-ups
    int64_t involuntarySwitches = 0;
    double cpuSeconds = 0; // time spent on a processor so far
};

inline std::string readFirstLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

// Every thread of a process (this one by default), by thread id; empty once it is gone.
inline std::map<int, ThreadInfo> threads (const std::string& process = "self")
{
    std::map<int, ThreadInfo> result;
    const auto tasks = "/proc/" + process + "/task";

    if (auto* dir = opendir (tasks.c_str()))
    {
        while (auto* entry = readdir (dir))
        {
            const std::string tid = entry->d_name;

            if (tid.empty() || ! std::all_of (tid.begin(), tid.end(), [] (char c) { return c >= '0' && c <= '9'; }))
                continue;

            const auto base = tasks + "/" + tid + "/";
            ThreadInfo info;
            info.name = readFirstLine (base + "comm");

            std::istringstream (readFirstLine (base + "schedstat")) >> info.cpuSeconds;
            info.cpuSeconds *= 1.0e-9;

            std::ifstream status (base + "status");
            std::string line;

            while (std::getline (status, line))
            {
                std::istringstream fields (line);
                std::string key;
                int64_t value = 0;
                fields >> key >> value;

                if (key == "voluntary_ctxt_switches:")
                    info.voluntarySwitches = value;
                else if (key == "nonvoluntary_ctxt_switches:")
                    info.involuntarySwitches = value;
            }

            result[std::stoi (tid)] = info;
        }

        closedir (dir);
    }

    return result;
}

// Waits (with `deadline`) for a stretch of `stretch` in which `count()`, a running count of
// wake-ups, grew by at most `budget`: a rate, so each look is at the end of a stretch, and a
// stretch over budget is followed by a new one until the deadline. A stretch that ends late
// (a loaded machine) gets a budget grown in proportion, so it is the rate that is judged.
// On return `lastGrowth` holds the growth of the last stretch, scaled to `stretch`.
template <typename Count>
bool waitForQuietStretch (Count&& count, std::chrono::milliseconds stretch, int64_t budget,
                          std::chrono::seconds deadline, int64_t& lastGrowth)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + deadline;
    lastGrowth = -1;

    for (;;)
    {
        const auto start = Clock::now();
        if (start + stretch > end)
            return false;

        const auto atStart = count();
        // Nothing signals a thread's switch counters: the measurement is the stretch itself.
        std::this_thread::sleep_until (start + stretch);
        const auto growth = count() - atStart;
        const std::chrono::duration<double> length = Clock::now() - start;
        const auto share = std::chrono::duration<double> (stretch) / length;

        lastGrowth = (int64_t) std::llround ((double) growth * share);
        if (lastGrowth <= budget)
            return true;
    }
}

// Sleeps and wake-ups (voluntary and involuntary switches) of the threads in `now` since
// `start`, counting only threads for which `counted (tid, info)` holds; threads that
// started since count from zero.
template <typename Predicate>
int64_t switchesSince (const std::map<int, ThreadInfo>& start, const std::map<int, ThreadInfo>& now, Predicate&& counted)
{
    int64_t total = 0;

    for (const auto& [tid, info] : now)
    {
        if (! counted (tid, info))
            continue;

        const auto at = start.find (tid);
        total += info.voluntarySwitches + info.involuntarySwitches;

        if (at != start.end())
            total -= at->second.voluntarySwitches + at->second.involuntarySwitches;
    }

    return total;
}

// Processor time of the whole process so far (every thread), in seconds.
inline double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}
} // namespace procthreads
