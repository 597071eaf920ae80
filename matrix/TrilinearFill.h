// The trilinear fill of the 16-bit reslice, apart from its checks.
#pragma once

#include "Kernels.h"
#include "Point.h"

namespace mpr {

// Fills the nOutHeight x nOutWidth result pOut from the nCount blocks of
// nWidth x nHeight SAMPLE elements (std::uint16_t or std::int16_t): row r at
// z = r steps of dPixelSize / dSpacing, column c at c steps of
// (ptEnd - ptStart) / nOutWidth from ptStart, every pixel from the eight
// stored samples around it. Expects ptStart and ptEnd on the slice, both
// spacings positive and finite, nOutWidth and nOutHeight >= 1.
template <class SAMPLE>
void FillTrilinear(const char* const* ppBlock, int nCount, int nWidth, int nHeight, CPoint ptStart,
                   CPoint ptEnd, double dSpacing, double dPixelSize, int nOutWidth, int nOutHeight,
                   unsigned short* pOut, eKERNEL nKernel = eKERNEL::Best);

}  // namespace mpr
