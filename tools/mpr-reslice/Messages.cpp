/*
 * Small text helpers for messages: the wording of system errors, sizes in binary units, and
 * escaping of control characters. None of them keeps state between calls.
 */
#include "Messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <mpr/series/Text.h>

namespace mprtool {

std::string ErrorText(int nErrno) {
  std::string strText = std::strerror(nErrno);
  if (!strText.empty()) {
    strText[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(strText[0])));
  }
  return strText;
}

std::string FormatBytes(double dBytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (dBytes < 1024.0) {
    return mpr::series::FormatText("%.0f bytes", dBytes);
  }
  int nUnit = 0;
  double dValue = dBytes / 1024.0;
  // 1610612736 bytes enter as 1572864 KiB and are divided twice more, giving 1.5 at index 2, GiB.
  // The bound of 4 keeps the index on PiB for larger sizes.
  while (dValue >= 1024.0 && nUnit < 4) {
    dValue /= 1024.0;
    ++nUnit;
  }
  return mpr::series::FormatNumber(dValue) + " " + kUnits[nUnit];
}

std::string OneLine(const std::string& strText) {
  std::string strLine;
  strLine.reserve(strText.size());
  for (const char c : strText) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
    const auto n = static_cast<unsigned char>(c);
    if (c == '\n') {
      strLine += "\\n";
    } else if (c == '\r') {
      strLine += "\\r";
    } else if (c == '\t') {
      strLine += "\\t";
    } else if (n < 0x20 || n == 0x7F) {
      char acEscape[5];
      std::snprintf(acEscape, sizeof(acEscape), "\\x%02X", n);
      strLine += acEscape;
    } else {
      strLine += c;
    }
  }
  return strLine;
}

}  // namespace mprtool
