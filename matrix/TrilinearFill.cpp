#include "TrilinearFill.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Kernels.h"
#include "MatrixAccess.h"
#include "MprInternal.h"
#include "TrilinearAxis.h"

// The result is defined to the bit by this arithmetic: steps computed in
// double and stored as float, positions accumulated by float addition (not
// recomputed from the index), weights in float, each of the eight terms
// S * w_x * w_y * w_z formed in double left to right, the terms summed in
// their order, then + 0.5 and truncation toward zero. Do not reorder, fuse
// or widen any of it.
//
// What makes it fast without changing a bit: every row restarts at ptStart,
// so the x and y positions, neighbours and weights are the same for all
// rows and are computed once. The partial product (S * w_x) * w_y of a term
// depends on the slice and the column only; it is computed once per slice
// and is the very same double in every row that reads that slice, which is
// left with the multiplication by w_z or f_z and the additions. So each
// slice pixel is read once instead of once per row.
//
// The image is filled in tiles of kTileColumns columns, all rows of a tile
// before the next, so that the products of the two slices a row needs stay
// in the first-level cache; each slice pixel is still read once.

namespace mpr {
namespace {

constexpr int kTileColumns = 64;
// How many slices ahead of the one being read the pixels are asked for. The
// reads of one slice follow the line through the rows of the slice, one or
// two cache lines per row; without the hint they would wait for memory a few
// lines at a time.
constexpr int kPrefetchSlices = 2;

// Everything the tiles share.
struct tagTRILINEAR_WALK {
  const char* const* ppBlock;
  const std::ptrdiff_t* pOffset;  // 4 per column: (y0, x0), (y0, x1), (y1, x0), (y1, x1)
  const double* pWx;              // 1 - fx, per column (a float, held exactly in a double)
  const double* pFx;
  const double* pWy;  // 1 - fy, per column
  const double* pFy;
  const tagAXIS_NEIGHBOURS* pRowAxis;  // z neighbours and fraction, per output row
  const int* pPrefetchSlice;           // per slice: the slice to ask for when reading it, or -1
  int nColumns;
  int nRows;
  unsigned short* pOut;
};

// The four partial products of nTile columns from nFirst for one slice, one
// array of kTileColumns each, in term order: S(y0, x0) wx wy, S(y0, x1) fx wy,
// S(y1, x0) wx fy, S(y1, x1) fx fy.
template <class SAMPLE>
MPR_INLINE_KERNEL void TileProducts(const tagTRILINEAR_WALK& walk, int nSlice, int nFirst, int nTile,
                                    bool bPairs, double* pProducts) {
  const std::ptrdiff_t* pOffset = walk.pOffset + 4 * static_cast<std::ptrdiff_t>(nFirst);
  const int nAhead = walk.pPrefetchSlice[nSlice];
  if (nAhead >= 0) {
    // Each column moves less than a row and less than a pixel, so the rows
    // y1 of the columns and the row y0 of the first are every row the reads
    // need (x1 is nearly always on the line of x0).
    const char* pAheadBlock = walk.ppBlock[nAhead];
    PrefetchForRead(pAheadBlock + pOffset[0] * static_cast<std::ptrdiff_t>(sizeof(SAMPLE)));
    for (int c = 0; c < nTile; ++c) {
      PrefetchForRead(pAheadBlock + pOffset[4 * c + 2] * static_cast<std::ptrdiff_t>(sizeof(SAMPLE)));
    }
  }
  const char* pBlock = walk.ppBlock[nSlice];
  // The loads first, then the products, so that the arithmetic runs on whole
  // vectors of columns. Where every x1 of the tile is x0 + 1, the two samples
  // of a row are one load.
  SAMPLE nSample[4][kTileColumns];
  if (bPairs) {
    SAMPLE nPair[2][2 * kTileColumns];
    for (std::size_t c = 0; c < static_cast<std::size_t>(nTile); ++c) {
      std::memcpy(&nPair[0][2 * c], pBlock + pOffset[4 * c] * static_cast<std::ptrdiff_t>(sizeof(SAMPLE)),
                  2 * sizeof(SAMPLE));
      std::memcpy(&nPair[1][2 * c], pBlock + pOffset[4 * c + 2] * static_cast<std::ptrdiff_t>(sizeof(SAMPLE)),
                  2 * sizeof(SAMPLE));
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(nTile); ++c) {
      nSample[0][c] = nPair[0][2 * c];
      nSample[1][c] = nPair[0][2 * c + 1];
      nSample[2][c] = nPair[1][2 * c];
      nSample[3][c] = nPair[1][2 * c + 1];
    }
  } else {
    for (std::size_t c = 0; c < static_cast<std::size_t>(nTile); ++c) {
      nSample[0][c] = LoadElement<SAMPLE>(pBlock, pOffset[4 * c]);
      nSample[1][c] = LoadElement<SAMPLE>(pBlock, pOffset[4 * c + 1]);
      nSample[2][c] = LoadElement<SAMPLE>(pBlock, pOffset[4 * c + 2]);
      nSample[3][c] = LoadElement<SAMPLE>(pBlock, pOffset[4 * c + 3]);
    }
  }
  const double* pWx = walk.pWx + nFirst;
  const double* pFx = walk.pFx + nFirst;
  const double* pWy = walk.pWy + nFirst;
  const double* pFy = walk.pFy + nFirst;
  for (int c = 0; c < nTile; ++c) {
    pProducts[c] = static_cast<double>(nSample[0][c]) * pWx[c] * pWy[c];
    pProducts[kTileColumns + c] = static_cast<double>(nSample[1][c]) * pFx[c] * pWy[c];
    pProducts[2 * kTileColumns + c] = static_cast<double>(nSample[2][c]) * pWx[c] * pFy[c];
    pProducts[3 * kTileColumns + c] = static_cast<double>(nSample[3][c]) * pFx[c] * pFy[c];
  }
}

// nTile pixels of one row from the products of its two slices. The weights
// are floats below 2 in magnitude (fractions lie in (-1, 1)), so |v| stays
// below 8 * 65536 * 8 and truncation through int gives what the 64-bit
// truncation of the definition gives; its low 16 bits are stored.
MPR_INLINE_KERNEL void BlendTileRow(const double* pUpper, const double* pLower, float wz, float fz, int nTile,
                                    unsigned short* pRow) {
  const double dWz = wz;
  const double dFz = fz;
  for (int c = 0; c < nTile; ++c) {
    const double v = pUpper[c] * dWz + pUpper[kTileColumns + c] * dWz + pUpper[2 * kTileColumns + c] * dWz +
                     pUpper[3 * kTileColumns + c] * dWz + pLower[c] * dFz + pLower[kTileColumns + c] * dFz +
                     pLower[2 * kTileColumns + c] * dFz + pLower[3 * kTileColumns + c] * dFz + 0.5;
    pRow[c] = static_cast<unsigned short>(static_cast<unsigned int>(static_cast<int>(v)) & 0xFFFFu);
  }
}

// All rows of every tile. A row reads two slices; they come in rising order,
// so two slots of products compute each slice of a tile once.
template <class SAMPLE>
MPR_INLINE_KERNEL void FillTiles(const tagTRILINEAR_WALK& walk) {
  double products[2][4 * kTileColumns];
  for (int nFirst = 0; nFirst < walk.nColumns; nFirst += kTileColumns) {
    const int nTile = walk.nColumns - nFirst < kTileColumns ? walk.nColumns - nFirst : kTileColumns;
    int nSlot[2] = {-1, -1};
    bool bPairs = true;
    for (int c = nFirst; c < nFirst + nTile; ++c) {
      const std::ptrdiff_t* pOffset = walk.pOffset + 4 * static_cast<std::ptrdiff_t>(c);
      bPairs = bPairs && pOffset[1] == pOffset[0] + 1 && pOffset[3] == pOffset[2] + 1;
    }
    for (int r = 0; r < walk.nRows; ++r) {
      const tagAXIS_NEIGHBOURS& zAxis = walk.pRowAxis[r];
      const double* pSide[2] = {nullptr, nullptr};
      const int nSide[2] = {zAxis.n0, zAxis.n1};
      for (int i = 0; i < 2; ++i) {
        const int nSlice = nSide[i];
        int s = nSlot[0] == nSlice ? 0 : (nSlot[1] == nSlice ? 1 : -1);
        if (s < 0) {
          // Keep the slot of the other slice this row reads.
          s = nSlot[0] == nSide[1 - i] ? 1 : 0;
          TileProducts<SAMPLE>(walk, nSlice, nFirst, nTile, bPairs, products[s]);
          nSlot[s] = nSlice;
        }
        pSide[i] = products[s];
      }
      const float fz = zAxis.fFraction;
      BlendTileRow(
          pSide[0], pSide[1], 1.0f - fz, fz, nTile,
          walk.pOut + static_cast<std::size_t>(r) * static_cast<std::size_t>(walk.nColumns) + nFirst);
    }
  }
}

template <class SAMPLE>
void FillTilesPortable(const tagTRILINEAR_WALK& walk) {
  FillTiles<SAMPLE>(walk);
}

#if MPR_AVX2_KERNELS
template <class SAMPLE>
MPR_TARGET_AVX2 void FillTilesAvx2(const tagTRILINEAR_WALK& walk) {
  FillTiles<SAMPLE>(walk);
}
#endif

}  // namespace

template <class SAMPLE>
void FillTrilinear(const char* const* ppBlock, int nCount, int nWidth, int nHeight, CPoint ptStart,
                   CPoint ptEnd, double dSpacing, double dPixelSize, int nOutWidth, int nOutHeight,
                   unsigned short* pOut, eKERNEL nKernel) {
  const float fStepX = static_cast<float>(static_cast<double>(ptEnd.x - ptStart.x) / nOutWidth);
  const float fStepY = static_cast<float>(static_cast<double>(ptEnd.y - ptStart.y) / nOutWidth);
  const float fStepZ = static_cast<float>(dPixelSize / dSpacing);

  const std::size_t W = static_cast<std::size_t>(nOutWidth);
  CWorkArray<std::ptrdiff_t> offsets(4 * W);
  CWorkArray<double> weights(4 * W);
  double* pWx = weights.Get();
  double* pFx = pWx + W;
  double* pWy = pWx + 2 * W;
  double* pFy = pWx + 3 * W;
  float x = static_cast<float>(ptStart.x);
  float y = static_cast<float>(ptStart.y);
  for (std::size_t c = 0; c < W; ++c) {
    const tagAXIS_NEIGHBOURS xAxis = AxisNeighbours(x, nWidth);
    const tagAXIS_NEIGHBOURS yAxis = AxisNeighbours(y, nHeight);
    std::ptrdiff_t* pOffset = offsets.Get() + 4 * c;
    pOffset[0] = static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n0;
    pOffset[1] = static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n1;
    pOffset[2] = static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n0;
    pOffset[3] = static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n1;
    pFx[c] = xAxis.fFraction;
    pFy[c] = yAxis.fFraction;
    pWx[c] = static_cast<float>(1.0f - xAxis.fFraction);
    pWy[c] = static_cast<float>(1.0f - yAxis.fFraction);
    x += fStepX;
    y += fStepY;
  }

  // The z walk, once for all tiles, and the slices it reads, in the order the
  // tiles read them.
  CWorkArray<tagAXIS_NEIGHBOURS> rowAxes(static_cast<std::size_t>(nOutHeight));
  CWorkArray<int> prefetchSlices(static_cast<std::size_t>(nCount));
  int* pPrefetch = prefetchSlices.Get();
  for (int k = 0; k < nCount; ++k) {
    pPrefetch[k] = -1;
  }
  int nRead[kPrefetchSlices + 1];
  int nReadCount = 0;
  int nLastRead = -1;
  float z = 0.0f;
  for (int r = 0; r < nOutHeight; ++r) {
    const tagAXIS_NEIGHBOURS zAxis = AxisNeighbours(z, nCount);
    rowAxes.Get()[r] = zAxis;
    for (int nSlice : {zAxis.n0, zAxis.n1}) {
      if (nSlice > nLastRead) {
        // nRead keeps the last kPrefetchSlices + 1 slices read; the oldest
        // of them asks for this one.
        if (nReadCount == kPrefetchSlices + 1) {
          for (int i = 0; i < kPrefetchSlices; ++i) {
            nRead[i] = nRead[i + 1];
          }
          --nReadCount;
        }
        nRead[nReadCount++] = nSlice;
        if (nReadCount == kPrefetchSlices + 1) {
          pPrefetch[nRead[0]] = nSlice;
        }
        nLastRead = nSlice;
      }
    }
    z += fStepZ;
  }

  const tagTRILINEAR_WALK walk = {ppBlock,       offsets.Get(), pWx,       pFx,        pWy, pFy,
                                  rowAxes.Get(), pPrefetch,     nOutWidth, nOutHeight, pOut};
#if MPR_AVX2_KERNELS
  if (UseAvx2(nKernel)) {
    FillTilesAvx2<SAMPLE>(walk);
    return;
  }
#else
  static_cast<void>(nKernel);
#endif
  FillTilesPortable<SAMPLE>(walk);
}

template void FillTrilinear<std::uint16_t>(const char* const*, int, int, int, CPoint, CPoint, double, double,
                                           int, int, unsigned short*, eKERNEL);
template void FillTrilinear<std::int16_t>(const char* const*, int, int, int, CPoint, CPoint, double, double,
                                          int, int, unsigned short*, eKERNEL);

}  // namespace mpr
