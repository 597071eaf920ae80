// The hot loop of a plane: one row of trilinear samples of an even stack of
// integer pixels, without slab, compiled once for each instruction set.
#pragma once

#include <cstddef>

#include "Kernels.h"

namespace mpr::reformat::detail {

// A row of samples in the stack's own coordinates: sample c at
//   x = x0 + c * dx, y = y0 + c * dy (pixels), z = z0 + c * dz (slice index).
struct LinearRow {
  const char* const* bases;  // first byte of each slice
  int nx, ny, nk;            // width, height, slices
  std::ptrdiff_t pixelStride, rowStride;
  double slack;  // how far past an edge a sample still counts as on it
  double x0, y0, z0;
  double dx, dy, dz;
  std::size_t columns;
};

// Writes out[c] for c in [0, columns). A sample is inside when x is in
// [-slack, nx - 1 + slack], y likewise and z in [-slack, nk - 1 + slack];
// outside ones get fill and read nothing. An inside sample, its
// coordinates clamped to the stack, reads the pixel pairs at
//   ix = min(floor x, max(nx - 2, 0)), iy likewise, k = min(floor z, max(nk - 2, 0))
// and blends, in double and in this order,
//   top = p(ix, iy) + fx (p(ix + 1, iy) - p(ix, iy)), bottom likewise on iy + 1,
//   v = top + fy (bottom - top) on slice k, v1 the same on slice k + 1,
//   value = v + fz (v1 - v)   (v itself where fz == 0: the pixels are whole),
// (a neighbour past the last pixel, row or slice is the pixel itself) and
// rounds half away from zero, clamped to Pixel. Every copy gives the same
// bits. Pixel is std::uint8_t, std::int16_t or std::uint16_t.
template <class Pixel>
void LinearEvenRow(const LinearRow& row, Pixel fill, Pixel* out, eKERNEL kernel = eKERNEL::Best);

// The same samples' values, not rounded, into values[c], and 1 or 0 into
// inside[c] for a sample inside or outside (whose value is unset): the
// samples of a slab, which combine before they are rounded.
template <class Pixel>
void LinearEvenValues(const LinearRow& row, double* values, unsigned char* inside,
                      eKERNEL kernel = eKERNEL::Best);

// Folds one layer of a slab (LinearEvenValues' output, n columns) into the
// running values: where inside[c] is set, best[c] becomes values[c] if
// it is greater (isMax) or smaller (not isMax), sum[c] += values[c] and
// count[c] += 1. Started at -infinity (or +infinity), 0 and 0, they hold
// the slab's maximum (minimum), the sum in layer order and the number of
// inside samples. Every copy gives the same bits.
void FoldSlabLayer(const double* values, const unsigned char* inside, std::size_t n, bool isMax, double* best,
                   double* sum, double* count, eKERNEL kernel = eKERNEL::Best);

}  // namespace mpr::reformat::detail
