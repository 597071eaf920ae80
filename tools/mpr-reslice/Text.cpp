/*
 * Builds printf-style text in two passes, one to measure and one to write; FormatNumber goes the
 * same way.
 */
#include "Text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mprtool {

std::string FormatNumber(double dValue) { return FormatText("%.4g", dValue); }

std::string FormatText(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  const int nLength = std::vsnprintf(nullptr, 0, pszFormat, args);
  va_end(args);
  if (nLength <= 0) {
    return std::string();
  }
  std::vector<char> vecBuffer(static_cast<std::size_t>(nLength) + 1);
  // The measuring pass used up args, so the list is started again for the writing one.
  va_start(args, pszFormat);
  std::vsnprintf(vecBuffer.data(), vecBuffer.size(), pszFormat, args);
  va_end(args);
  return std::string(vecBuffer.data(), static_cast<std::size_t>(nLength));
}

}  // namespace mprtool
