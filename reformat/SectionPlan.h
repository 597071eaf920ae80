// The checked options of a section and what follows from them before any
// path is looked at: steps, row positions and table, slab offsets.
#pragma once

#include <vector>

#include "StackGeometry.h"
#include "TableBuilders.h"
#include "mpr/reformat/Section.h"

namespace mpr::reformat::detail {

struct tagSECTION_PLAN {
  double dColumnStep = 0.0;
  double dSlabStep = 0.0;
  std::vector<double> rowPositions;
  std::vector<tagROW_SAMPLE> rows;
  std::vector<double> slabOffsets;  // filled by PlanSlab
};

// Checks options (argument names prefixed by pszPrefix, e.g. "options.")
// against the checked stack, and plans the rows. nLayers output layers
// count towards the output limit.
Status PlanSection(const tagSTACK& stack, const SectionOptions& options, const char* pszPrefix,
                   tagSECTION_PLAN* pPlan);

// The slab's offsets for nColumns columns a layer; refused when the column
// table would exceed the output limit.
Status PlanSlab(const SectionOptions& options, const char* pszPrefix, std::size_t nColumns,
                tagSECTION_PLAN* pPlan);

// The output limit, per row: how many pixels one row of every layer may have.
long long PixelsPerRow(const SectionOptions& options, const tagSECTION_PLAN& plan);

}  // namespace mpr::reformat::detail
