// What the tool says: system errors in its own words, and every message on
// one line whatever the names in it hold. The series library's, where the
// reading's messages are made.
#pragma once

#include <mpr/series/Text.h>

namespace mprtool {

using mpr::series::ErrorText;
using mpr::series::FormatBytes;
using mpr::series::OneLine;

}  // namespace mprtool
