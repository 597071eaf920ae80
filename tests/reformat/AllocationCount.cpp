// A translation unit of its own, so that the compiler never sees a block's
// header through an inlined operator delete.
#include "AllocationCount.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_nLive{0};
std::atomic<long long> g_nPeak{0};

// In front of each block: its size, for the unsized delete.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

namespace allocation_count {

long long StartPeak() {
  const long long nLive = g_nLive.load();
  g_nPeak = nLive;
  return nLive;
}

long long Peak() { return g_nPeak.load(); }

}  // namespace allocation_count

void* operator new(std::size_t n) {
  void* p = std::malloc(n + kHeader);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(p) = n;
  const long long nLive = g_nLive += static_cast<long long>(n);
  long long nPeak = g_nPeak.load();
  while (nLive > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nLive)) {
  }
  return static_cast<char*>(p) + kHeader;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) {
    return;
  }
  void* pBlock = static_cast<char*>(p) - kHeader;
  g_nLive -= static_cast<long long>(*static_cast<std::size_t*>(pBlock));
  std::free(pBlock);
}

void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
