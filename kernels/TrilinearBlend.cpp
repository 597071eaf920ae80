#include "TrilinearBlend.h"

#include <cstdint>
#include <cstring>

#include "Prefetch.h"

// What makes it fast without changing a bit: the column table is the same
// for all rows, and the partial product (S * wx) * wy of a term depends on
// the slice and the column only; it is computed once per slice and is the
// very same double in every row that reads that slice, which is left with
// the multiplication by the row's weight and the additions. So each slice
// pixel is read once instead of once per row.
//
// The image is filled in tiles of kTileColumns columns, all rows of a tile
// before the next, so that the products of the two slices a row needs stay
// in the first-level cache; each slice pixel is still read once.

namespace mpr {
namespace {

constexpr std::size_t kTileColumns = 64;

// Everything the tiles share.
struct tagBLEND_WALK {
  const tagSLICE_BASES& slices;
  const tagCOLUMN_TABLE& columns;
  const tagROW_TABLE& rows;
  const int* pReadAhead;
  unsigned short* pOut;
  std::size_t nOutStride;
};

template <class SAMPLE>
MPR_INLINE_KERNEL SAMPLE LoadSample(const char* pSlice, std::ptrdiff_t nOffset) {
  SAMPLE value;
  std::memcpy(&value, pSlice + nOffset, sizeof(SAMPLE));
  return value;
}

// The four partial products of nTile columns from nFirst for one slice, one
// array of kTileColumns each, in term order: S(y0, x0) wx0 wy0,
// S(y0, x1) wx1 wy0, S(y1, x0) wx0 wy1, S(y1, x1) wx1 wy1.
template <class SAMPLE>
MPR_INLINE_KERNEL void TileProducts(const tagBLEND_WALK& walk, int nSlice, std::size_t nFirst,
                                    std::size_t nTile, bool bPairs, double* pProducts) {
  const std::ptrdiff_t* pOffset = walk.columns.pOffset + 4 * nFirst;
  const int nAhead = walk.pReadAhead != nullptr ? walk.pReadAhead[nSlice] : -1;
  if (nAhead >= 0) {
    // Each column moves less than a row and less than a pixel, so the rows
    // y1 of the columns and the row y0 of the first are every row the reads
    // need (x1 is nearly always on the line of x0).
    const char* pAheadSlice = walk.slices.ppBase[nAhead];
    PrefetchForRead(pAheadSlice + pOffset[0]);
    for (std::size_t c = 0; c < nTile; ++c) {
      PrefetchForRead(pAheadSlice + pOffset[4 * c + 2]);
    }
  }
  const char* pSlice = walk.slices.ppBase[nSlice];
  // The loads first, then the products, so that the arithmetic runs on whole
  // vectors of columns. Where every x1 of the tile is the sample after x0,
  // the two samples of a row are one load.
  SAMPLE nSample[4][kTileColumns];
  if (bPairs) {
    SAMPLE nPair[2][2 * kTileColumns];
    for (std::size_t c = 0; c < nTile; ++c) {
      std::memcpy(&nPair[0][2 * c], pSlice + pOffset[4 * c], 2 * sizeof(SAMPLE));
      std::memcpy(&nPair[1][2 * c], pSlice + pOffset[4 * c + 2], 2 * sizeof(SAMPLE));
    }
    for (std::size_t c = 0; c < nTile; ++c) {
      nSample[0][c] = nPair[0][2 * c];
      nSample[1][c] = nPair[0][2 * c + 1];
      nSample[2][c] = nPair[1][2 * c];
      nSample[3][c] = nPair[1][2 * c + 1];
    }
  } else {
    for (std::size_t c = 0; c < nTile; ++c) {
      nSample[0][c] = LoadSample<SAMPLE>(pSlice, pOffset[4 * c]);
      nSample[1][c] = LoadSample<SAMPLE>(pSlice, pOffset[4 * c + 1]);
      nSample[2][c] = LoadSample<SAMPLE>(pSlice, pOffset[4 * c + 2]);
      nSample[3][c] = LoadSample<SAMPLE>(pSlice, pOffset[4 * c + 3]);
    }
  }
  const double* pWx = walk.columns.pWx0 + nFirst;
  const double* pFx = walk.columns.pWx1 + nFirst;
  const double* pWy = walk.columns.pWy0 + nFirst;
  const double* pFy = walk.columns.pWy1 + nFirst;
  for (std::size_t c = 0; c < nTile; ++c) {
    pProducts[c] = static_cast<double>(nSample[0][c]) * pWx[c] * pWy[c];
    pProducts[kTileColumns + c] = static_cast<double>(nSample[1][c]) * pFx[c] * pWy[c];
    pProducts[2 * kTileColumns + c] = static_cast<double>(nSample[2][c]) * pWx[c] * pFy[c];
    pProducts[3 * kTileColumns + c] = static_cast<double>(nSample[3][c]) * pFx[c] * pFy[c];
  }
}

// nTile pixels of one row from the products of its two slices. The weights
// lie below 2 in magnitude, so |v| stays below 8 * 65536 * 8 and truncation
// through int gives what a 64-bit truncation gives; its low 16 bits are
// stored.
MPR_INLINE_KERNEL void BlendTileRow(const double* pUpper, const double* pLower, double dW0, double dW1,
                                    std::size_t nTile, unsigned short* pRow) {
  for (std::size_t c = 0; c < nTile; ++c) {
    const double v = pUpper[c] * dW0 + pUpper[kTileColumns + c] * dW0 + pUpper[2 * kTileColumns + c] * dW0 +
                     pUpper[3 * kTileColumns + c] * dW0 + pLower[c] * dW1 + pLower[kTileColumns + c] * dW1 +
                     pLower[2 * kTileColumns + c] * dW1 + pLower[3 * kTileColumns + c] * dW1 + 0.5;
    pRow[c] = static_cast<unsigned short>(static_cast<unsigned int>(static_cast<int>(v)) & 0xFFFFu);
  }
}

// All rows of every tile. A row reads two slices; where they come in rising
// order, two slots of products compute each slice of a tile once.
template <class SAMPLE>
struct tagBLEND_BODY {
  template <eKERNEL>
  MPR_INLINE_KERNEL static void Run(const tagBLEND_WALK& walk) {
    // A slot is read only after it is filled (the rows name slices of the
    // stack); zeroed once all the same, which costs nothing per tile.
    double products[2][4 * kTileColumns] = {};
    const std::size_t nColumns = walk.columns.nColumns;
    for (std::size_t nFirst = 0; nFirst < nColumns; nFirst += kTileColumns) {
      const std::size_t nTile = nColumns - nFirst < kTileColumns ? nColumns - nFirst : kTileColumns;
      int nSlot[2] = {-1, -1};
      bool bPairs = true;
      for (std::size_t c = nFirst; c < nFirst + nTile; ++c) {
        const std::ptrdiff_t* pOffset = walk.columns.pOffset + 4 * c;
        bPairs = bPairs && pOffset[1] == pOffset[0] + static_cast<std::ptrdiff_t>(sizeof(SAMPLE)) &&
                 pOffset[3] == pOffset[2] + static_cast<std::ptrdiff_t>(sizeof(SAMPLE));
      }
      for (std::size_t r = 0; r < walk.rows.nRows; ++r) {
        const tagROW_SAMPLE& row = walk.rows.pRow[r];
        const double* pSide[2] = {nullptr, nullptr};
        const int nSide[2] = {row.nSlice0, row.nSlice1};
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
        BlendTileRow(pSide[0], pSide[1], row.dWeight0, row.dWeight1, nTile,
                     walk.pOut + r * walk.nOutStride + nFirst);
      }
    }
  }
};

}  // namespace

template <class SAMPLE>
void BlendTrilinear16(const tagSLICE_BASES& slices, const tagCOLUMN_TABLE& columns, const tagROW_TABLE& rows,
                      const int* pReadAhead, unsigned short* pOut, std::size_t nOutStride, eKERNEL nKernel) {
  const tagBLEND_WALK walk = {slices, columns, rows, pReadAhead, pOut, nOutStride};
  RunKernel<tagBLEND_BODY<SAMPLE>>(nKernel, walk);
}

template void BlendTrilinear16<std::uint16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&,
                                              const tagROW_TABLE&, const int*, unsigned short*, std::size_t,
                                              eKERNEL);
template void BlendTrilinear16<std::int16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&,
                                             const tagROW_TABLE&, const int*, unsigned short*, std::size_t,
                                             eKERNEL);

}  // namespace mpr
