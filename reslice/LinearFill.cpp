#include "LinearFill.h"

#include <algorithm>
#include <cstddef>

#include "MPRAPI.h"
#include "MprInternal.h"

namespace mpr {

void FillLinearRows(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth, int nOutHeight,
                    int nRowStep, unsigned char* pOut) {
  const std::size_t nStride = static_cast<std::size_t>(nOutWidth);
  const int nLastRow = (nCount - 1) * nRowStep;
  tagLINE_SLOPE* pSlope = MPR_NEW tagLINE_SLOPE[nCount];

  for (int c = 0; c < nColumns; ++c) {
    std::fill(pSlope, pSlope + nCount, tagLINE_SLOPE{0, 0, 0.0});
    for (int i = 0; i + 1 < nCount; ++i) {
      const int p = pSection[static_cast<std::size_t>(i) * nStride + c];
      const int q = pSection[static_cast<std::size_t>(i + 1) * nStride + c];
      pSlope[i].nBase = p;
      pSlope[i].nStartRow = i * nRowStep;
      // The ramp starts at p on slice i's row and would reach q on the next
      // slice's row, nRowStep rows further down.
      pSlope[i].dSlope = static_cast<double>(q - p) / nRowStep;
    }
    for (int r = 0; r < nOutHeight; ++r) {
      const int k = r / nRowStep;
      unsigned char nValue = 0;
      if (k < nCount - 1) {
        const tagLINE_SLOPE& slope = pSlope[k];
        // (offset * slope) + base, truncated: stays between p and q, so the
        // conversion is always defined.
        const double dValue = (r - slope.nStartRow) * slope.dSlope + slope.nBase;
        nValue = static_cast<unsigned char>(static_cast<int>(dValue) & 0xFF);
      } else if (r == nLastRow) {
        nValue = pSection[static_cast<std::size_t>(nCount - 1) * nStride + c];
      }
      pOut[static_cast<std::size_t>(r) * nStride + c] = nValue;
    }
  }
  delete[] pSlope;
}

}  // namespace mpr
