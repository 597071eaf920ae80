#include "PlaneKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mpr::reformat::detail {

namespace {

// Samples a pass takes at a time: the positions, then the reads, then the
// blends, each a loop of its own that the compiler can widen to the copy's
// registers (the reads are gathers either way).
constexpr std::size_t kPass = 64;

template <class PIXEL>
MPR_INLINE_KERNEL PIXEL LoadPixel(const char* p) {
  PIXEL v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class PIXEL>
struct LinearBody {
  template <eKERNEL KERNEL>
  static MPR_INLINE_KERNEL void Run(const LinearRow& row, PIXEL fill, PIXEL* pOut) {
    const double dLastX = static_cast<double>(row.nx - 1);
    const double dLastY = static_cast<double>(row.ny - 1);
    const double dLastZ = static_cast<double>(row.nk - 1);
    const int nBaseX = std::max(row.nx - 2, 0);
    const int nBaseY = std::max(row.ny - 2, 0);
    const int nBaseZ = std::max(row.nk - 2, 0);
    const std::ptrdiff_t nNextX = row.nx > 1 ? row.pixelStride : 0;
    const std::ptrdiff_t nNextY = row.ny > 1 ? row.rowStride : 0;
    const int nNextZ = row.nk > 1 ? 1 : 0;

    alignas(64) double fx[kPass];
    alignas(64) double fy[kPass];
    alignas(64) double fz[kPass];
    alignas(64) std::ptrdiff_t offset[kPass];
    alignas(64) int slice[kPass];
    alignas(64) unsigned char inside[kPass];
    alignas(64) PIXEL p[8][kPass];
    for (std::size_t c0 = 0; c0 < row.columns; c0 += kPass) {
      const std::size_t m = std::min(kPass, row.columns - c0);
      for (std::size_t j = 0; j < m; ++j) {
        const double dc = static_cast<double>(c0 + j);
        double x = row.x0 + dc * row.dx;
        double y = row.y0 + dc * row.dy;
        double z = row.z0 + dc * row.dz;
        // & rather than &&: no branch, so that the loop widens.
        const bool bInX = (x >= -row.slack) & (x <= dLastX + row.slack);
        const bool bInY = (y >= -row.slack) & (y <= dLastY + row.slack);
        const bool bInZ = (z >= -row.slack) & (z <= dLastZ + row.slack);
        inside[j] = static_cast<unsigned char>(bInX & bInY & bInZ);
        // Outside (NaN included) the clamps still give a place in the stack,
        // whose pixels are never read.
        x = x > 0.0 ? x : 0.0;
        y = y > 0.0 ? y : 0.0;
        z = z > 0.0 ? z : 0.0;
        x = x < dLastX ? x : dLastX;
        y = y < dLastY ? y : dLastY;
        z = z < dLastZ ? z : dLastZ;
        int ix = static_cast<int>(x);
        int iy = static_cast<int>(y);
        int iz = static_cast<int>(z);
        ix = ix < nBaseX ? ix : nBaseX;
        iy = iy < nBaseY ? iy : nBaseY;
        iz = iz < nBaseZ ? iz : nBaseZ;
        fx[j] = x - static_cast<double>(ix);
        fy[j] = y - static_cast<double>(iy);
        fz[j] = z - static_cast<double>(iz);
        offset[j] = iy * row.rowStride + ix * row.pixelStride;
        slice[j] = iz;
      }
      for (std::size_t j = 0; j < m; ++j) {
        if (!inside[j]) {
          for (int t = 0; t < 8; ++t) {
            p[t][j] = 0;
          }
          continue;
        }
        const char* a = row.bases[slice[j]] + offset[j];
        const char* b = row.bases[slice[j] + nNextZ] + offset[j];
        p[0][j] = LoadPixel<PIXEL>(a);
        p[1][j] = LoadPixel<PIXEL>(a + nNextX);
        p[2][j] = LoadPixel<PIXEL>(a + nNextY);
        p[3][j] = LoadPixel<PIXEL>(a + nNextY + nNextX);
        p[4][j] = LoadPixel<PIXEL>(b);
        p[5][j] = LoadPixel<PIXEL>(b + nNextX);
        p[6][j] = LoadPixel<PIXEL>(b + nNextY);
        p[7][j] = LoadPixel<PIXEL>(b + nNextY + nNextX);
      }
      PIXEL* pDest = pOut + c0;
      for (std::size_t j = 0; j < m; ++j) {
        const double p0 = static_cast<double>(p[0][j]);
        const double p2 = static_cast<double>(p[2][j]);
        const double p4 = static_cast<double>(p[4][j]);
        const double p6 = static_cast<double>(p[6][j]);
        const double top = p0 + fx[j] * (static_cast<double>(p[1][j]) - p0);
        const double bottom = p2 + fx[j] * (static_cast<double>(p[3][j]) - p2);
        const double v = top + fy[j] * (bottom - top);
        const double top1 = p4 + fx[j] * (static_cast<double>(p[5][j]) - p4);
        const double bottom1 = p6 + fx[j] * (static_cast<double>(p[7][j]) - p6);
        const double v1 = top1 + fy[j] * (bottom1 - top1);
        // Where fz is 0 this is v itself (the pixels are whole numbers, and
        // v + 0 only loses the sign of a zero, which rounding drops).
        double value = v + fz[j] * (v1 - v);
        // Halves away from zero on the exact remainder, as the kernels
        // round (RoundToPixel). Their clamp to the type is left out: each
        // blend a + f (b - a), f in [0, 1], rounds to a value between a and
        // b, so the value never leaves the pixels' range (and the clamp's
        // comparisons would keep the loop from widening).
        const std::int32_t n = static_cast<std::int32_t>(value);
        const double dRest = value - static_cast<double>(n);
        const PIXEL rounded = static_cast<PIXEL>(n + static_cast<std::int32_t>(dRest + dRest));
        // A mask rather than a choice, for the same reason.
        const PIXEL mask = static_cast<PIXEL>(-static_cast<int>(inside[j]));
        pDest[j] = static_cast<PIXEL>((rounded & mask) | (fill & ~mask));
      }
    }
  }
};

}  // namespace

template <class PIXEL>
void LinearEvenRow(const LinearRow& row, PIXEL fill, PIXEL* pOut, eKERNEL nKernel) {
  RunKernel<LinearBody<PIXEL>>(nKernel, row, fill, pOut);
}

template void LinearEvenRow<std::uint8_t>(const LinearRow&, std::uint8_t, std::uint8_t*, eKERNEL);
template void LinearEvenRow<std::int16_t>(const LinearRow&, std::int16_t, std::int16_t*, eKERNEL);
template void LinearEvenRow<std::uint16_t>(const LinearRow&, std::uint16_t, std::uint16_t*, eKERNEL);

}  // namespace mpr::reformat::detail
