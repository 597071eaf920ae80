// The double-precision kernel of the reformat: bilinear (or nearest) in the
// slice, linear across the slices, a slab of samples across each column
// reduced to one, rounded and clamped to the pixel type.
#pragma once

#include <atomic>
#include <cstddef>

#include "Kernels.h"
#include "SampleTables.h"

namespace mpr {

// How the samples across a column combine.
enum class eSLAB_REDUCTION { Max, Min, Mean };

// The samples across the columns of a column table. The table holds
// nAcross layers of columns.nColumns entries: entry e = k * nColumns + c is
// sample k across output column c, each layer laid out as a column table
// (offsets, and weights for bilinear taps). pInside[e] == 0 marks a sample
// outside the slices: its offsets are never read and it takes the fill.
struct tagSLAB_LAYERS {
  std::size_t nAcross;
  const unsigned char* pInside;
};

// The columns the kernel forms at a time, and the scratch it needs.
constexpr std::size_t SlabTileColumns(std::size_t nColumns, std::size_t nAcross) {
  constexpr std::size_t kTileColumns = 64;
  constexpr std::size_t kTileSamples = 512;
  const std::size_t nFit = nAcross == 0 || kTileSamples / nAcross < 1 ? 1 : kTileSamples / nAcross;
  const std::size_t nTile = nFit < kTileColumns ? nFit : kTileColumns;
  return nColumns < nTile ? nColumns : nTile;
}
constexpr std::size_t SlabScratchDoubles(std::size_t nColumns, std::size_t nAcross) {
  // The parts of two slices, the reduction and the four weight products of
  // every entry of the tile.
  return (6 * nAcross + 1) * SlabTileColumns(nColumns, nAcross);
}

// Output row r, column c (pOut[r * nOutStride + c]) becomes, for PIXEL
// std::uint8_t, std::int16_t, std::uint16_t or float, with samples of the
// same type in the slices:
//   L(s, e) = S_0 * (wx0 wy0) + S_1 * (wx1 wy0) + S_2 * (wx0 wy1) + S_3 * (wx1 wy1)
//             (S_j the pixel at tap j of entry e in slice s; S_0 alone for
//             nearest taps; dFill where entry e is outside)
//   v(e)    = L(s0, e) where dWeight1 == 0, else L(s0, e) where the two are
//             equal, else L(s0, e) + dWeight1 * (L(s1, e) - L(s0, e))
// in double, in that order, for the row's slices s0, s1; the column's
// nAcross values v combine by nReduction in k order (Max keeps v(k) where
// v(k) > the value so far, Min where v(k) < it, Mean sums and divides by
// nAcross where nAcross > 1), and the result is RoundToPixel'd. A row with
// nSlice0 < 0 gets RoundToPixel(dFill). Expects the slices the rows name in
// the stack and not null, every offset of an inside entry inside its slice,
// pReadAhead (nullable) from PlanReadAhead, and pScratch to hold
// SlabScratchDoubles(columns.nColumns, nAcross) (without it, or with
// nAcross == 0, nothing is written). Every kernel gives the same
// bits. Where pCancel (nullable) is set, the kernel stops before its next
// tile of columns, leaving the rest of pOut unwritten.
template <class PIXEL>
void BlendSlab(const tagSLICE_BASES& slices, const tagCOLUMN_TABLE& columns, const tagSLAB_LAYERS& layers,
               const tagROW_TABLE& rows, const int* pReadAhead, eSLAB_REDUCTION nReduction, double dFill,
               PIXEL* pOut, std::size_t nOutStride, double* pScratch, eKERNEL nKernel = eKERNEL::Best,
               const std::atomic<bool>* pCancel = nullptr);

// v rounded half away from zero and clamped to the PIXEL's range (a NaN
// goes to the low end); for float, converted, beyond its range to infinity.
template <class PIXEL>
PIXEL RoundToPixel(double v);

}  // namespace mpr
