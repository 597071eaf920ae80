/*
 * Routes the ordinary new and delete operators through one allocating and one releasing function,
 * which keep the live byte total and its highest value in two shared atomics. A block counts with
 * its usable size, which can exceed the request, and the same figure is taken off on release. To
 * measure one piece of work, reset the peak before it and read the peak after it.
 */
#include "PeakMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>

namespace {

std::atomic<std::size_t> g_nLive{0};
std::atomic<std::size_t> g_nPeak{0};

void* CountedAllocate(std::size_t nSize) {
  // malloc(0) may return null, which would be taken for running out of memory.
  void* p = std::malloc(nSize > 0 ? nSize : 1);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  // fetch_add returns the total before the addition, so the size is added again: 100 live bytes
  // and a 24-byte block give 124.
  const std::size_t nLive =
      g_nLive.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t nPeak = g_nPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads nPeak, so the loop ends once this total is stored or another thread
  // has recorded one at least as high.
  while (nLive > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nLive, std::memory_order_relaxed)) {
  }
  return p;
}

void CountedRelease(void* p) noexcept {
  if (p != nullptr) {
    // The size must be read before free, while p is still a valid block.
    g_nLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
  }
}

}  // namespace

void* operator new(std::size_t nSize) { return CountedAllocate(nSize); }
void* operator new[](std::size_t nSize) { return CountedAllocate(nSize); }
void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept {
  try {
    return CountedAllocate(nSize);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t nSize, const std::nothrow_t&) noexcept {
  try {
    return CountedAllocate(nSize);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { CountedRelease(p); }
void operator delete[](void* p) noexcept { CountedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedRelease(p); }

bool PeakMemoryAvailable() { return true; }
std::size_t LiveHeapBytes() { return g_nLive.load(std::memory_order_relaxed); }
std::size_t PeakHeapBytes() { return g_nPeak.load(std::memory_order_relaxed); }
void ResetPeakHeap() { g_nPeak.store(g_nLive.load(std::memory_order_relaxed), std::memory_order_relaxed); }

#else

bool PeakMemoryAvailable() { return false; }
std::size_t LiveHeapBytes() { return 0; }
std::size_t PeakHeapBytes() { return 0; }
void ResetPeakHeap() {}

#endif
