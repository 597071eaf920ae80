/*
 * Turns numbers, byte sizes, system errors and raw text into short strings for messages. The
 * number formatters go through FormatText, which measures the result before writing it, so no
 * fixed buffer cuts it short.
 */
#include <mpr/series/Text.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mpr::series {

std::string FormatNumber(double value) { return FormatText("%.4g", value); }

std::string FormatBytes(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024.0) {
    return FormatText("%.0f bytes", bytes);
  }
  // Stops at PiB, the last unit, however large the value. 5242880 bytes become 5120, then 5 with
  // unit 1: 5 MiB.
  int unit = 0;
  double value = bytes / 1024.0;
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  return FormatNumber(value) + " " + kUnits[unit];
}

std::string FormatCount(double count) {
  return count < 1e15 ? FormatText("%.0f", count) : FormatText("%.1e", count);
}

std::string ErrorText(int errorNumber) {
  std::string text = std::strerror(errorNumber);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are copied as they are and not taken
    // for control characters.
    const auto n = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (n < 0x20 || n == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof(escape), "\\x%02X", n);
      line += escape;
    } else {
      line += c;
    }
  }
  return line;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // Zero is an empty result, a negative length a formatting error; both give an empty string.
  if (length <= 0) {
    return std::string();
  }
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  // The measuring pass used up args, so the list is started afresh.
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace mpr::series
