/*
 * Trims and parses the text values of DICOM attributes, where spaces and NULs pad a value and
 * backslashes separate several. Both functions work on a pointer and a length, as the bytes need
 * no terminating NUL.
 */
#include <mpr/series/DicomValues.h>

#include <charconv>
#include <cmath>

namespace mpr::series {
namespace {

bool IsPadding(char c) { return c == ' ' || c == '\0'; }

}  // namespace

std::string TrimValue(const char* bytes, std::size_t length) {
  if (bytes == nullptr) {
    return std::string();
  }
  std::size_t begin = 0;
  std::size_t end = length;
  while (begin < end && IsPadding(bytes[begin])) {
    ++begin;
  }
  while (end > begin && IsPadding(bytes[end - 1])) {
    --end;
  }
  return std::string(bytes + begin, end - begin);
}

// Fills values field by field: "0.5\0.25" with wanted 2 gives both, with wanted 3 it fails at the
// end of the bytes. Fields beyond wanted are not looked at. After a failure the earlier entries of
// values are already overwritten.
bool ParseDecimals(const char* bytes, std::size_t length, double* values, std::size_t wanted) {
  if (bytes == nullptr) {
    return wanted == 0;
  }
  const char* p = bytes;
  const char* const bytesEnd = bytes + length;
  for (std::size_t i = 0; i < wanted; ++i) {
    const char* fieldEnd = p;
    while (fieldEnd != bytesEnd && *fieldEnd != '\\') {
      ++fieldEnd;
    }
    const char* first = p;
    const char* last = fieldEnd;
    while (first != last && IsPadding(*first)) {
      ++first;
    }
    while (last != first && IsPadding(last[-1])) {
      --last;
    }
    // from_chars takes no leading '+', which DS allows.
    if (first != last && *first == '+') {
      ++first;
      // from_chars takes a '-' itself, so "+-5" would otherwise pass as -5.
      if (first != last && (*first == '-' || *first == '+')) {
        return false;
      }
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, value);
    // from_chars also reads "inf" and "nan", which isfinite turns away.
    if (first == last || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
      return false;
    }
    values[i] = value;
    if (fieldEnd == bytesEnd) {
      return i + 1 == wanted;
    }
    p = fieldEnd + 1;
  }
  return true;
}

}  // namespace mpr::series
