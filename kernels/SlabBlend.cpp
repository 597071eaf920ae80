#include "SlabBlend.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Prefetch.h"

// What makes it fast without changing a bit: the slice part L(s, e) of an
// entry depends on the slice and the entry only, so it is formed once per
// slice and reused by every row that reads that slice. The image is filled
// in tiles of columns, all rows of a tile before the next, so that the parts
// of the two slices a row needs stay in the first-level cache while each
// slice pixel is still read once; within a tile the loads come first and
// the arithmetic runs on whole vectors of entries. The layers of a slab lie
// one after another, so that a column's reduction across is an element-wise
// maximum, minimum or sum of whole rows of the tile.

namespace mpr {
namespace {

constexpr std::size_t kMaxTile = 64;

// Everything the tiles share.
struct tagSLAB_WALK {
  const tagSLICE_BASES& slices;
  const tagCOLUMN_TABLE& columns;
  const tagSLAB_LAYERS& layers;
  const tagROW_TABLE& rows;
  const int* pReadAhead;
  eSLAB_REDUCTION nReduction;
  double dFill;
  double* pScratch;
};

template <class PIXEL>
MPR_INLINE_KERNEL PIXEL ToPixel(double v) {
  if constexpr (std::is_floating_point_v<PIXEL>) {
    if (v > FLT_MAX) {
      return std::numeric_limits<float>::infinity();
    }
    if (v < -FLT_MAX) {
      return -std::numeric_limits<float>::infinity();
    }
    return static_cast<PIXEL>(v);
  } else {
    constexpr double kLow = static_cast<double>(std::numeric_limits<PIXEL>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<PIXEL>::max());
    // Clamped first (a NaN goes to the low end), then halves away from zero,
    // decided on the exact remainder: v - trunc(v) is exact here, where
    // adding 0.5 first would round 0.49999999999999994 up to 1.
    v = v > kLow ? v : kLow;
    v = v < kHigh ? v : kHigh;
    const std::int32_t n = static_cast<std::int32_t>(v);
    const double dRest = v - static_cast<double>(n);
    return static_cast<PIXEL>(n + static_cast<std::int32_t>(dRest >= 0.5) -
                              static_cast<std::int32_t>(dRest <= -0.5));
  }
}

template <class PIXEL>
MPR_INLINE_KERNEL double LoadSample(const char* p) {
  // memcpy: a caller's block need not be aligned for the pixel.
  PIXEL v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

// Asks the cache for the pixels of nTile entries of every layer from
// nFirst in the slice read after nSlice.
MPR_INLINE_KERNEL void ReadAhead(const tagSLAB_WALK& walk, int nSlice, std::size_t nFirst,
                                 std::size_t nTile) {
  const int nAhead = walk.pReadAhead != nullptr ? walk.pReadAhead[nSlice] : -1;
  if (nAhead < 0) {
    return;
  }
  // Each entry lies less than a row from the one before, so row y1 of every
  // entry and row y0 of the first are all the rows the reads need.
  const char* pAhead = walk.slices.ppBase[nAhead];
  const std::size_t nColumns = walk.columns.nColumns;
  const int nTaps = walk.columns.nTaps;
  const std::size_t nLast = nTaps == kBilinearTaps ? 2 : 0;
  for (std::size_t k = 0; k < walk.layers.nAcross; ++k) {
    const std::ptrdiff_t* pOffset =
        walk.columns.pOffset + static_cast<std::size_t>(nTaps) * (k * nColumns + nFirst);
    PrefetchForRead(pAhead + pOffset[0]);
    for (std::size_t j = 0; j < nTile; ++j) {
      PrefetchForRead(pAhead + pOffset[static_cast<std::size_t>(nTaps) * j + nLast]);
    }
  }
}

// L(nSlice, e) of nTile entries of every layer from nFirst, layer k at
// pLine + k * nTile. bPairs: every inside entry's x1 tap is the pixel after
// its x0 tap, so that the two pixels of a row are one load.
template <class PIXEL>
MPR_INLINE_KERNEL void FormTile(const tagSLAB_WALK& walk, int nSlice, std::size_t nFirst, std::size_t nTile,
                                bool bPairs, double* pLine) {
  ReadAhead(walk, nSlice, nFirst, nTile);
  const char* pSlice = walk.slices.ppBase[nSlice];
  const tagCOLUMN_TABLE& columns = walk.columns;
  const std::size_t nColumns = columns.nColumns;
  const double dFill = walk.dFill;
  for (std::size_t k = 0; k < walk.layers.nAcross; ++k) {
    const std::size_t e0 = k * nColumns + nFirst;
    const unsigned char* pInside = walk.layers.pInside + e0;
    double* pOut = pLine + k * nTile;
    if (columns.nTaps != kBilinearTaps) {
      const std::ptrdiff_t* pOffset = columns.pOffset + e0;
      for (std::size_t j = 0; j < nTile; ++j) {
        pOut[j] = pInside[j] ? LoadSample<PIXEL>(pSlice + pOffset[j]) : dFill;
      }
      continue;
    }
    const std::ptrdiff_t* pOffset = columns.pOffset + 4 * e0;
    double s[4][kMaxTile];
    if (bPairs) {
      PIXEL nPair[2][2];
      for (std::size_t j = 0; j < nTile; ++j) {
        if (!pInside[j]) {
          s[0][j] = s[1][j] = s[2][j] = s[3][j] = 0.0;
          continue;
        }
        std::memcpy(nPair[0], pSlice + pOffset[4 * j], sizeof nPair[0]);
        std::memcpy(nPair[1], pSlice + pOffset[4 * j + 2], sizeof nPair[1]);
        s[0][j] = static_cast<double>(nPair[0][0]);
        s[1][j] = static_cast<double>(nPair[0][1]);
        s[2][j] = static_cast<double>(nPair[1][0]);
        s[3][j] = static_cast<double>(nPair[1][1]);
      }
    } else {
      for (std::size_t j = 0; j < nTile; ++j) {
        if (!pInside[j]) {
          s[0][j] = s[1][j] = s[2][j] = s[3][j] = 0.0;
          continue;
        }
        s[0][j] = LoadSample<PIXEL>(pSlice + pOffset[4 * j]);
        s[1][j] = LoadSample<PIXEL>(pSlice + pOffset[4 * j + 1]);
        s[2][j] = LoadSample<PIXEL>(pSlice + pOffset[4 * j + 2]);
        s[3][j] = LoadSample<PIXEL>(pSlice + pOffset[4 * j + 3]);
      }
    }
    const double* pWx0 = columns.pWx0 + e0;
    const double* pWx1 = columns.pWx1 + e0;
    const double* pWy0 = columns.pWy0 + e0;
    const double* pWy1 = columns.pWy1 + e0;
    for (std::size_t j = 0; j < nTile; ++j) {
      const double v = s[0][j] * (pWx0[j] * pWy0[j]) + s[1][j] * (pWx1[j] * pWy0[j]) +
                       s[2][j] * (pWx0[j] * pWy1[j]) + s[3][j] * (pWx1[j] * pWy1[j]);
      pOut[j] = pInside[j] ? v : dFill;
    }
  }
}

#if defined(__GNUC__) || defined(__clang__)
// The row loops on whole vectors of doubles, as wide as the copy's
// registers (two lanes in the portable copy, the SSE2 every x86 build
// has). Written with the compiler's vector types because its loop
// vectorizer keeps a comparison of doubles as a branch (a comparison may
// raise an exception it must not move); the lanes compute what the scalar
// forms after them compute, with the same IEEE operations.
#define MPR_SLAB_LANES 1
template <eKERNEL KERNEL>
struct tagLANES {
  static constexpr std::size_t kCount = KERNEL == eKERNEL::Avx512 ? 8 : (KERNEL == eKERNEL::Avx2 ? 4 : 2);
  typedef double tagDOUBLES __attribute__((vector_size(kCount * sizeof(double))));
  typedef std::int32_t tagINTS __attribute__((vector_size(kCount * sizeof(std::int32_t))));
};

// By pointer: a wide vector passed by value would change the calling
// convention between the copies.
template <class VECTOR>
MPR_INLINE_KERNEL void LoadLanes(const double* p, VECTOR* pV) {
  std::memcpy(pV, p, sizeof *pV);
}
template <class VECTOR>
MPR_INLINE_KERNEL void StoreLanes(const VECTOR* pV, double* p) {
  std::memcpy(p, pV, sizeof *pV);
}
#else
#define MPR_SLAB_LANES 0
#endif

// The value of each entry of one layer on a row between two slices.
template <eKERNEL KERNEL>
MPR_INLINE_KERNEL void Between(const double* a, const double* b, double w1, std::size_t nTile, double* v) {
  std::size_t j = 0;
#if MPR_SLAB_LANES
  typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
  constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
  for (; j + kLanes <= nTile; j += kLanes) {
    tagDOUBLES x, y;
    LoadLanes(a + j, &x);
    LoadLanes(b + j, &y);
    const tagDOUBLES z = x == y ? x : x + w1 * (y - x);
    StoreLanes(&z, v + j);
  }
#endif
  for (; j < nTile; ++j) {
    // Equal parts pass through as they are, an infinite fill or pixel
    // included (where b - a would be NaN).
    v[j] = a[j] == b[j] ? a[j] : a[j] + w1 * (b[j] - a[j]);
  }
}

// Folds one more layer's values into the reduction so far.
template <eKERNEL KERNEL>
MPR_INLINE_KERNEL void Fold(eSLAB_REDUCTION nReduction, const double* v, std::size_t nTile, double* pAcc) {
  std::size_t j = 0;
#if MPR_SLAB_LANES
  typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
  constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
  for (; j + kLanes <= nTile; j += kLanes) {
    tagDOUBLES x, acc;
    LoadLanes(v + j, &x);
    LoadLanes(pAcc + j, &acc);
    if (nReduction == eSLAB_REDUCTION::Max) {
      acc = x > acc ? x : acc;
    } else if (nReduction == eSLAB_REDUCTION::Min) {
      acc = x < acc ? x : acc;
    } else {
      acc = acc + x;
    }
    StoreLanes(&acc, pAcc + j);
  }
#endif
  for (; j < nTile; ++j) {
    if (nReduction == eSLAB_REDUCTION::Max) {
      pAcc[j] = v[j] > pAcc[j] ? v[j] : pAcc[j];
    } else if (nReduction == eSLAB_REDUCTION::Min) {
      pAcc[j] = v[j] < pAcc[j] ? v[j] : pAcc[j];
    } else {
      pAcc[j] += v[j];
    }
  }
}

template <eKERNEL KERNEL, class PIXEL>
MPR_INLINE_KERNEL void StoreTile(const double* pValues, std::size_t nTile, PIXEL* pRow) {
  std::size_t j = 0;
#if MPR_SLAB_LANES
  if constexpr (!std::is_floating_point_v<PIXEL>) {
    // ToPixel's clamp and its rounding on the exact remainder, lane by lane.
    typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
    typedef typename tagLANES<KERNEL>::tagINTS tagINTS;
    constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
    constexpr double kLow = static_cast<double>(std::numeric_limits<PIXEL>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<PIXEL>::max());
    for (; j + kLanes <= nTile; j += kLanes) {
      tagDOUBLES v;
      LoadLanes(pValues + j, &v);
      v = v > kLow ? v : kLow;
      v = v < kHigh ? v : kHigh;
      const tagINTS n = __builtin_convertvector(v, tagINTS);
      const tagDOUBLES dRest = v - __builtin_convertvector(n, tagDOUBLES);
      // A true comparison is all ones, -1: n + 1 where the rest is >= 0.5,
      // n - 1 where it is <= -0.5.
      const tagINTS nRounded = n - __builtin_convertvector(dRest >= 0.5, tagINTS) +
                               __builtin_convertvector(dRest <= -0.5, tagINTS);
      for (std::size_t i = 0; i < kLanes; ++i) {
        pRow[j + i] = static_cast<PIXEL>(nRounded[i]);
      }
    }
  }
#endif
  for (; j < nTile; ++j) {
    pRow[j] = ToPixel<PIXEL>(pValues[j]);
  }
}

// One tile of one output row from the parts of its slices (pUpper for
// nSlice0, pLower for nSlice1 or null where dWeight1 == 0); pAcc and pValue
// hold kMaxTile doubles each.
template <eKERNEL KERNEL, class PIXEL>
MPR_INLINE_KERNEL void BlendTileRow(const tagSLAB_WALK& walk, const double* pUpper, const double* pLower,
                                    double w1, std::size_t nTile, double* pAcc, double* pValue, PIXEL* pRow) {
  const std::size_t nAcross = walk.layers.nAcross;
  // The first layer starts the reduction.
  const double* pFirst = pUpper;
  if (pLower != nullptr) {
    Between<KERNEL>(pUpper, pLower, w1, nTile, pAcc);
    pFirst = pAcc;
  }
  if (nAcross == 1) {
    StoreTile<KERNEL, PIXEL>(pFirst, nTile, pRow);
    return;
  }
  if (pFirst != pAcc) {
    std::memcpy(pAcc, pFirst, nTile * sizeof(double));
  }
  for (std::size_t k = 1; k < nAcross; ++k) {
    const double* pLayer = pUpper + k * nTile;
    if (pLower != nullptr) {
      Between<KERNEL>(pLayer, pLower + k * nTile, w1, nTile, pValue);
      pLayer = pValue;
    }
    Fold<KERNEL>(walk.nReduction, pLayer, nTile, pAcc);
  }
  if (walk.nReduction == eSLAB_REDUCTION::Mean) {
    const double dCount = static_cast<double>(nAcross);
    for (std::size_t j = 0; j < nTile; ++j) {
      pAcc[j] /= dCount;
    }
  }
  StoreTile<KERNEL, PIXEL>(pAcc, nTile, pRow);
}

// The slot holding nSlice's part of the tile, formed where neither does,
// keeping the slot of nKeep, the other slice the row reads. A function of
// its own, not a lambda, so that it is compiled for the copy's instruction
// set with the rest.
template <class PIXEL>
MPR_INLINE_KERNEL const double* SlicePart(const tagSLAB_WALK& walk, int nSlice, int nKeep, std::size_t nFirst,
                                          std::size_t nTile, bool bPairs, double* const* pSlot, int* nSlot) {
  int s = nSlot[0] == nSlice ? 0 : (nSlot[1] == nSlice ? 1 : -1);
  if (s < 0) {
    s = nSlot[0] == nKeep ? 1 : 0;
    FormTile<PIXEL>(walk, nSlice, nFirst, nTile, bPairs, pSlot[s]);
    nSlot[s] = nSlice;
  }
  return pSlot[s];
}

// All rows of every tile. Two slots hold the parts of the two slices read
// last, so that rows between the same two slices, and the next interval's
// shared slice, read nothing twice.
template <class PIXEL>
struct tagSLAB_BODY {
  template <eKERNEL KERNEL>
  MPR_INLINE_KERNEL static void Run(const tagSLAB_WALK& walk, PIXEL* pOut, std::size_t nOutStride) {
    const std::size_t nColumns = walk.columns.nColumns;
    const std::size_t nAcross = walk.layers.nAcross;
    const std::size_t nTileMax = SlabTileColumns(nColumns, nAcross);
    const PIXEL nFillPixel = ToPixel<PIXEL>(walk.dFill);
    for (std::size_t nFirst = 0; nFirst < nColumns; nFirst += nTileMax) {
      const std::size_t nTile = nColumns - nFirst < nTileMax ? nColumns - nFirst : nTileMax;
      double* pSlot[2] = {walk.pScratch, walk.pScratch + nAcross * nTile};
      double* pAcc = walk.pScratch + 2 * nAcross * nTile;
      double* pValue = pAcc + nTile;
      int nSlot[2] = {-1, -1};
      bool bPairs = walk.columns.nTaps == kBilinearTaps;
      for (std::size_t k = 0; k < nAcross && bPairs; ++k) {
        const std::size_t e0 = k * nColumns + nFirst;
        for (std::size_t j = 0; j < nTile; ++j) {
          const std::ptrdiff_t* pOffset = walk.columns.pOffset + 4 * (e0 + j);
          bPairs = bPairs && (!walk.layers.pInside[e0 + j] ||
                              (pOffset[1] == pOffset[0] + static_cast<std::ptrdiff_t>(sizeof(PIXEL)) &&
                               pOffset[3] == pOffset[2] + static_cast<std::ptrdiff_t>(sizeof(PIXEL))));
        }
      }
      for (std::size_t r = 0; r < walk.rows.nRows; ++r) {
        const tagROW_SAMPLE& row = walk.rows.pRow[r];
        PIXEL* pRow = pOut + r * nOutStride + nFirst;
        if (row.nSlice0 < 0) {
          for (std::size_t j = 0; j < nTile; ++j) {
            pRow[j] = nFillPixel;
          }
          continue;
        }
        const bool bTwo = row.dWeight1 != 0.0;
        const double* pUpper = SlicePart<PIXEL>(walk, row.nSlice0, bTwo ? row.nSlice1 : row.nSlice0, nFirst,
                                                nTile, bPairs, pSlot, nSlot);
        const double* pLower =
            bTwo ? SlicePart<PIXEL>(walk, row.nSlice1, row.nSlice0, nFirst, nTile, bPairs, pSlot, nSlot)
                 : nullptr;
        BlendTileRow<KERNEL, PIXEL>(walk, pUpper, pLower, row.dWeight1, nTile, pAcc, pValue, pRow);
      }
    }
  }
};

}  // namespace

template <class PIXEL>
PIXEL RoundToPixel(double v) {
  return ToPixel<PIXEL>(v);
}

template <class PIXEL>
void BlendSlab(const tagSLICE_BASES& slices, const tagCOLUMN_TABLE& columns, const tagSLAB_LAYERS& layers,
               const tagROW_TABLE& rows, const int* pReadAhead, eSLAB_REDUCTION nReduction, double dFill,
               PIXEL* pOut, std::size_t nOutStride, double* pScratch, eKERNEL nKernel) {
  if (layers.nAcross == 0 || pScratch == nullptr) {
    return;
  }
  const tagSLAB_WALK walk = {slices, columns, layers, rows, pReadAhead, nReduction, dFill, pScratch};
  RunKernel<tagSLAB_BODY<PIXEL>>(nKernel, walk, pOut, nOutStride);
}

template std::uint8_t RoundToPixel<std::uint8_t>(double);
template void BlendSlab<std::uint8_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                                      const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double, std::uint8_t*,
                                      std::size_t, double*, eKERNEL);
template std::int16_t RoundToPixel<std::int16_t>(double);
template void BlendSlab<std::int16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                                      const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double, std::int16_t*,
                                      std::size_t, double*, eKERNEL);
template std::uint16_t RoundToPixel<std::uint16_t>(double);
template void BlendSlab<std::uint16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                                       const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double,
                                       std::uint16_t*, std::size_t, double*, eKERNEL);
template float RoundToPixel<float>(double);
template void BlendSlab<float>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                               const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double, float*, std::size_t,
                               double*, eKERNEL);

}  // namespace mpr
