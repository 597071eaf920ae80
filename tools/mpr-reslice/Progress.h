// The tool's progress lines are the series library's.
#pragma once

#include <mpr/series/ProgressLine.h>

namespace mprtool {

using CProgressLine = mpr::series::ProgressLine;

}  // namespace mprtool
