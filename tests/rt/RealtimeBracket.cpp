/*
 * Tracks real-time brackets per thread and counts allocations made inside them. ScopedRealtime
 * raises realtimeDepth and ScopedNonRealtime raises suspendDepth. The replacement operator new and
 * delete count a call only while the first is positive and the second is zero, so brackets can
 * nest and lifts can nest inside them. Counts from every thread add into one atomic total until
 * resetCount. The sanitizer's entry points are called only when the runtime is linked.
 */
#include "RealtimeBracket.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The sanitizer's entry points. Weak, so the program also links (and the counting hook
// still works) when the runtime is not installed.
extern "C"
{
    // With weak declarations an absent runtime leaves each address null, so every call site tests
    // the pointer first.
    void __rtsan_init() __attribute__ ((weak));
    void __rtsan_realtime_enter() __attribute__ ((weak));
    void __rtsan_realtime_exit() __attribute__ ((weak));
    void __rtsan_off() __attribute__ ((weak));
    void __rtsan_on() __attribute__ ((weak));
}

namespace rtcheck
{
namespace
{
// Threads share this total; relaxed increments suffice because only the final sum is read.
std::atomic<std::int64_t> allocations { 0 };
thread_local int realtimeDepth = 0;
thread_local int suspendDepth = 0;

// For example, a ScopedNonRealtime inside one ScopedRealtime gives depths 1 and 1, so nothing is
// counted.
bool counting() noexcept { return realtimeDepth > 0 && suspendDepth == 0; }
} // namespace

bool sanitizerAvailable() { return __rtsan_init != nullptr; }

bool initialise()
{
    // A static local, so the runtime starts only once even though every test's SetUp calls this.
    static const bool available = [] {
        if (__rtsan_init == nullptr)
            return false;
        __rtsan_init();
        return true;
    }();
    return available;
}

bool countingHookInstalled() { return RTCHECK_DETECTORS != 0; }
std::int64_t countedAllocations() { return allocations.load(); }
void resetCount() { allocations.store (0); }

// With countOnly or a missing runtime, withSanitizer stays false, so the destructor never exits a
// sanitizer bracket it never entered.
ScopedRealtime::ScopedRealtime (Detectors detectors)
    : withSanitizer (detectors == Detectors::all && __rtsan_realtime_enter != nullptr)
{
    ++realtimeDepth;
    if (withSanitizer)
        __rtsan_realtime_enter();
}

ScopedRealtime::~ScopedRealtime()
{
    if (withSanitizer)
        __rtsan_realtime_exit();
    --realtimeDepth;
}

ScopedNonRealtime::ScopedNonRealtime()
{
    ++suspendDepth;
    if (__rtsan_off != nullptr)
        __rtsan_off();
}

ScopedNonRealtime::~ScopedNonRealtime()
{
    if (__rtsan_on != nullptr)
        __rtsan_on();
    --suspendDepth;
}

void countIfRealtime() noexcept
{
    if (counting())
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace rtcheck

//======================================================================================
// The counting hook: every global new and delete of the program passes through here.
// Left out of sanitizer builds, whose runtimes bring their own operator new.
#if RTCHECK_DETECTORS

namespace
{
void* allocate (std::size_t size)
{
    rtcheck::countIfRealtime();
    // A zero-size request is passed on as 1 byte, so new still returns a usable non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    rtcheck::countIfRealtime();
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment: size 10 at alignment 16
    // becomes (10+15)/16*16 = 16.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is a no-op and counts nothing.
    if (p == nullptr)
        return;
    rtcheck::countIfRealtime();
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn allocate's bad_alloc into a null return.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
#endif
