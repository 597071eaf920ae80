// Small text helpers for messages about a series.
#pragma once

#include <string>

namespace mpr::series {

// A number as a person writes it: at most four significant digits for
// magnitudes below ten thousand ("2.25", "0.625", "1e+30"), no trailing zeros.
std::string FormatNumber(double value);

// A count as a person reads it, whatever its size: whole up to 10^15, in
// exponent form beyond ("1.0e+300"), never wrapped into a type too small
// for it.
std::string FormatCount(double count);

// A size as a person reads it: "900 bytes", "14.06 KiB", "1.5 GiB".
std::string FormatBytes(double bytes);

// The system's text for an errno value, starting in lower case so that it
// reads on inside a sentence ("no space left on device").
std::string ErrorText(int errorNumber);

// text with line breaks, other control characters and DEL written as
// escapes (\n, \r, \t, \xHH), so that a file name holding them cannot
// break a message into several lines.
std::string OneLine(const std::string& text);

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
