// The nearest-sample gather: one stored pixel per column from the slice of
// each row, no weights. It serves the section blocks of the 8-bit reslices
// and the matrix section reads of 8 and 16 bits.
#pragma once

#include <cstddef>

#include "SampleTables.h"

namespace mpr {

// Element c of output row r (pOut + r * nOutStride) becomes the ELEMENT
// stored at columns.pOffset[c] bytes from the base of row r's slice
// (rows.pRow[r].nSlice0), for the columns.nColumns columns; the other
// elements of the row are not touched. A row whose slice is negative, past
// the stack or null is left as it is. Expects columns.nTaps ==
// kNearestTaps, and every offset inside every slice the rows read.
template <class ELEMENT>
void GatherNearest(const tagSLICE_BASES& slices, const tagCOLUMN_TABLE& columns, const tagROW_TABLE& rows,
                   ELEMENT* pOut, std::size_t nOutStride);

}  // namespace mpr
