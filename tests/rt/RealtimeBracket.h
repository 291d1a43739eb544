#pragma once

// Marks code that must be real-time safe and catches what breaks that rule.
//
// Two detectors watch the calling thread while a ScopedRealtime is alive:
// - RealtimeSanitizer (clang's rtsan runtime, linked whole-archive into the test program
//   when it is installed): any malloc, free, mutex lock, sleep, file or socket call made
//   inside the bracket prints a stack trace and ends the process with a failure.
// - A counting hook on the global operator new and delete (RealtimeBracket.cpp): every
//   allocation or free inside the bracket is counted, so a test can also check the
//   count when the sanitizer runtime is missing.
//
// ScopedNonRealtime lifts the bracket for code the test knows is not ours to judge (a
// test's own bookkeeping on the audio thread).

#include <cstdint>

namespace rtcheck
{
// Starts the sanitizer runtime (once, before any thread enters a bracket). Returns
// whether RealtimeSanitizer is linked into this program.
bool initialise();
bool sanitizerAvailable();

// Whether the counting hook replaces operator new in this build (not in sanitizer builds).
bool countingHookInstalled();
void countIfRealtime() noexcept;

// Allocations and frees counted inside brackets on any thread since the last reset.
std::int64_t countedAllocations();
void resetCount();

class ScopedRealtime
{
public:
    // countOnly leaves RealtimeSanitizer out (for testing the counting hook itself).
    enum class Detectors
    {
        all,
        countOnly
    };

    explicit ScopedRealtime (Detectors detectors = Detectors::all);
    ~ScopedRealtime();
    ScopedRealtime (const ScopedRealtime&) = delete;
    ScopedRealtime& operator= (const ScopedRealtime&) = delete;

private:
    const bool withSanitizer;
};

class ScopedNonRealtime
{
public:
    ScopedNonRealtime();
    ~ScopedNonRealtime();
    ScopedNonRealtime (const ScopedNonRealtime&) = delete;
    ScopedNonRealtime& operator= (const ScopedNonRealtime&) = delete;
};
} // namespace rtcheck
