// Small text helpers for messages about a series.
#pragma once

#include <string>

namespace mpr::series {

// A number as a person writes it: at most four significant digits for
// magnitudes below ten thousand ("2.25", "0.625", "1e+30"), no trailing zeros.
std::string FormatNumber(double value);

#if defined(__MINGW32__)
// FormatText is built on MinGW's C99 printf (__USE_MINGW_ANSI_STDIO), which
// knows %zu and %lld as the system's own does not.
#define MPR_SERIES_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
#define MPR_SERIES_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define MPR_SERIES_PRINTF_FORMAT
#endif

// printf into a std::string.
std::string FormatText(const char* format, ...) MPR_SERIES_PRINTF_FORMAT;

}  // namespace mpr::series
