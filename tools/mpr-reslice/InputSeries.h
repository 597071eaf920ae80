// What the tool asks of a stack before a mode may reslice it.
#pragma once

#include <string>

#include <mpr/series/Series.h>

#include "Options.h"

namespace mprtool {

// Whether the mode steps through the slices at one spacing (the CMPR
// entries do), so that an unevenly spaced stack is wrong input for it.
bool NeedsEvenSpacing(SectionMode mode);

// An uneven stack in a mode that needs even spacing: false with the
// layout's note on the gap and the mode that takes the stack as it is.
bool CheckSpacingForMode(const mpr::series::SeriesLayout& layout, SectionMode mode, std::string* error);

}  // namespace mprtool
