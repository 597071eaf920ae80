// A hint to the cache, for kernels whose reads jump between slices.
#pragma once

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <xmmintrin.h>
#endif

namespace mpr {

// Asks the cache for the line holding p ahead of its use. Only a hint: it
// changes no result, and compilers without one compile it to nothing.
inline void PrefetchForRead(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, 0, 3);
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  static_cast<void>(p);
#endif
}

}  // namespace mpr
