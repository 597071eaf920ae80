// Small text helpers for the tool's messages.
#pragma once

#include <string>

namespace mprtool {

// A number as a person writes it: at most four significant digits for
// magnitudes below ten thousand ("2.25", "0.625", "1e+30"), no trailing zeros.
std::string FormatNumber(double dValue);

#if defined(__GNUC__)
#define MPRTOOL_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define MPRTOOL_PRINTF_FORMAT
#endif

// printf into a std::string.
std::string FormatText(const char* pszFormat, ...) MPRTOOL_PRINTF_FORMAT;

}  // namespace mprtool
