// Columns along a path, for the entries that build on them.
#pragma once

#include <vector>

#include "WorkBudget.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

// What the columns of a path cost a call's working memory: the path's
// copies, the stretches and each Column are counted here, dPerColumn bytes
// more for each column (its tables and pixels), all taken from *pBudget
// before they are allocated; a refusal names pszPrefix + pszName.
struct tagCOLUMN_COST {
  CWorkBudget* pBudget;
  double dPerColumn;
  const char* pszPrefix;
  const char* pszName;
};

// SamplePath with a checked step (finite, > 0) and spacings: the columns
// into *pColumns, or a refusal naming pszStepName when there would be more
// than nMaxColumns of them, or the cost's argument when they would not fit
// in its budget.
Status SampleColumns(const Path& path, double dSpacingX, double dSpacingY, double dStep,
                     long long nMaxColumns, const char* pszStepName, const tagCOLUMN_COST& cost,
                     std::vector<Column>* pColumns);

// Number of samples floor(dLength / dStep) + 1 when it is at most nMax, else
// -1. A quotient a hair below a whole number counts as that number, so that a
// length of exactly k steps, computed with rounding, still gives k + 1.
long long SamplesAlong(double dLength, double dStep, long long nMax);

}  // namespace mpr::reformat::detail
