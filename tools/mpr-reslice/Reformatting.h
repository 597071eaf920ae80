// The reformat mode: a section, a panoramic, a slab or cross-sections of
// the series through the reformat API (mpr::reformat), at the slices' real
// positions, written as PNG, DICOM or NIfTI.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

#include "Options.h"

namespace mprtool {

// The format of the run's output (ResolveOutputFormat, a folder name for
// cross-sections), the overview checked to be a PNG name; false with a
// one-line reason, before anything is read.
bool ResolveRunFormat(const tagOptions& options, EOutputFormat* pFormat, std::string* pError);

// What a reformat run made, for the run's line.
struct tagReformatOutcome {
  std::string strWhat;  // "section 452x298", "panoramic ...", "12 cross-sections of 41x298"
  std::vector<std::string> vecWarnings;
};

// Computes what the options ask of the series and writes it to
// options.strOutput in nFormat (and the overview), all or nothing. The
// path is checked to lie on the slice, and the size of the result against
// the output format's limits, before anything is computed. False with a
// one-line reason for a path off the slice, a result too large for the
// format or for kMaxSectionPixels, a refusal of the reformat API, or an
// output that cannot be written.
bool RunReformat(const mpr::series::Series& series, const tagOptions& options, EOutputFormat nFormat,
                 const mpr::series::Window& window, tagReformatOutcome* pOutcome, std::string* pError);

}  // namespace mprtool
