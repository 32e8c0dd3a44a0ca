/*
 * Replaces the global operator new and delete with malloc and free plus three atomic counters
 * shared by the threads. take() raises the call count, the live bytes and, if exceeded, the peak;
 * give() lowers only the live bytes.
 */
#include "tests/support/AllocCounter.h"

#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> calls{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* take(std::size_t n) {
    // malloc(0) may return null, which would look like a failure here.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    calls.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the old total, hence the second addition.
    const std::size_t now = live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t old = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the loop ends once another thread has stored a peak at
    // least as high.
    while (now > old && !peak.compare_exchange_weak(old, now, std::memory_order_relaxed)) {}
    return p;
}

void give(void* p) noexcept {
    if (!p) return;
    live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

namespace alloc_counter {
long long allocations() { return calls.load(); }
std::size_t liveBytes() { return live.load(); }
std::size_t peakBytes() { return peak.load(); }
void resetPeak() { peak.store(live.load()); }
}  // namespace alloc_counter

void* operator new(std::size_t n) { return take(n); }
void* operator new[](std::size_t n) { return take(n); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
