// Columns along a path, for the entries that build on them.
#pragma once

#include <vector>

#include "mpr/reformat/Path.h"
#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

// SamplePath with a checked step (finite, > 0) and spacings: the columns
// into *pColumns, or a refusal naming pszStepName when there would be more
// than nMaxColumns of them.
Status SampleColumns(const Path& path, double dSpacingX, double dSpacingY, double dStep,
                     long long nMaxColumns, const char* pszStepName, std::vector<Column>* pColumns);

// Number of samples floor(dLength / dStep) + 1 when it is at most nMax, else
// -1. A quotient a hair below a whole number counts as that number, so that a
// length of exactly k steps, computed with rounding, still gives k + 1.
long long SamplesAlong(double dLength, double dStep, long long nMax);

}  // namespace mpr::reformat::detail
