// The checked options of a section and what follows from them before any
// path is looked at: steps, row positions and table, slab offsets.
#pragma once

#include <cstddef>
#include <vector>

#include "StackGeometry.h"
#include "TableBuilders.h"
#include "WorkBudget.h"
#include "mpr/reformat/Section.h"

namespace mpr::reformat::detail {

struct SectionPlan {
  double columnStep = 0.0;
  double slabStep = 0.0;
  std::vector<double> rowPositions;
  std::vector<tagROW_SAMPLE> rows;
  std::vector<double> slabOffsets;  // filled by PlanSlab
  std::size_t nAcross = 1;          // slab samples across a column
  // Working bytes: of one column's entries in a column table (every sample
  // across), of one column of the result, and of one kernel's scratch.
  double tableColumnBytes = 0.0;
  double imageColumnBytes = 0.0;
  double scratchBytes = 0.0;
};

// Refuses a work limit below one byte; the limit for the call's budget.
Status CheckWorkLimit(const SectionOptions& options, const char* prefix);

// Checks options (argument names prefixed by prefix, e.g. "options.")
// against the checked stack, and plans the rows, taking them and the slab's
// offsets from *budget, and refusing a slab whose one column's table and
// scratch would not fit in it.
Status PlanSection(const Stack& stack, const SectionOptions& options, const char* prefix, WorkBudget* budget,
                   SectionPlan* plan);

// The slab's offsets for nColumns columns a layer; refused when the column
// table would exceed the output limit.
Status PlanSlab(const SectionOptions& options, const char* prefix, std::size_t nColumns, SectionPlan* plan);

// The output limit, per row: how many pixels one row of every layer may have.
long long PixelsPerRow(const SectionOptions& options, const SectionPlan& plan);

}  // namespace mpr::reformat::detail
