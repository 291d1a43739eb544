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

// Every thread of this process, by thread id.
inline std::map<int, ThreadInfo> threads()
{
    std::map<int, ThreadInfo> result;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            const std::string tid = entry->d_name;

            if (tid.empty() || ! std::all_of (tid.begin(), tid.end(), [] (char c) { return c >= '0' && c <= '9'; }))
                continue;

            const auto base = "/proc/self/task/" + tid + "/";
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

// Processor time of the whole process so far (every thread), in seconds.
inline double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}
} // namespace procthreads
