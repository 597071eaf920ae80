// Columns along a path, for the entries that build on them.
#pragma once

#include <vector>

#include "WorkBudget.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

// What the columns of a path cost a call's working memory: the path's
// copies, the stretches and each Column are counted here, perColumn bytes
// more for each column (its tables and pixels), all taken from *budget
// before they are allocated; a refusal names prefix + name.
struct ColumnCost {
  WorkBudget* budget;
  double perColumn;
  const char* prefix;
  const char* name;
};

// SamplePath with a checked step (finite, > 0) and spacings: the columns
// into *columnsOut, or a refusal naming stepName when there would be more
// than maxColumns of them, or the cost's argument when they would not fit
// in its budget.
Status SampleColumns(const Path& path, double spacingX, double spacingY, double step, long long maxColumns,
                     const char* stepName, const ColumnCost& cost, std::vector<Column>* columnsOut);

// Number of samples floor(length / step) + 1 when it is at most sampleLimit, else
// -1. A quotient a hair below a whole number counts as that number, so that a
// length of exactly k steps, computed with rounding, still gives k + 1.
long long SamplesAlong(double length, double step, long long sampleLimit);

}  // namespace mpr::reformat::detail
