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

struct tagSECTION_PLAN {
  double dColumnStep = 0.0;
  double dSlabStep = 0.0;
  std::vector<double> rowPositions;
  std::vector<tagROW_SAMPLE> rows;
  std::vector<double> slabOffsets;  // filled by PlanSlab
  std::size_t nAcross = 1;          // slab samples across a column
  // Working bytes: of one column's entries in a column table (every sample
  // across), of one column of the result, and of one kernel's scratch.
  double dTableColumnBytes = 0.0;
  double dImageColumnBytes = 0.0;
  double dScratchBytes = 0.0;
};

// Refuses a work limit below one byte; the limit for the call's budget.
Status CheckWorkLimit(const SectionOptions& options, const char* pszPrefix);

// Checks options (argument names prefixed by pszPrefix, e.g. "options.")
// against the checked stack, and plans the rows, taking them and the slab's
// offsets from *pBudget, and refusing a slab whose one column's table and
// scratch would not fit in it.
Status PlanSection(const tagSTACK& stack, const SectionOptions& options, const char* pszPrefix,
                   CWorkBudget* pBudget, tagSECTION_PLAN* pPlan);

// The slab's offsets for nColumns columns a layer; refused when the column
// table would exceed the output limit.
Status PlanSlab(const SectionOptions& options, const char* pszPrefix, std::size_t nColumns,
                tagSECTION_PLAN* pPlan);

// The output limit, per row: how many pixels one row of every layer may have.
long long PixelsPerRow(const SectionOptions& options, const tagSECTION_PLAN& plan);

}  // namespace mpr::reformat::detail
