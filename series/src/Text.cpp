/*
 * Builds strings from printf-style formats in two passes, one to measure and one to write.
 */
#include <mpr/series/Text.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mpr::series {

std::string FormatNumber(double value) { return FormatText("%.4g", value); }

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length <= 0) {
    return std::string();
  }
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  // The measuring pass used up the arguments, so they are started again; the buffer's extra byte
  // takes the terminating zero.
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace mpr::series
