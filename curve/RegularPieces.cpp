#include "RegularPieces.h"

#include <cstdlib>
#include <cstring>

#include "BezierFlatten.h"
#include "ColumnRaster.h"
#include "MprInternal.h"

#if MPR_HAVE_REGULAR_PIECES

// The helpers that take and return vector types are always inlined into the
// kernels (no lambdas, which would not be), so no call passes them between
// code built for different vector units, which GCC warns may pass them
// differently. The Debug build, which inlines nothing else, runs the tests
// through both kernels.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace mpr {

namespace {

// Four lanes (columns) of doubles and their comparison masks, as GCC and
// clang vector types: they compile to whatever vector unit the kernel is
// built for (two SSE2 registers, or one AVX register), with the same IEEE
// operations, in the same order, as the scalar flattening.
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4di __attribute__((vector_size(32)));
typedef int v4si __attribute__((vector_size(16)));
typedef unsigned char v16qu __attribute__((vector_size(16)));

constexpr std::size_t kGroupLanes = 4;

// Columns drawn together, piece after piece: their tables take about 90 KiB.
constexpr std::size_t kChunkColumns = 2048;

MPR_INLINE_KERNEL v4d Splat(double x) { return v4d{x, x, x, x}; }

MPR_INLINE_KERNEL v4di SplatBits(long long n) { return v4di{n, n, n, n}; }

MPR_INLINE_KERNEL v4d Select(v4di bMask, v4d a, v4d b) {
  return (v4d)((bMask & (v4di)a) | (~bMask & (v4di)b));
}

MPR_INLINE_KERNEL v4d Fabs(v4d x) { return (v4d)((v4di)x & SplatBits(0x7fffffffffffffffLL)); }

// RoundHalfAway in four lanes, for values 0 to 2^51: the whole part,
// plus one from a fraction of one half on. Adding and taking off 2^52 leaves
// an integer next to x (which one depends on the rounding mode), and one off
// where that is above x leaves the whole part, without a conversion to int
// and back, which GCC makes slow for these vectors.
MPR_INLINE_KERNEL v4d Round(v4d x) {
  const v4d dTwo52 = Splat(4503599627370496.0);
  const v4d n = (x + dTwo52) - dTwo52;
  const v4d t = n - (v4d)((n > x) & (v4di)Splat(1.0));
  return t + (v4d)((x - t >= Splat(0.5)) & (v4di)Splat(1.0));
}

// Round to int32 lanes, for values above -1/2 and below 2^31, where it
// equals Round: truncation toward zero, plus one from a fraction of one
// half on. The grey values of the rows stay between 0 and 255, up to the
// rounding of their accumulation.
MPR_INLINE_KERNEL v4si RoundToInt(v4d x) {
  const v4si n = __builtin_convertvector(x, v4si);
  const v4di bUp = x - __builtin_convertvector(n, v4d) >= Splat(0.5);
  return n - __builtin_convertvector(bUp, v4si);
}

// RoundToInt where the copy converts 64-bit lanes in one instruction each
// way (AVX-512): the same truncation, fraction test and step, on 64-bit
// integers.
MPR_INLINE_KERNEL v4si RoundToIntQ(v4d x) {
  const v4di n = __builtin_convertvector(x, v4di);
  const v4di bUp = x - __builtin_convertvector(n, v4d) >= Splat(0.5);
  return __builtin_convertvector(n - bUp, v4si);
}

// Round, the same way as RoundToIntQ, for the mid points (grey values).
template <bool bQWORD>
MPR_INLINE_KERNEL v4d RoundMid(v4d x) {
  if constexpr (bQWORD) {
    const v4d t = __builtin_convertvector(__builtin_convertvector(x, v4di), v4d);
    return t + (v4d)((x - t >= Splat(0.5)) & (v4di)Splat(1.0));
  } else {
    return Round(x);
  }
}

template <bool bQWORD>
MPR_INLINE_KERNEL v4si RoundRow(v4d x) {
  if constexpr (bQWORD) {
    return RoundToIntQ(x);
  } else {
    return RoundToInt(x);
  }
}

// Two quads side by side, for the rows of the AVX-512 copy: one register
// of eight lanes, the same operations lane by lane.
typedef double v8d __attribute__((vector_size(64)));
typedef long long v8di __attribute__((vector_size(64)));
typedef unsigned char v8qu __attribute__((vector_size(8)));

MPR_INLINE_KERNEL v8d Join(v4d a, v4d b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
MPR_INLINE_KERNEL v8di JoinBits(v4di a, v4di b) {
  return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

// RoundToIntQ in eight lanes, narrowed to the low 8 bits of each.
MPR_INLINE_KERNEL v8qu RoundBytes8(v8d x) {
  const v8di n = __builtin_convertvector(x, v8di);
  const v8di bUp = x - __builtin_convertvector(n, v8d) >= (v8d{} + 0.5);
  return __builtin_convertvector(n - bUp, v8qu);
}

// A piece's control point rows, the same in every column, their halves as
// FlattenPiece forms them, and the rows its parts end on.
struct tagPIECE_ROWS {
  double x0, x1, x2, x3;
  double xLeft1, xLeft2, xMid, xRight1, xRight2;
  int nStartRow;
  int nMidRow;
  int nEndRow;
};

tagPIECE_ROWS PieceRows(int nPiece, int nRowStep) {
  tagPIECE_ROWS rows;
  rows.nStartRow = (3 * nPiece) * nRowStep;
  rows.nEndRow = (3 * nPiece + 3) * nRowStep;
  rows.x0 = static_cast<double>(rows.nStartRow);
  rows.x1 = static_cast<double>((3 * nPiece + 1) * nRowStep);
  rows.x2 = static_cast<double>((3 * nPiece + 2) * nRowStep);
  rows.x3 = static_cast<double>(rows.nEndRow);
  const double s01 = rows.x0 + rows.x1;
  const double s12 = rows.x1 + rows.x2;
  const double s23 = rows.x2 + rows.x3;
  const double s012 = s01 + s12;
  const double s123 = s12 + s23;
  rows.xLeft1 = s01 / 2;
  rows.xLeft2 = s012 / 4;
  rows.xMid = (s012 + s123) / 8;
  rows.xRight1 = s123 / 4;
  rows.xRight2 = s23 / 2;
  rows.nMidRow = RoundHalfAway(rows.xMid);
  return rows;
}

// The piece's rows and their lengths, broadcast once for all groups.
struct tagPIECE_LANES {
  v4d x0, x1, x2, x3, xLeft1, xLeft2, xMid, xRight1, xRight2;
  v4d dWhole, dLeft, dRight;
};

// A lane the row kernel leaves to be drawn on its own: whether the piece is
// flat as it is (1) or in both halves (2), or neither (0), and the grey value
// of its rounded mid point.
struct tagLEFTOVER {
  int nColumn;
  int nShape;
  int nMidGrey;
};

// What one piece asks of four lanes: each lane's accumulation (a flat
// piece's one part over all its rows, or the left half's part and, from the
// row after the mid point, the right half's part from the rounded mid
// point), and which lanes are left over.
struct tagQUAD_PLAN {
  v4d yLane;
  v4d incFirst;
  v4d incSecond;
  v4d gMid;
  v4di bFlat;
  v4di bHalvesFlat;
  v4di bLeft;
};

template <bool bQWORD>
MPR_INLINE_KERNEL void PlanQuad(const tagPIECE_LANES& lanes, const double* const* ppY, std::size_t l0,
                                tagQUAD_PLAN* pPlan) {
  v4d y0, y1, y2, y3;
  std::memcpy(&y0, ppY[0] + l0, sizeof(y0));
  std::memcpy(&y1, ppY[1] + l0, sizeof(y1));
  std::memcpy(&y2, ppY[2] + l0, sizeof(y2));
  std::memcpy(&y3, ppY[3] + l0, sizeof(y3));
  const v4d s01 = y0 + y1;
  const v4d s12 = y1 + y2;
  const v4d s23 = y2 + y3;
  const v4d s012 = s01 + s12;
  const v4d s123 = s12 + s23;
  const v4d yMid = (s012 + s123) / 8;
  const v4di bFlat = (v4di)ChordTest(lanes.x0, y0, lanes.x1, y1, lanes.x2, y2, lanes.x3, y3);
  const v4di bHalvesFlat =
      (v4di)(ChordTest(lanes.x0, y0, lanes.xLeft1, s01 / 2, lanes.xLeft2, s012 / 4, lanes.xMid, yMid) &
             ChordTest(lanes.xMid, yMid, lanes.xRight1, s123 / 4, lanes.xRight2, s23 / 2, lanes.x3, y3));
  const v4d gMid = RoundMid<bQWORD>(yMid);
  // The rises are whole numbers, so |rise| <= rows is exact.
  const v4di bShallowFlat = Fabs(y3 - y0) <= lanes.dWhole;
  const v4di bShallowHalves = (Fabs(gMid - y0) <= lanes.dLeft) & (Fabs(y3 - gMid) <= lanes.dRight);
  pPlan->yLane = y0;
  pPlan->incFirst = Select(bFlat, y3 - y0, gMid - y0) / Select(bFlat, lanes.dWhole, lanes.dLeft);
  pPlan->incSecond = Select(bFlat, y3 - y0, y3 - gMid) / Select(bFlat, lanes.dWhole, lanes.dRight);
  pPlan->gMid = gMid;
  pPlan->bFlat = bFlat;
  pPlan->bHalvesFlat = bHalvesFlat;
  pPlan->bLeft = ~((bFlat & bShallowFlat) | (~bFlat & bHalvesFlat & bShallowHalves));
}

// The low bytes of the lanes' rounded grey values, to pRow: eight lanes for
// two quads, four for one, or the first nLanes without bFULL.
template <int nQUADS, bool bFULL, bool bQWORD>
MPR_INLINE_KERNEL void StoreRow(const tagQUAD_PLAN* pPlan, std::size_t nLanes, unsigned char* pRow) {
  const v16qu first = (v16qu)RoundRow<bQWORD>(pPlan[0].yLane);
  if (nQUADS == 2) {
    const v16qu second = (v16qu)RoundRow<bQWORD>(pPlan[nQUADS - 1].yLane);
    const v16qu low =
        __builtin_shufflevector(first, second, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0);
    std::memcpy(pRow, &low, 2 * kGroupLanes);
    return;
  }
  const v16qu low = __builtin_shufflevector(first, first, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (bFULL) {
    std::memcpy(pRow, &low, kGroupLanes);
  } else {
    for (std::size_t l = 0; l < nLanes; ++l) {
      pRow[l] = low[l];
    }
  }
}

// One piece in nQUADS groups of four lanes from column l0 (or fewer lanes,
// at the end of the row, without bFULL). The flattening draws a piece flat
// as it is as one part, a piece flat in both halves as two parts through
// the rounded mid point, and halves others further. A part with at least as
// many rows as grey levels (shallow) takes one row per step, its grey value
// accumulated from its start by (rise / rows) and rounded; the rows of a
// piece are the same in every lane, so those accumulations run across the
// lanes, a row at a time. Lanes with deeper halving or a steep part are
// listed in pLeftovers, to be drawn over what was written for them.
template <int nQUADS, bool bFULL, bool bQWORD>
MPR_INLINE_KERNEL int DrawGroup(const tagPIECE_ROWS& rows, const tagPIECE_LANES& lanes,
                                const double* const* ppY, std::size_t l0, std::size_t nLanes,
                                unsigned char* pOut, std::size_t nOutStride, int nLastRow,
                                tagLEFTOVER* pLeftovers) {
  tagQUAD_PLAN plan[nQUADS];
  for (int k = 0; k < nQUADS; ++k) {
    PlanQuad<bQWORD>(lanes, ppY, l0 + static_cast<std::size_t>(k) * kGroupLanes, &plan[k]);
  }
  unsigned char* pRow = pOut + static_cast<std::size_t>(rows.nStartRow + 1) * nOutStride + l0;
  const int nLeftEnd = rows.nMidRow < nLastRow ? rows.nMidRow : nLastRow;
  int r = rows.nStartRow + 1;
  if constexpr (bQWORD && nQUADS == 2) {
    // Both quads in one register: each row is one addition, one rounding
    // and one narrowing to bytes.
    v8d yLane = Join(plan[0].yLane, plan[1].yLane);
    const v8d incFirst = Join(plan[0].incFirst, plan[1].incFirst);
    for (; r <= nLeftEnd; ++r) {
      yLane += incFirst;
      const v8qu bytes = RoundBytes8(yLane);
      std::memcpy(pRow, &bytes, 8);
      pRow += nOutStride;
    }
    const v8di bFlat = JoinBits(plan[0].bFlat, plan[1].bFlat);
    yLane = (v8d)((bFlat & (v8di)yLane) | (~bFlat & (v8di)Join(plan[0].gMid, plan[1].gMid)));
    const v8d incSecond = Join(plan[0].incSecond, plan[1].incSecond);
    for (; r <= nLastRow; ++r) {
      yLane += incSecond;
      const v8qu bytes = RoundBytes8(yLane);
      std::memcpy(pRow, &bytes, 8);
      pRow += nOutStride;
    }
  } else {
    for (; r <= nLeftEnd; ++r) {
      for (int k = 0; k < nQUADS; ++k) {
        plan[k].yLane += plan[k].incFirst;
      }
      StoreRow<nQUADS, bFULL, bQWORD>(plan, nLanes, pRow);
      pRow += nOutStride;
    }
    for (int k = 0; k < nQUADS; ++k) {
      plan[k].yLane = Select(plan[k].bFlat, plan[k].yLane, plan[k].gMid);
    }
    for (; r <= nLastRow; ++r) {
      for (int k = 0; k < nQUADS; ++k) {
        plan[k].yLane += plan[k].incSecond;
      }
      StoreRow<nQUADS, bFULL, bQWORD>(plan, nLanes, pRow);
      pRow += nOutStride;
    }
  }

  int nLeftovers = 0;
  for (int k = 0; k < nQUADS; ++k) {
    const v4di bLeft = plan[k].bLeft;
    if ((bLeft[0] | bLeft[1] | bLeft[2] | bLeft[3]) == 0) {
      continue;
    }
    const std::size_t nQuadLanes = bFULL ? kGroupLanes : nLanes;
    for (std::size_t l = 0; l < nQuadLanes; ++l) {
      if (bLeft[l] != 0) {
        pLeftovers[nLeftovers].nColumn = static_cast<int>(l0 + static_cast<std::size_t>(k) * kGroupLanes + l);
        pLeftovers[nLeftovers].nShape = plan[k].bFlat[l] != 0 ? 1 : (plan[k].bHalvesFlat[l] != 0 ? 2 : 0);
        pLeftovers[nLeftovers].nMidGrey = static_cast<int>(plan[k].gMid[l]);
        ++nLeftovers;
      }
    }
  }
  return nLeftovers;
}

// The grey values of section rows as doubles, a row of nPadded (a multiple
// of four, zeros past the columns) per row.
MPR_INLINE_KERNEL void ConvertRow(const unsigned char* pRow, std::size_t nColumns, double* pY) {
  for (std::size_t j = 0; j < nColumns; ++j) {
    pY[j] = pRow[j];
  }
}

// Piece p across all nColumns columns, from its section rows ppRow and the
// first of them as doubles (the others are converted here); returns the
// number of leftovers.
template <bool bQWORD>
MPR_INLINE_KERNEL int DrawPieceRow(const tagPIECE_ROWS& rows, const unsigned char* const* ppRow,
                                   double* const* ppY, std::size_t nColumns, unsigned char* pOut,
                                   std::size_t nOutStride, int nLastRow, tagLEFTOVER* pLeftovers) {
  for (std::size_t q = 1; q < 4; ++q) {
    ConvertRow(ppRow[q], nColumns, ppY[q]);
  }
  const tagPIECE_LANES lanes = {Splat(rows.x0),
                                Splat(rows.x1),
                                Splat(rows.x2),
                                Splat(rows.x3),
                                Splat(rows.xLeft1),
                                Splat(rows.xLeft2),
                                Splat(rows.xMid),
                                Splat(rows.xRight1),
                                Splat(rows.xRight2),
                                Splat(rows.nEndRow - rows.nStartRow),
                                Splat(rows.nMidRow - rows.nStartRow),
                                Splat(rows.nEndRow - rows.nMidRow)};
  int nLeftovers = 0;
  std::size_t l0 = 0;
  for (; l0 + 2 * kGroupLanes <= nColumns; l0 += 2 * kGroupLanes) {
    nLeftovers += DrawGroup<2, true, bQWORD>(rows, lanes, ppY, l0, 2 * kGroupLanes, pOut, nOutStride,
                                             nLastRow, pLeftovers + nLeftovers);
  }
  for (; l0 + kGroupLanes <= nColumns; l0 += kGroupLanes) {
    nLeftovers += DrawGroup<1, true, bQWORD>(rows, lanes, ppY, l0, kGroupLanes, pOut, nOutStride, nLastRow,
                                             pLeftovers + nLeftovers);
  }
  if (l0 < nColumns) {
    nLeftovers += DrawGroup<1, false, bQWORD>(rows, lanes, ppY, l0, nColumns - l0, pOut, nOutStride, nLastRow,
                                              pLeftovers + nLeftovers);
  }
  return nLeftovers;
}

// Piece p across a chunk's columns, in the copy the dispatch picks; the
// AVX-512 copy rounds through 64-bit lanes, which it converts in one
// instruction each way.
struct tagPIECE_ROW_BODY {
  template <eKERNEL nCOPY>
  MPR_INLINE_KERNEL static int Run(const tagPIECE_ROWS& rows, const unsigned char* const* ppRow,
                                   double* const* ppY, std::size_t nColumns, unsigned char* pOut,
                                   std::size_t nOutStride, int nLastRow, tagLEFTOVER* pLeftovers) {
    return DrawPieceRow<nCOPY == eKERNEL::Avx512>(rows, ppRow, ppY, nColumns, pOut, nOutStride, nLastRow,
                                                  pLeftovers);
  }
};

// A leftover lane's piece, drawn exactly: its parts when it is flat as it is
// or in both halves (one of them steep), the whole flattening otherwise.
// The chain passes through every sample, so its start is known.
void DrawLeftover(const tagPIECE_ROWS& rows, const unsigned char* const* ppRow, const tagLEFTOVER& leftover,
                  unsigned char* pOut, std::size_t nOutStride, int nRows) {
  const std::size_t j = static_cast<std::size_t>(leftover.nColumn);
  const CPoint ptStart(rows.nStartRow, ppRow[0][j]);
  const CPoint ptEnd(rows.nEndRow, ppRow[3][j]);
  CColumnRaster raster(pOut + j, nOutStride, nRows, ptStart);
  if (leftover.nShape == 1) {
    raster.Draw(ptStart, ptEnd);
  } else if (leftover.nShape == 2) {
    // The row kernel drew a shallow half right, and a steep half writes
    // every row of its own (a part never reaches into the other half's
    // rows but for the mid row, which the right half writes last in either
    // order): only the steep halves are drawn again.
    const CPoint ptMid(rows.nMidRow, leftover.nMidGrey);
    if (std::abs(ptMid.y - ptStart.y) > ptMid.x - ptStart.x) {
      raster.Draw(ptStart, ptMid);
    }
    if (std::abs(ptEnd.y - ptMid.y) > ptEnd.x - ptMid.x) {
      raster.Draw(ptMid, ptEnd);
    }
  } else {
    const tagBEZIER_PT piece[4] = {{rows.x0, static_cast<double>(ppRow[0][j])},
                                   {rows.x1, static_cast<double>(ppRow[1][j])},
                                   {rows.x2, static_cast<double>(ppRow[2][j])},
                                   {rows.x3, static_cast<double>(ppRow[3][j])}};
    FlattenPiece<true>(raster, piece, 0);
  }
}

}  // namespace

void DrawRegularPieces(const unsigned char* pSection, std::size_t nSectionStride, std::size_t nColumns,
                       int nPieces, int nRowStep, unsigned char* pOut, std::size_t nOutStride, int nRows,
                       eKERNEL nKernel) {
  const eKERNEL nCopy = ResolveKernel(nKernel);
  // A chunk of columns at a time, so that the tables stay small whatever
  // the width: four rows of grey values as doubles, padded with zeros to
  // whole groups (a piece's last row is the next one's first), and the
  // leftovers of one piece.
  const std::size_t nChunk = nColumns < kChunkColumns ? nColumns : kChunkColumns;
  const std::size_t nPadded = (nChunk + kGroupLanes - 1) / kGroupLanes * kGroupLanes;
  CWorkArray<tagLEFTOVER> leftovers(nChunk);
  CWorkArray<double> greys(4 * nPadded);
  for (std::size_t c0 = 0; c0 < nColumns; c0 += nChunk) {
    const std::size_t nWidth = nColumns - c0 < nChunk ? nColumns - c0 : nChunk;
    const unsigned char* const pChunkSection = pSection + c0;
    unsigned char* const pChunkOut = pOut + c0;
    std::memset(greys.Get(), 0, 4 * nPadded * sizeof(double));
    double* pY[4];
    for (std::size_t q = 0; q < 4; ++q) {
      pY[q] = greys.Get() + q * nPadded;
    }
    for (std::size_t j = 0; j < nWidth; ++j) {
      pY[0][j] = pChunkSection[j];
    }
    for (int p = 0; p < nPieces; ++p) {
      const tagPIECE_ROWS rows = PieceRows(p, nRowStep);
      const int nLastRow = rows.nEndRow < nRows ? rows.nEndRow : nRows - 1;
      const unsigned char* pRow[4];
      for (std::size_t q = 0; q < 4; ++q) {
        pRow[q] = pChunkSection + (3 * static_cast<std::size_t>(p) + q) * nSectionStride;
      }
      const int nLeftovers = RunKernel<tagPIECE_ROW_BODY>(nCopy, rows, pRow, pY, nWidth, pChunkOut,
                                                          nOutStride, nLastRow, leftovers.Get());
      for (int i = 0; i < nLeftovers; ++i) {
        DrawLeftover(rows, pRow, leftovers.Get()[i], pChunkOut, nOutStride, nRows);
      }
      // The last row's values start the next piece.
      double* const pLast = pY[3];
      pY[3] = pY[0];
      pY[0] = pLast;
    }
  }
}

}  // namespace mpr

#endif  // MPR_HAVE_REGULAR_PIECES
