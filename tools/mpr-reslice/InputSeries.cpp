#include "InputSeries.h"

#include <mpr/series/Text.h>

#include "Messages.h"

namespace mprtool {

using mpr::series::FormatText;

bool NeedsEvenSpacing(SectionMode mode) {
  // Named one by one, so that a mode added later samples at real positions
  // unless it is listed here.
  return mode == SectionMode::Linear || mode == SectionMode::Bezier || mode == SectionMode::Trilinear;
}

bool CheckSpacingForMode(const mpr::series::SeriesLayout& layout, SectionMode mode, std::string* error) {
  if (layout.evenlySpaced || !NeedsEvenSpacing(mode)) {
    return true;
  }
  *error = FormatText(
      "%s; --mode %s needs evenly spaced slices, --mode reformat samples them at their own "
      "positions",
      layout.spacingNote.c_str(), ModeName(mode));
  return false;
}

}  // namespace mprtool
