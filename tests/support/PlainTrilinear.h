// The 16-bit trilinear reslice in its plain per-pixel form: eight loads and
// eight weight products for every output pixel, in the order the result is
// defined by. The library's fast path must reproduce it to the bit; the
// benchmark times it as the baseline of the 16-bit arithmetic.
#pragma once

#include <cstddef>

#include "MatrixAccess.h"
#include "Point.h"
#include "TrilinearAxis.h"

// Fills the nOutHeight x nOutWidth result pOut from the nCount blocks of
// nWidth x nHeight SAMPLE elements (std::uint16_t or std::int16_t), with the
// steps and walk of LineMPR16 for the line ptStart-ptEnd.
template <class SAMPLE>
void PlainTrilinear16(const char* const* ppBlock, int nCount, int nWidth, int nHeight, CPoint ptStart,
                      CPoint ptEnd, double dSpacing, double dPixelSize, int nOutWidth, int nOutHeight,
                      unsigned short* pOut) {
  const float fStepX = static_cast<float>(static_cast<double>(ptEnd.x - ptStart.x) / nOutWidth);
  const float fStepY = static_cast<float>(static_cast<double>(ptEnd.y - ptStart.y) / nOutWidth);
  const float fStepZ = static_cast<float>(dPixelSize / dSpacing);
  float z = 0.0f;
  for (int r = 0; r < nOutHeight; ++r) {
    const mpr::tagAXIS_NEIGHBOURS zAxis = mpr::AxisNeighbours(z, nCount);
    const float fz = zAxis.fFraction;
    const float wz = 1.0f - fz;
    const char* pBlock0 = ppBlock[zAxis.n0];
    const char* pBlock1 = ppBlock[zAxis.n1];
    unsigned short* pRow = pOut + static_cast<std::size_t>(r) * static_cast<std::size_t>(nOutWidth);
    float x = static_cast<float>(ptStart.x);
    float y = static_cast<float>(ptStart.y);
    for (int c = 0; c < nOutWidth; ++c) {
      const mpr::tagAXIS_NEIGHBOURS xAxis = mpr::AxisNeighbours(x, nWidth);
      const mpr::tagAXIS_NEIGHBOURS yAxis = mpr::AxisNeighbours(y, nHeight);
      const float fx = xAxis.fFraction;
      const float fy = yAxis.fFraction;
      const float wx = 1.0f - fx;
      const float wy = 1.0f - fy;
      const std::ptrdiff_t n00 = static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n0;
      const std::ptrdiff_t n01 = static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n1;
      const std::ptrdiff_t n10 = static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n0;
      const std::ptrdiff_t n11 = static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n1;
      const double v = static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n00)) * wx * wy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n01)) * fx * wy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n10)) * wx * fy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n11)) * fx * fy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n00)) * wx * wy * fz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n01)) * fx * wy * fz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n10)) * wx * fy * fz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n11)) * fx * fy * fz + 0.5;
      pRow[c] = static_cast<unsigned short>(static_cast<long long>(v) & 0xFFFF);
      x += fStepX;
      y += fStepY;
    }
    z += fStepZ;
  }
}
