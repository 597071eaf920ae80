#include "Text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mprtool {

std::string FormatNumber(double dValue) { return FormatText("%.4g", dValue); }

std::string FormatText(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  va_list argsCopy;
  va_copy(argsCopy, args);
  const int nLength = std::vsnprintf(nullptr, 0, pszFormat, args);
  va_end(args);
  std::string strText;
  if (nLength > 0) {
    std::vector<char> vecBuffer(static_cast<std::size_t>(nLength) + 1);
    std::vsnprintf(vecBuffer.data(), vecBuffer.size(), pszFormat, argsCopy);
    strText.assign(vecBuffer.data(), static_cast<std::size_t>(nLength));
  }
  va_end(argsCopy);
  return strText;
}

}  // namespace mprtool
