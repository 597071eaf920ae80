/*
 * Turns raw header bytes into trimmed text and finite doubles. Both functions stay within the
 * given length and need no terminator, and both take spaces and NULs, through IsPadding, off the
 * ends of a value.
 */
#include "DicomValues.h"

#include <charconv>
#include <cmath>

namespace mprtool {
namespace {

bool IsPadding(char c) { return c == ' ' || c == '\0'; }

}  // namespace

std::string TrimValue(const char* pBytes, std::size_t nLength) {
  if (pBytes == nullptr) {
    return std::string();
  }
  std::size_t nBegin = 0;
  std::size_t nEnd = nLength;
  // A value of padding alone runs nBegin up to nEnd, so the second loop does not start and the
  // result is empty.
  while (nBegin < nEnd && IsPadding(pBytes[nBegin])) {
    ++nBegin;
  }
  while (nEnd > nBegin && IsPadding(pBytes[nEnd - 1])) {
    --nEnd;
  }
  return std::string(pBytes + nBegin, nEnd - nBegin);
}

bool ParseDecimals(const char* pBytes, std::size_t nLength, double* pValues, std::size_t nWanted) {
  if (pBytes == nullptr) {
    return nWanted == 0;
  }
  const char* p = pBytes;
  const char* const pEnd = pBytes + nLength;
  for (std::size_t i = 0; i < nWanted; ++i) {
    const char* pFieldEnd = p;
    while (pFieldEnd != pEnd && *pFieldEnd != '\\') {
      ++pFieldEnd;
    }
    const char* pFirst = p;
    const char* pLast = pFieldEnd;
    while (pFirst != pLast && IsPadding(*pFirst)) {
      ++pFirst;
    }
    while (pLast != pFirst && IsPadding(pLast[-1])) {
      --pLast;
    }
    // from_chars takes no leading '+', which DS allows.
    if (pFirst != pLast && *pFirst == '+') {
      ++pFirst;
      if (pFirst != pLast && (*pFirst == '-' || *pFirst == '+')) {
        return false;
      }
    }
    double dValue = 0.0;
    const std::from_chars_result result = std::from_chars(pFirst, pLast, dValue);
    // Parsing must end exactly at pLast: "1.5x" stops at the x and fails, as does an empty field.
    if (pFirst == pLast || result.ec != std::errc() || result.ptr != pLast || !std::isfinite(dValue)) {
      return false;
    }
    pValues[i] = dValue;
    // "1\2" with nWanted 3 ends here at i = 1 and fails, two values already written.
    if (pFieldEnd == pEnd) {
      return i + 1 == nWanted;
    }
    p = pFieldEnd + 1;
  }
  return true;
}

}  // namespace mprtool
