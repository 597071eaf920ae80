// Building the status of a refused call, without allocating.
#pragma once

#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

// A status of code with printf-style text; the text is cut to the buffer.
Status Refuse(StatusCode code, const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

inline Status Invalid(const char* pszArgument, const char* pszWhy) {
  return Refuse(StatusCode::InvalidArgument, "%s: %s", pszArgument, pszWhy);
}

// True for a finite value > 0: the domain of every spacing, step and pitch.
inline bool IsPositiveFinite(double d) { return d > 0.0 && d <= 1.7976931348623157e308; }

}  // namespace mpr::reformat::detail
