#include "SlabBlend.h"

#include <algorithm>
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
  const std::atomic<bool>* pCancel;
};

constexpr std::ptrdiff_t kCacheLineShift = 6;
constexpr std::ptrdiff_t kCacheLine = std::ptrdiff_t{1} << kCacheLineShift;
// A tile of at most this many entries keeps a list of the lines it reads.
constexpr std::size_t kMaxListedEntries = 512;
constexpr std::size_t kMaxListedLines = 4 * kMaxListedEntries;
// A tile whose reads lie within this many lines of its lowest finds its list
// on a map of those lines instead of by sorting: a path reads few rows a tile.
constexpr std::size_t kMappedLines = 4096;

// The lines marked read, and the first and last byte read in each.
struct tagLINE_MAP {
  std::uint64_t nMarked[kMappedLines / 64];
  unsigned char nFirstByte[kMappedLines];
  unsigned char nLastByte[kMappedLines];
};

// What the rows of one tile share, found once for every slice it reads.
struct tagSLAB_TILE {
  std::size_t nFirst;  // the tile's first column
  std::size_t nTile;   // its columns
  bool bPairs;         // every inside entry's x1 tap is the pixel after its x0 tap
  bool bAllInside;     // no entry of any layer is outside
  // The products wx0 wy0, wx1 wy0, wx0 wy1, wx1 wy1 of entry j of layer k
  // at pWeights[(m * nAcross + k) * nTile + j], m the product's index.
  const double* pWeights;
  // The bytes the tile reads from a slice, in nLines stretches each within
  // one line of a slice whose base starts a line: from pLineFirst[i] bytes
  // past the base to pLineSpan[i] bytes further, sorted; nLines < 0 where
  // the list is not kept.
  const std::ptrdiff_t* pLineFirst;
  const unsigned char* pLineSpan;
  std::ptrdiff_t nLines;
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
    // decided on the exact remainder: r = v - trunc(v) is exact here, where
    // adding 0.5 first would round 0.49999999999999994 up to 1. So is r + r,
    // which lies in (-2, 2) and truncates to 1 exactly where r >= 0.5 and to
    // -1 exactly where r <= -0.5.
    v = v > kLow ? v : kLow;
    v = v < kHigh ? v : kHigh;
    const std::int32_t n = static_cast<std::int32_t>(v);
    const double dRest = v - static_cast<double>(n);
    return static_cast<PIXEL>(n + static_cast<std::int32_t>(dRest + dRest));
  }
}

template <class PIXEL>
MPR_INLINE_KERNEL double LoadSample(const char* p) {
  // memcpy: a caller's block need not be aligned for the pixel.
  PIXEL v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

// Asks the cache for the pixels of the tile in the slice read after nSlice.
MPR_INLINE_KERNEL void ReadAhead(const tagSLAB_WALK& walk, const tagSLAB_TILE& tile, int nSlice) {
  const int nAhead = walk.pReadAhead != nullptr ? walk.pReadAhead[nSlice] : -1;
  if (nAhead < 0) {
    return;
  }
  const char* pAhead = walk.slices.ppBase[nAhead];
  if (tile.nLines >= 0) {
    // Each line once, however many entries and layers read it: a stretch
    // lies in one line, or in two where the base does not start a line.
    const std::ptrdiff_t nBase =
        static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(pAhead) % kCacheLine);
    for (std::ptrdiff_t i = 0; i < tile.nLines; ++i) {
      const std::ptrdiff_t nFirstByte = tile.pLineFirst[i];
      const std::ptrdiff_t nLastByte = nFirstByte + tile.pLineSpan[i];
      PrefetchForRead(pAhead + nFirstByte);
      if ((nBase + nFirstByte) >> kCacheLineShift != (nBase + nLastByte) >> kCacheLineShift) {
        PrefetchForRead(pAhead + nLastByte);
      }
    }
    return;
  }
  // Without the list: row y1 of every entry and row y0 of the first, the
  // rows a path that moves less than a row a column reads.
  const std::size_t nColumns = walk.columns.nColumns;
  const int nTaps = walk.columns.nTaps;
  const std::size_t nLast = nTaps == kBilinearTaps ? 2 : 0;
  for (std::size_t k = 0; k < walk.layers.nAcross; ++k) {
    const std::ptrdiff_t* pOffset =
        walk.columns.pOffset + static_cast<std::size_t>(nTaps) * (k * nColumns + tile.nFirst);
    PrefetchForRead(pAhead + pOffset[0]);
    for (std::size_t j = 0; j < tile.nTile; ++j) {
      PrefetchForRead(pAhead + pOffset[static_cast<std::size_t>(nTaps) * j + nLast]);
    }
  }
}

// v(j) = S_0 w00 + S_1 w10 + S_2 w01 + S_3 w11 of nTile entries from the
// four taps' pixels, j in order.
template <class PIXEL>
MPR_INLINE_KERNEL void Bilinear(const PIXEL* pTap0, const PIXEL* pTap1, const PIXEL* pTap2,
                                const PIXEL* pTap3, std::size_t nStep, const double* pW00, const double* pW10,
                                const double* pW01, const double* pW11, std::size_t nTile, double* pOut) {
  for (std::size_t j = 0; j < nTile; ++j) {
    pOut[j] =
        static_cast<double>(pTap0[nStep * j]) * pW00[j] + static_cast<double>(pTap1[nStep * j]) * pW10[j] +
        static_cast<double>(pTap2[nStep * j]) * pW01[j] + static_cast<double>(pTap3[nStep * j]) * pW11[j];
  }
}

// L(nSlice, e) of the tile's entries of every layer, layer k at
// pLine + k * nTile.
template <class PIXEL>
MPR_INLINE_KERNEL void FormTile(const tagSLAB_WALK& walk, const tagSLAB_TILE& tile, int nSlice,
                                double* pLine) {
  ReadAhead(walk, tile, nSlice);
  const char* pSlice = walk.slices.ppBase[nSlice];
  const tagCOLUMN_TABLE& columns = walk.columns;
  const std::size_t nColumns = columns.nColumns;
  const std::size_t nAcross = walk.layers.nAcross;
  const std::size_t nTile = tile.nTile;
  const double dFill = walk.dFill;
  for (std::size_t k = 0; k < nAcross; ++k) {
    const std::size_t e0 = k * nColumns + tile.nFirst;
    const unsigned char* pInside = walk.layers.pInside + e0;
    double* pOut = pLine + k * nTile;
    if (columns.nTaps != kBilinearTaps) {
      const std::ptrdiff_t* pOffset = columns.pOffset + e0;
      if (tile.bAllInside) {
        for (std::size_t j = 0; j < nTile; ++j) {
          pOut[j] = LoadSample<PIXEL>(pSlice + pOffset[j]);
        }
        continue;
      }
      for (std::size_t j = 0; j < nTile; ++j) {
        pOut[j] = pInside[j] ? LoadSample<PIXEL>(pSlice + pOffset[j]) : dFill;
      }
      continue;
    }
    const std::ptrdiff_t* pOffset = columns.pOffset + 4 * e0;
    const double* pW00 = tile.pWeights + k * nTile;
    const double* pW10 = pW00 + nAcross * nTile;
    const double* pW01 = pW10 + nAcross * nTile;
    const double* pW11 = pW01 + nAcross * nTile;
    // The loads first, into pixels of their own type, then the arithmetic on
    // whole vectors of entries. Where the two pixels of a row are
    // neighbours, they are one load.
    if (tile.bAllInside && tile.bPairs) {
      PIXEL nRow0[2 * kMaxTile];
      PIXEL nRow1[2 * kMaxTile];
      for (std::size_t j = 0; j < nTile; ++j) {
        std::memcpy(&nRow0[2 * j], pSlice + pOffset[4 * j], 2 * sizeof(PIXEL));
        std::memcpy(&nRow1[2 * j], pSlice + pOffset[4 * j + 2], 2 * sizeof(PIXEL));
      }
      Bilinear<PIXEL>(nRow0, nRow0 + 1, nRow1, nRow1 + 1, 2, pW00, pW10, pW01, pW11, nTile, pOut);
      continue;
    }
    // Outside entries read nothing: their values become the fill below.
    PIXEL nTap[4][kMaxTile];
    for (std::size_t j = 0; j < nTile; ++j) {
      if (!pInside[j]) {
        nTap[0][j] = nTap[1][j] = nTap[2][j] = nTap[3][j] = PIXEL(0);
        continue;
      }
      for (std::size_t m = 0; m < 4; ++m) {
        std::memcpy(&nTap[m][j], pSlice + pOffset[4 * j + m], sizeof(PIXEL));
      }
    }
    Bilinear<PIXEL>(nTap[0], nTap[1], nTap[2], nTap[3], 1, pW00, pW10, pW01, pW11, nTile, pOut);
    if (!tile.bAllInside) {
      for (std::size_t j = 0; j < nTile; ++j) {
        pOut[j] = pInside[j] ? pOut[j] : dFill;
      }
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

// *pA becomes the value of an entry (or lanes of entries) of one layer on a
// row between two slices whose parts are *pA and b: equal parts pass through
// as they are, an infinite fill or pixel included (where b - a would be
// NaN). Vectors by pointer and reference: by value they would change the
// calling convention between the copies.
template <class VALUES>
MPR_INLINE_KERNEL void Between(VALUES* pA, const VALUES& b, double w1) {
  *pA = *pA == b ? *pA : *pA + w1 * (b - *pA);
}

// One more layer's value x folded into the reduction so far.
template <eSLAB_REDUCTION REDUCTION, class VALUES>
MPR_INLINE_KERNEL void Fold(VALUES* pAcc, const VALUES& x) {
  if constexpr (REDUCTION == eSLAB_REDUCTION::Max) {
    *pAcc = x > *pAcc ? x : *pAcc;
  } else if constexpr (REDUCTION == eSLAB_REDUCTION::Min) {
    *pAcc = x < *pAcc ? x : *pAcc;
  } else {
    *pAcc = *pAcc + x;
  }
}

// The reduction across the layers of nTile entries of one row, from the
// parts of its slices (pUpper, and pLower where TWO), into pAcc; every
// entry's layers in k order, held in registers from the first to the last.
template <eKERNEL KERNEL, eSLAB_REDUCTION REDUCTION, bool TWO>
MPR_INLINE_KERNEL void ReduceRow(const double* pUpper, const double* pLower, double w1, std::size_t nTile,
                                 std::size_t nAcross, double* pAcc) {
  const double dCount = static_cast<double>(nAcross);
  const bool bDivide = REDUCTION == eSLAB_REDUCTION::Mean && nAcross > 1;
  std::size_t j = 0;
#if MPR_SLAB_LANES
  typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
  constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
  for (; j + kLanes <= nTile; j += kLanes) {
    tagDOUBLES acc;
    LoadLanes(pUpper + j, &acc);
    if constexpr (TWO) {
      tagDOUBLES y;
      LoadLanes(pLower + j, &y);
      Between(&acc, y, w1);
    }
    for (std::size_t k = 1; k < nAcross; ++k) {
      tagDOUBLES x;
      LoadLanes(pUpper + k * nTile + j, &x);
      if constexpr (TWO) {
        tagDOUBLES y;
        LoadLanes(pLower + k * nTile + j, &y);
        Between(&x, y, w1);
      }
      Fold<REDUCTION>(&acc, x);
    }
    if (bDivide) {
      acc = acc / dCount;
    }
    StoreLanes(&acc, pAcc + j);
  }
#endif
  for (; j < nTile; ++j) {
    double acc = pUpper[j];
    if constexpr (TWO) {
      Between(&acc, pLower[j], w1);
    }
    for (std::size_t k = 1; k < nAcross; ++k) {
      double x = pUpper[k * nTile + j];
      if constexpr (TWO) {
        Between(&x, pLower[k * nTile + j], w1);
      }
      Fold<REDUCTION>(&acc, x);
    }
    pAcc[j] = bDivide ? acc / dCount : acc;
  }
}

#if MPR_SLAB_LANES
// ToPixel's clamp and its rounding on the exact remainder, lane by lane, of
// *pV into whole-number pixels at pRow.
template <eKERNEL KERNEL, class PIXEL>
MPR_INLINE_KERNEL void StoreRoundedLanes(const typename tagLANES<KERNEL>::tagDOUBLES* pV, PIXEL* pRow) {
  typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
  typedef typename tagLANES<KERNEL>::tagINTS tagINTS;
  constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
  constexpr double kLow = static_cast<double>(std::numeric_limits<PIXEL>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<PIXEL>::max());
  tagDOUBLES v = *pV;
  v = v > kLow ? v : kLow;
  v = v < kHigh ? v : kHigh;
  const tagINTS n = __builtin_convertvector(v, tagINTS);
  const tagDOUBLES dRest = v - __builtin_convertvector(n, tagDOUBLES);
  const tagINTS nRounded = n + __builtin_convertvector(dRest + dRest, tagINTS);
  // In range after the clamp, so that the narrowing keeps the value.
  typedef PIXEL tagPIXELS __attribute__((vector_size(kLanes * sizeof(PIXEL))));
  const tagPIXELS nPixels = __builtin_convertvector(nRounded, tagPIXELS);
  std::memcpy(pRow, &nPixels, sizeof nPixels);
}
#endif

template <eKERNEL KERNEL, class PIXEL>
MPR_INLINE_KERNEL void StoreTile(const double* pValues, std::size_t nTile, PIXEL* pRow) {
  std::size_t j = 0;
#if MPR_SLAB_LANES
  if constexpr (!std::is_floating_point_v<PIXEL>) {
    typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
    constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
    for (; j + kLanes <= nTile; j += kLanes) {
      tagDOUBLES v;
      LoadLanes(pValues + j, &v);
      StoreRoundedLanes<KERNEL, PIXEL>(&v, pRow + j);
    }
  }
#endif
  for (; j < nTile; ++j) {
    pRow[j] = ToPixel<PIXEL>(pValues[j]);
  }
}

// A row of one sample across between two slices, whole-number pixels: the
// value and its rounding in one pass, without the trip through pAcc.
template <eKERNEL KERNEL, class PIXEL>
MPR_INLINE_KERNEL void StoreBetween(const double* pUpper, const double* pLower, double w1, std::size_t nTile,
                                    PIXEL* pRow) {
  std::size_t j = 0;
#if MPR_SLAB_LANES
  typedef typename tagLANES<KERNEL>::tagDOUBLES tagDOUBLES;
  constexpr std::size_t kLanes = tagLANES<KERNEL>::kCount;
  for (; j + kLanes <= nTile; j += kLanes) {
    tagDOUBLES a;
    tagDOUBLES b;
    LoadLanes(pUpper + j, &a);
    LoadLanes(pLower + j, &b);
    Between(&a, b, w1);
    StoreRoundedLanes<KERNEL, PIXEL>(&a, pRow + j);
  }
#endif
  for (; j < nTile; ++j) {
    double a = pUpper[j];
    Between(&a, pLower[j], w1);
    pRow[j] = ToPixel<PIXEL>(a);
  }
}

// ReduceRow with the reduction picked once a row.
template <eKERNEL KERNEL, bool TWO>
MPR_INLINE_KERNEL void ReduceRowBy(eSLAB_REDUCTION nReduction, const double* pUpper, const double* pLower,
                                   double w1, std::size_t nTile, std::size_t nAcross, double* pAcc) {
  switch (nReduction) {
    case eSLAB_REDUCTION::Max:
      ReduceRow<KERNEL, eSLAB_REDUCTION::Max, TWO>(pUpper, pLower, w1, nTile, nAcross, pAcc);
      break;
    case eSLAB_REDUCTION::Min:
      ReduceRow<KERNEL, eSLAB_REDUCTION::Min, TWO>(pUpper, pLower, w1, nTile, nAcross, pAcc);
      break;
    default:
      ReduceRow<KERNEL, eSLAB_REDUCTION::Mean, TWO>(pUpper, pLower, w1, nTile, nAcross, pAcc);
      break;
  }
}

// One tile of one output row from the parts of its slices (pUpper for
// nSlice0, pLower for nSlice1 or null where dWeight1 == 0); pAcc holds
// kMaxTile doubles.
template <eKERNEL KERNEL, class PIXEL>
MPR_INLINE_KERNEL void BlendTileRow(const tagSLAB_WALK& walk, const double* pUpper, const double* pLower,
                                    double w1, std::size_t nTile, double* pAcc, PIXEL* pRow) {
  const std::size_t nAcross = walk.layers.nAcross;
  if (nAcross == 1 && pLower == nullptr) {
    StoreTile<KERNEL, PIXEL>(pUpper, nTile, pRow);
    return;
  }
  if constexpr (!std::is_floating_point_v<PIXEL>) {
    if (nAcross == 1) {
      StoreBetween<KERNEL, PIXEL>(pUpper, pLower, w1, nTile, pRow);
      return;
    }
  }
  if (pLower == nullptr) {
    ReduceRowBy<KERNEL, false>(walk.nReduction, pUpper, pLower, w1, nTile, nAcross, pAcc);
  } else {
    ReduceRowBy<KERNEL, true>(walk.nReduction, pUpper, pLower, w1, nTile, nAcross, pAcc);
  }
  StoreTile<KERNEL, PIXEL>(pAcc, nTile, pRow);
}

// The slot holding nSlice's part of the tile, formed where neither does,
// keeping the slot of nKeep, the other slice the row reads. A function of
// its own, not a lambda, so that it is compiled for the copy's instruction
// set with the rest.
template <class PIXEL>
MPR_INLINE_KERNEL const double* SlicePart(const tagSLAB_WALK& walk, const tagSLAB_TILE& tile, int nSlice,
                                          int nKeep, double* const* pSlot, int* nSlot) {
  int s = nSlot[0] == nSlice ? 0 : (nSlot[1] == nSlice ? 1 : -1);
  if (s < 0) {
    s = nSlot[0] == nKeep ? 1 : 0;
    FormTile<PIXEL>(walk, tile, nSlice, pSlot[s]);
    nSlot[s] = nSlice;
  }
  return pSlot[s];
}

// ListLines's stretches of the n offsets at pFirst, all within the lines
// nLow to nHigh (fewer than kMappedLines apart), in the same order: each
// line read is marked with its first and last byte, and the marks are read
// back by address. Written over pFirst.
template <class PIXEL>
MPR_INLINE_KERNEL std::ptrdiff_t MapLines(std::ptrdiff_t* pFirst, std::size_t n, std::ptrdiff_t nLow,
                                          std::ptrdiff_t nHigh, tagLINE_MAP* pMap, unsigned char* pSpan) {
  const std::size_t nWords = static_cast<std::size_t>(nHigh - nLow) / 64 + 1;
  std::memset(pMap->nMarked, 0, nWords * sizeof(std::uint64_t));
  for (std::size_t i = 0; i < n; ++i) {
    const std::ptrdiff_t nLine = pFirst[i] >> kCacheLineShift;
    const std::size_t nMapped = static_cast<std::size_t>(nLine - nLow);
    const auto nByte = static_cast<unsigned char>(pFirst[i] - nLine * kCacheLine);
    const auto nLastByte = static_cast<unsigned char>(nByte + sizeof(PIXEL) - 1);
    std::uint64_t& nWord = pMap->nMarked[nMapped / 64];
    const std::uint64_t nBit = std::uint64_t{1} << (nMapped % 64);
    if ((nWord & nBit) == 0) {
      nWord |= nBit;
      pMap->nFirstByte[nMapped] = nByte;
      pMap->nLastByte[nMapped] = nLastByte;
      continue;
    }
    pMap->nFirstByte[nMapped] = std::min(pMap->nFirstByte[nMapped], nByte);
    pMap->nLastByte[nMapped] = std::max(pMap->nLastByte[nMapped], nLastByte);
  }
  std::ptrdiff_t nStretches = 0;
  for (std::size_t w = 0; w < nWords; ++w) {
    for (std::uint64_t nWord = pMap->nMarked[w]; nWord != 0; nWord &= nWord - 1) {
#if defined(__GNUC__) || defined(__clang__)
      const std::size_t nBit = static_cast<std::size_t>(__builtin_ctzll(nWord));
#else
      std::size_t nBit = 0;
      while (((nWord >> nBit) & 1u) == 0) {
        ++nBit;
      }
#endif
      const std::size_t nMapped = 64 * w + nBit;
      pFirst[nStretches] =
          (nLow + static_cast<std::ptrdiff_t>(nMapped)) * kCacheLine + pMap->nFirstByte[nMapped];
      pSpan[nStretches] = static_cast<unsigned char>(pMap->nLastByte[nMapped] - pMap->nFirstByte[nMapped]);
      ++nStretches;
    }
  }
  return nStretches;
}

// The bytes of the tile's reads as stretches within lines, for its
// read-ahead: how many, or -1 where there is no read-ahead or the tile has
// more entries than a list keeps. pFirst (which sorts the pixels' offsets
// on the way) and pSpan hold kMaxListedLines each; pMap is room for
// MapLines.
template <class PIXEL>
MPR_INLINE_KERNEL std::ptrdiff_t ListLines(const tagSLAB_WALK& walk, std::size_t nFirst, std::size_t nTile,
                                           std::ptrdiff_t* pFirst, unsigned char* pSpan, tagLINE_MAP* pMap) {
  const std::size_t nAcross = walk.layers.nAcross;
  if (walk.pReadAhead == nullptr || nAcross * nTile > kMaxListedEntries) {
    return -1;
  }
  const std::size_t nTaps = static_cast<std::size_t>(walk.columns.nTaps);
  std::size_t n = 0;
  for (std::size_t k = 0; k < nAcross; ++k) {
    const std::size_t e0 = k * walk.columns.nColumns + nFirst;
    for (std::size_t j = 0; j < nTile; ++j) {
      if (!walk.layers.pInside[e0 + j]) {
        continue;
      }
      const std::ptrdiff_t* pOffset = walk.columns.pOffset + nTaps * (e0 + j);
      for (std::size_t m = 0; m < nTaps; ++m) {
        // The two rows of a path's entries alternate and mostly repeat the
        // pixels just listed: those are left out before the sort.
        if ((n >= 1 && pFirst[n - 1] == pOffset[m]) || (n >= 2 && pFirst[n - 2] == pOffset[m])) {
          continue;
        }
        pFirst[n++] = pOffset[m];
      }
    }
  }
  if (n == 0) {
    return 0;
  }
  const std::ptrdiff_t nLow = *std::min_element(pFirst, pFirst + n) >> kCacheLineShift;
  const std::ptrdiff_t nHigh = *std::max_element(pFirst, pFirst + n) >> kCacheLineShift;
  if (nHigh - nLow < static_cast<std::ptrdiff_t>(kMappedLines)) {
    return MapLines<PIXEL>(pFirst, n, nLow, nHigh, pMap, pSpan);
  }
  std::sort(pFirst, pFirst + n);
  // One stretch per line from a base that starts a line, from its first
  // pixel's first byte to its last pixel's last; written over the sorted
  // offsets, which it never overtakes.
  std::ptrdiff_t nStretches = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::ptrdiff_t nLast = pFirst[i] + static_cast<std::ptrdiff_t>(sizeof(PIXEL)) - 1;
    if (nStretches > 0 && pFirst[nStretches - 1] >> kCacheLineShift == pFirst[i] >> kCacheLineShift) {
      pSpan[nStretches - 1] = static_cast<unsigned char>(nLast - pFirst[nStretches - 1]);
      continue;
    }
    pFirst[nStretches] = pFirst[i];
    pSpan[nStretches] = static_cast<unsigned char>(nLast - pFirst[i]);
    ++nStretches;
  }
  return nStretches;
}

// What every slice the tile from column nFirst reads shares: whether its
// entries are inside and paired, the weight products (into pWeights) and
// the list of its lines (into pLineFirst and pLineSpan).
template <class PIXEL>
MPR_INLINE_KERNEL tagSLAB_TILE ShareTile(const tagSLAB_WALK& walk, std::size_t nFirst, std::size_t nTile,
                                         double* pWeights, std::ptrdiff_t* pLineFirst,
                                         unsigned char* pLineSpan, tagLINE_MAP* pMap) {
  const std::size_t nColumns = walk.columns.nColumns;
  const std::size_t nAcross = walk.layers.nAcross;
  const bool bBilinear = walk.columns.nTaps == kBilinearTaps;
  tagSLAB_TILE tile = {nFirst, nTile, bBilinear, true, pWeights, pLineFirst, pLineSpan, -1};
  for (std::size_t k = 0; k < nAcross; ++k) {
    const std::size_t e0 = k * nColumns + nFirst;
    for (std::size_t j = 0; j < nTile; ++j) {
      const std::size_t e = e0 + j;
      if (!walk.layers.pInside[e]) {
        tile.bAllInside = false;
        continue;
      }
      if (!tile.bPairs) {
        continue;  // nearest taps, or a pair already missing
      }
      const std::ptrdiff_t* pOffset = walk.columns.pOffset + 4 * e;
      tile.bPairs = pOffset[1] == pOffset[0] + static_cast<std::ptrdiff_t>(sizeof(PIXEL)) &&
                    pOffset[3] == pOffset[2] + static_cast<std::ptrdiff_t>(sizeof(PIXEL));
    }
    if (!bBilinear) {
      continue;
    }
    const double* pWx0 = walk.columns.pWx0 + e0;
    const double* pWx1 = walk.columns.pWx1 + e0;
    const double* pWy0 = walk.columns.pWy0 + e0;
    const double* pWy1 = walk.columns.pWy1 + e0;
    double* pW00 = pWeights + k * nTile;
    double* pW10 = pW00 + nAcross * nTile;
    double* pW01 = pW10 + nAcross * nTile;
    double* pW11 = pW01 + nAcross * nTile;
    for (std::size_t j = 0; j < nTile; ++j) {
      pW00[j] = pWx0[j] * pWy0[j];
      pW10[j] = pWx1[j] * pWy0[j];
      pW01[j] = pWx0[j] * pWy1[j];
      pW11[j] = pWx1[j] * pWy1[j];
    }
  }
  tile.nLines = ListLines<PIXEL>(walk, nFirst, nTile, pLineFirst, pLineSpan, pMap);
  return tile;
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
    std::ptrdiff_t nLineFirst[kMaxListedLines];
    unsigned char nLineSpan[kMaxListedLines];
    tagLINE_MAP lineMap;
    for (std::size_t nFirst = 0; nFirst < nColumns; nFirst += nTileMax) {
      if (walk.pCancel != nullptr && walk.pCancel->load(std::memory_order_relaxed)) {
        return;
      }
      const std::size_t nTile = nColumns - nFirst < nTileMax ? nColumns - nFirst : nTileMax;
      double* pSlot[2] = {walk.pScratch, walk.pScratch + nAcross * nTile};
      double* pAcc = walk.pScratch + 2 * nAcross * nTile;
      double* pWeights = pAcc + nTile;
      int nSlot[2] = {-1, -1};
      const tagSLAB_TILE tile =
          ShareTile<PIXEL>(walk, nFirst, nTile, pWeights, nLineFirst, nLineSpan, &lineMap);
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
        const double* pUpper =
            SlicePart<PIXEL>(walk, tile, row.nSlice0, bTwo ? row.nSlice1 : row.nSlice0, pSlot, nSlot);
        const double* pLower =
            bTwo ? SlicePart<PIXEL>(walk, tile, row.nSlice1, row.nSlice0, pSlot, nSlot) : nullptr;
        BlendTileRow<KERNEL, PIXEL>(walk, pUpper, pLower, row.dWeight1, nTile, pAcc, pRow);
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
               PIXEL* pOut, std::size_t nOutStride, double* pScratch, eKERNEL nKernel,
               const std::atomic<bool>* pCancel) {
  if (layers.nAcross == 0 || pScratch == nullptr) {
    return;
  }
  const tagSLAB_WALK walk = {slices, columns, layers, rows, pReadAhead, nReduction, dFill, pScratch, pCancel};
  RunKernel<tagSLAB_BODY<PIXEL>>(nKernel, walk, pOut, nOutStride);
}

template std::uint8_t RoundToPixel<std::uint8_t>(double);
template void BlendSlab<std::uint8_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                                      const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double, std::uint8_t*,
                                      std::size_t, double*, eKERNEL, const std::atomic<bool>*);
template std::int16_t RoundToPixel<std::int16_t>(double);
template void BlendSlab<std::int16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                                      const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double, std::int16_t*,
                                      std::size_t, double*, eKERNEL, const std::atomic<bool>*);
template std::uint16_t RoundToPixel<std::uint16_t>(double);
template void BlendSlab<std::uint16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                                       const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double,
                                       std::uint16_t*, std::size_t, double*, eKERNEL,
                                       const std::atomic<bool>*);
template float RoundToPixel<float>(double);
template void BlendSlab<float>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagSLAB_LAYERS&,
                               const tagROW_TABLE&, const int*, eSLAB_REDUCTION, double, float*, std::size_t,
                               double*, eKERNEL, const std::atomic<bool>*);

}  // namespace mpr
