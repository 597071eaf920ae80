// What the tool says: system errors in its own words, and every message on
// one line whatever the names in it hold.
#pragma once

#include <string>

namespace mprtool {

// The system's text for an errno value, starting in lower case so that it
// reads on inside a sentence ("no space left on device").
std::string ErrorText(int nErrno);

// A size as a person reads it: "900 bytes", "14.06 KiB", "1.5 GiB".
std::string FormatBytes(double dBytes);

// strText with line breaks, other control characters and DEL written as
// escapes (\n, \r, \t, \xHH), so that a file name holding them cannot
// break a message into several lines.
std::string OneLine(const std::string& strText);

}  // namespace mprtool
