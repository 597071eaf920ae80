/*
 * Sends the forms of new that carry a file name and a line through one helper, which allocates
 * with the global operator and then reports the size and place to an optional observer. A failed
 * allocation throws before the observer is told.
 */
#include "TrackingNew.h"

#include <atomic>
#include <new>

namespace {
std::atomic<MPR_ALLOC_OBSERVER> g_pfnObserver{nullptr};

void* TrackedAllocate(std::size_t nSize, const char* lpszFileName, int nLine, bool bArray) {
  void* p = bArray ? ::operator new[](nSize) : ::operator new(nSize);
  if (MPR_ALLOC_OBSERVER pfn = g_pfnObserver.load(std::memory_order_acquire)) {
    pfn(nSize, lpszFileName, nLine);
  }
  return p;
}
}  // namespace

MPR_ALLOC_OBSERVER MprSetAllocationObserver(MPR_ALLOC_OBSERVER pfnObserver) {
  return g_pfnObserver.exchange(pfnObserver, std::memory_order_acq_rel);
}

void* operator new(std::size_t nSize, const char* lpszFileName, int nLine) {
  return TrackedAllocate(nSize, lpszFileName, nLine, false);
}

void* operator new[](std::size_t nSize, const char* lpszFileName, int nLine) {
  return TrackedAllocate(nSize, lpszFileName, nLine, true);
}

// The language calls this form only when a constructor throws after the matching new.
void operator delete(void* p, const char* /*lpszFileName*/, int /*nLine*/) noexcept { ::operator delete(p); }

void operator delete[](void* p, const char* /*lpszFileName*/, int /*nLine*/) noexcept {
  ::operator delete[](p);
}
