// The sample tables every kernel is driven by. A reslice is split in two:
// a table builder, which knows the geometry (a straight line of integer
// pixels, a float walk, a curve, a slab, an uneven stack) and the caller's
// storage, and a kernel, which knows neither and only reads samples where
// the tables say, weighs them and stores the result.
//
// - The slices: one base pointer per slice. A slice's pixel (x, y) lies at
//   base + y * row stride + x * column stride bytes; the strides are the
//   builder's business and appear in the tables only as byte offsets, so a
//   block with padded rows, a slice of a bigger block or interleaved samples
//   need no copy.
// - The column table: per output column, the byte offsets of the pixels it
//   reads from each slice (one for nearest sampling, four for bilinear) and
//   the in-plane weights of the four.
// - The row table: per output row, the slices it reads (one or two) and
//   their weights.
//
// Columns are the same in every slice and rows the same in every column, so
// a kernel can form the per-column, per-slice part once and reuse it for
// every row that reads that slice. Every table is read only; none owns what
// it points to.
#pragma once

#include <cstddef>

namespace mpr {

// The slices of a stack. A null base is a missing slice: the kernels that
// allow one say what its rows get.
struct tagSLICE_BASES {
  const char* const* ppBase;
  std::size_t nCount;
};

// The number of pixels a column reads from each slice.
enum eCOLUMN_TAPS { kNearestTaps = 1, kBilinearTaps = 4 };

// Per output column c, for nTaps == kNearestTaps: the pixel at
// pOffset[c] bytes from the slice's base. For nTaps == kBilinearTaps: the
// four pixels at pOffset[4c + k] bytes, in the order (y0, x0), (y0, x1),
// (y1, x0), (y1, x1), weighted by pWx0[c] or pWx1[c] along x (x0 or x1)
// and pWy0[c] or pWy1[c] along y. A bilinear kernel forms each term as
// sample * wx * wy, left to right; where a neighbour falls outside the slice
// the builder repeats the edge pixel, so that no read leaves it. The weight
// arrays are unused (and may be null) for nearest sampling.
struct tagCOLUMN_TABLE {
  std::size_t nColumns;
  int nTaps;
  const std::ptrdiff_t* pOffset;
  const double* pWx0;
  const double* pWx1;
  const double* pWy0;
  const double* pWy1;
};

// Which slices one output row reads and how it weighs them. nSlice0 < 0:
// the row reads no slice and gets the kernel's fill value. Where one slice
// serves, nSlice1 == nSlice0. The weights are each kernel's to read: the
// blends take dWeight0 * (sample of nSlice0) + dWeight1 * (sample of
// nSlice1); the ramp of the 8-bit linear reslice takes them as whole row
// counts, the row lying dWeight1 rows after nSlice0's row on a ramp of
// dWeight0 + dWeight1 rows to nSlice1's.
struct tagROW_SAMPLE {
  int nSlice0;
  int nSlice1;
  double dWeight0;
  double dWeight1;
};

struct tagROW_TABLE {
  std::size_t nRows;
  const tagROW_SAMPLE* pRow;
};

// Fills pReadAhead[k] (nSlices entries) with the slice to ask the cache for
// while slice k is read: the one nAhead slices later in the order in which
// the rows first read them, or -1. Kernels that take the table use it as a
// hint only; it changes no result.
void PlanReadAhead(const tagROW_TABLE& rows, int nSlices, int nAhead, int* pReadAhead);

}  // namespace mpr
