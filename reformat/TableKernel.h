// The table-driven kernel of the reformat: reads the slices where the
// tables say, weighs, reduces the slab and stores in the stack's type.
#pragma once

#include <vector>

#include "SampleTables.h"
#include "mpr/reformat/Section.h"

namespace mpr::reformat::detail {

// Fills rows.size() rows of columns.nColumns pixels of T at pOut (packed).
// Sample e of row r is
//   v = L(s0, e) + w1 * (L(s1, e) - L(s0, e))      (only L(s0, e) where w1 == 0)
//   L(s, e) = S0 * (wx0 wy0) + S1 * (wx1 wy0) + S2 * (wx0 wy1) + S3 * (wx1 wy1)
// in double, in that order (S_j the pixel at the sample's tap j in slice s),
// with L = dFill for a sample outside, which the form above passes through
// exactly. A column's nAcross samples combine by slabMode (mean: their sum in
// order, divided by nAcross), and the result is rounded half away from zero
// and clamped to T (float: converted only). Each slice's L is formed once,
// for every row that reads it: the kernel keeps the lines of the two slices
// last read, and asks the cache for the pixels of the slices to come.
// Working memory: three lines and the weight products.
template <class T>
void RunTables(const std::vector<const unsigned char*>& bases, const tagCOLUMN_TABLE& columns,
               const std::vector<tagROW_SAMPLE>& rows, SlabMode slabMode, double dFill, T* pOut);

// The kernel for the view's pixel type; pOut holds that type.
void RunTablesFor(PixelType type, const std::vector<const unsigned char*>& bases,
                  const tagCOLUMN_TABLE& columns, const std::vector<tagROW_SAMPLE>& rows, SlabMode slabMode,
                  double dFill, void* pOut);

// v rounded half away from zero and clamped to T; for float, converted with
// values beyond its range going to infinity.
template <class T>
T ToPixel(double v);

}  // namespace mpr::reformat::detail
