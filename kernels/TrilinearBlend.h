// The trilinear blend of the 16-bit reslice: every output pixel from the
// four pixels around its column in each of the two slices of its row.
#pragma once

#include <cstddef>

#include "Kernels.h"
#include "SampleTables.h"

namespace mpr {

// Output row r, column c (pOut[r * nOutStride + c]) becomes the low 16 bits
// of v truncated toward zero, where, with S_k the SAMPLE (std::uint16_t or
// std::int16_t) at the column's tap k of a slice, wx/wy its weights for
// that tap, and (s0, w0), (s1, w1) the row's slices and weights,
//   v = S_0(s0) wx wy w0 + ... + S_3(s0) wx wy w0 + S_0(s1) wx wy w1 + ...
//       + S_3(s1) wx wy w1 + 0.5,
// each term formed in double left to right, the terms summed in that order.
// Expects a bilinear column table, rows that read two slices of the stack
// (none null), weights below 2 in magnitude, every offset inside every
// slice. pReadAhead (nullable) is PlanReadAhead's table for the rows. Every
// kernel gives the same bits.
template <class SAMPLE>
void BlendTrilinear16(const tagSLICE_BASES& slices, const tagCOLUMN_TABLE& columns, const tagROW_TABLE& rows,
                      const int* pReadAhead, unsigned short* pOut, std::size_t nOutStride,
                      eKERNEL nKernel = eKERNEL::Best);

}  // namespace mpr
