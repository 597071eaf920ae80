// The Bezier reslice's chains over the pieces whose four samples are four
// distinct slices, drawn for all columns together, a piece at a time.
#pragma once

#include <cstddef>

#include "Kernels.h"

// The row kernel is written with GCC and clang vector types; other
// compilers draw every piece column by column.
#if defined(__GNUC__) || defined(__clang__)
#define MPR_HAVE_REGULAR_PIECES 1
#else
#define MPR_HAVE_REGULAR_PIECES 0
#endif

namespace mpr {

// The largest row step the regular pieces are drawn for: their control
// polygons then take far fewer than kMaxPieceSteps steps.
constexpr int kMaxRegularRowStep = 1 << 20;

// Draws pieces 0 to nPieces - 1 of the chains of nColumns adjacent columns
// into the image rows pOut + r * nOutStride (column j at pOut[j]), rows 1 to
// the last piece's end row, clipped to the image's nRows rows. Piece p's
// samples are section rows 3p to 3p + 3 (column j of row r at
// pSection[r * nSectionStride + j]), at image rows 3p * nRowStep to
// (3p + 3) * nRowStep, with 1 <= nRowStep <= kMaxRegularRowStep. Each column
// gets the pixels the piece-by-piece flattening draws, from a chain that
// starts at row 0 and the first slice's grey value. Every nKernel gives the
// same pixels. Only where MPR_HAVE_REGULAR_PIECES.
void DrawRegularPieces(const unsigned char* pSection, std::size_t nSectionStride, std::size_t nColumns,
                       int nPieces, int nRowStep, unsigned char* pOut, std::size_t nOutStride, int nRows,
                       eKERNEL nKernel = eKERNEL::Best);

}  // namespace mpr
