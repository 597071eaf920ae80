// The row fill of the 8-bit linear reslice: a straight ramp from one slice's
// bytes towards the next one's, a whole output row at a time.
#pragma once

#include <cstddef>

#include "Kernels.h"
#include "SampleTables.h"

namespace mpr {

// The scratch FillRampRows needs: doubles for nColumns columns.
constexpr std::size_t RampScratchDoubles(std::size_t nColumns) { return 2 * nColumns; }

// Writes bytes 0 .. nColumns - 1 of every output row r (pOut + r *
// nOutStride) from the row table, whose weights are whole row counts: with
// p and q the bytes of slices nSlice0 and nSlice1 at the column, a row with
// nSlice0 < 0 gets 0, one with dWeight1 == 0 gets p, and any other
// trunc(dWeight1 * ((q - p) / (dWeight0 + dWeight1)) + p), which lies
// between p and q. Each slice base is a row of at least nColumns bytes (in
// the reslices, a row of the section block). Expects the weights to be
// whole numbers, 0 <= dWeight1 < dWeight0 + dWeight1 < 2^31, and pScratch
// to hold RampScratchDoubles(nColumns). Every kernel gives the same bytes.
void FillRampRows(const tagSLICE_BASES& slices, std::size_t nColumns, const tagROW_TABLE& rows,
                  unsigned char* pOut, std::size_t nOutStride, double* pScratch,
                  eKERNEL nKernel = eKERNEL::Best);

}  // namespace mpr
