#include "InputSeries.h"

#include <mpr/series/Text.h>

#include "Messages.h"

namespace mprtool {

using mpr::series::FormatText;

bool NeedsEvenSpacing(ESectionMode nMode) {
  // Named one by one, so that a mode added later samples at real positions
  // unless it is listed here.
  return nMode == MODE_LINEAR || nMode == MODE_BEZIER || nMode == MODE_TRILINEAR;
}

bool CheckSpacingForMode(const mpr::series::SeriesLayout& layout, ESectionMode nMode, std::string* pError) {
  if (layout.evenly_spaced || !NeedsEvenSpacing(nMode)) {
    return true;
  }
  *pError = FormatText(
      "%s; --mode %s needs evenly spaced slices, --mode reformat samples them at their own "
      "positions",
      layout.spacing_note.c_str(), ModeName(nMode));
  return false;
}

}  // namespace mprtool
