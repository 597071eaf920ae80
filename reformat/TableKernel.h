// The reformat's tables through the kernel layer's slab blend
// (kernels/SlabBlend.h), in the stack's pixel type.
#pragma once

#include <atomic>
#include <vector>

#include "TableBuilders.h"
#include "mpr/reformat/Section.h"

namespace mpr::reformat::detail {

// The read-ahead table of the rows over slices slices (PlanReadAhead),
// shared by every request over the same rows.
std::vector<int> PlanRowReadAhead(const std::vector<tagROW_SAMPLE>& rows, std::size_t slices);

// Fills rows.size() rows of columns.nColumns pixels of the view's type at
// out (packed) by BlendSlab; scratch is resized to what it needs, so that
// a caller drawing many sections reuses it. Stops between tiles once
// *cancel (nullable) is set.
void RunTablesFor(PixelType type, const std::vector<const char*>& bases, const ColumnStorage& columns,
                  const std::vector<tagROW_SAMPLE>& rows, const std::vector<int>& readAhead,
                  SlabMode slabMode, double fill, void* out, std::vector<double>* scratch,
                  const std::atomic<bool>* cancel);

}  // namespace mpr::reformat::detail
