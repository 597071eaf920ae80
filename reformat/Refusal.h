// Building the status of a refused call, without allocating.
#pragma once

#include <atomic>

#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

// A status of code with printf-style text "argument: why"; the text is cut
// to the buffer, and the argument (the text before the first ": ") is kept
// in its field too, except for OutOfMemory and Internal.
// mingw-w64's C++ runtime formats with its ANSI printf (%zu, %lld), which
// the gnu_printf check describes; MSVCRT's own would not.
Status Refuse(StatusCode code, const char* messageFormat, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

inline Status Invalid(const char* argument, const char* why) {
  return Refuse(StatusCode::InvalidArgument, "%s: %s", argument, why);
}

// True for a finite value > 0: the domain of every spacing, step and pitch.
inline bool IsPositiveFinite(double d) { return d > 0.0 && d <= 1.7976931348623157e308; }

// True once the caller's flag (nullable) is set.
inline bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

inline Status Cancelled(const char* prefix) {
  return Refuse(StatusCode::Cancelled, "%scancel: was set; nothing was written", prefix);
}

}  // namespace mpr::reformat::detail
