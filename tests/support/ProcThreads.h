#pragma once

// What this process's threads cost, read from /proc (Linux): processor time and the
// number of times each thread went to sleep and was woken (its voluntary context
// switches). A thread that polls wakes hundreds of times a second; one that waits for
// input wakes only when something comes.

#include "WaitUntil.h"

#include <algorithm>
#include <chrono>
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

// Waits (WaitUntil.h) for a condition on other threads' counters, which nothing signals:
// between two looks the caller's thread sleeps a slice, staying off the processor so that
// it does not slow the threads it watches.
template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::seconds deadline)
{
    return waiting::waitUntil (std::forward<Condition> (condition), deadline,
                               [] { std::this_thread::sleep_for (std::chrono::milliseconds (2)); });
}

// Waits (with `deadline`) for a stretch of `stretch` in which `count()`, a running count of
// wake-ups, grew by at most `budget`: a rate checked over measured stretches of time, each
// one started again as soon as it is over budget. On return `lastGrowth` holds the growth
// of the last stretch looked at (a whole one, or the one that went over budget).
template <typename Count>
bool waitForQuietStretch (Count&& count, std::chrono::milliseconds stretch, int64_t budget,
                          std::chrono::seconds deadline, int64_t& lastGrowth)
{
    auto start = std::chrono::steady_clock::now();
    auto atStart = count();
    lastGrowth = -1;

    return waitUntil (
        [&] {
        const auto now = std::chrono::steady_clock::now();
        const auto growth = count() - atStart;

        if (growth > budget)
        {
            lastGrowth = growth;
            start = now;
            atStart += growth;
            return false;
        }

        if (now - start < stretch)
            return false;

        lastGrowth = growth;
        return true;
        },
        deadline);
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
