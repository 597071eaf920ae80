#include "LinearFill.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "Kernels.h"
#include "MPRAPI.h"
#include "MprInternal.h"

namespace mpr {
namespace {

// The ramp of interval i at column c is the record (nBase p, nStartRow
// i * nRowStep, dSlope (q - p) / nRowStep) of the column-by-column form;
// the output is written row by row, so the records of one interval are held
// for all columns at once, as doubles, and every row of the interval reads
// them in turn. A row at offset 0 is 0 * slope + p = p exactly: the slice's
// own bytes.
MPR_INLINE_KERNEL void FillIntervals(const unsigned char* pSection, int nCount, std::size_t nFill,
                                     std::size_t nStride, int nOutHeight, int nRowStep, double* pSlope,
                                     double* pBase, unsigned char* pOut) {
  // log2(nRowStep) for a power of two up to 2^16 (where the weighted sums
  // below stay within 32 bits), otherwise -1.
  int nShift = -1;
  for (int k = 0; k <= 16; ++k) {
    if (nRowStep == 1 << k) {
      nShift = k;
    }
  }
  for (int i = 0; i + 1 < nCount; ++i) {
    const int nStartRow = i * nRowStep;
    if (nStartRow >= nOutHeight) {
      break;
    }
    const unsigned char* pUpper = pSection + static_cast<std::size_t>(i) * nStride;
    const unsigned char* pLower = pUpper + nStride;
    std::memcpy(pOut + static_cast<std::size_t>(nStartRow) * nStride, pUpper, nFill);
    const int nEndRow = nStartRow + nRowStep < nOutHeight ? nStartRow + nRowStep : nOutHeight;
    if (nStartRow + 1 >= nEndRow) {
      continue;
    }
    if (nShift >= 0) {
      // nRowStep = 2^nShift: (q - p) / nRowStep, its product with the offset
      // and the sum with p are all exact in double, so the truncated value
      // is the floor of ((nRowStep - offset) * p + offset * q) / nRowStep,
      // which is never negative: integer arithmetic gives the same byte.
      for (int r = nStartRow + 1; r < nEndRow; ++r) {
        const unsigned int nLowerWeight = static_cast<unsigned int>(r - nStartRow);
        const unsigned int nUpperWeight = static_cast<unsigned int>(nRowStep) - nLowerWeight;
        unsigned char* pRow = pOut + static_cast<std::size_t>(r) * nStride;
        for (std::size_t c = 0; c < nFill; ++c) {
          pRow[c] =
              static_cast<unsigned char>((nUpperWeight * pUpper[c] + nLowerWeight * pLower[c]) >> nShift);
        }
      }
      continue;
    }
    for (std::size_t c = 0; c < nFill; ++c) {
      const int p = pUpper[c];
      const int q = pLower[c];
      // The ramp starts at p on slice i's row and would reach q on the next
      // slice's row, nRowStep rows further down.
      pSlope[c] = static_cast<double>(q - p) / nRowStep;
      pBase[c] = p;
    }
    for (int r = nStartRow + 1; r < nEndRow; ++r) {
      const double dOffset = r - nStartRow;
      unsigned char* pRow = pOut + static_cast<std::size_t>(r) * nStride;
      for (std::size_t c = 0; c < nFill; ++c) {
        // (offset * slope) + base, truncated: stays between p and q, so the
        // conversion is always defined; the low 8 bits are the value.
        pRow[c] = static_cast<unsigned char>(static_cast<int>(dOffset * pSlope[c] + pBase[c]));
      }
    }
  }
}

void FillIntervalsPortable(const unsigned char* pSection, int nCount, std::size_t nFill, std::size_t nStride,
                           int nOutHeight, int nRowStep, double* pSlope, double* pBase, unsigned char* pOut) {
  FillIntervals(pSection, nCount, nFill, nStride, nOutHeight, nRowStep, pSlope, pBase, pOut);
}

#if MPR_AVX2_KERNELS
MPR_TARGET_AVX2 void FillIntervalsAvx2(const unsigned char* pSection, int nCount, std::size_t nFill,
                                       std::size_t nStride, int nOutHeight, int nRowStep, double* pSlope,
                                       double* pBase, unsigned char* pOut) {
  FillIntervals(pSection, nCount, nFill, nStride, nOutHeight, nRowStep, pSlope, pBase, pOut);
}
#endif

}  // namespace

void FillLinearRows(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth, int nOutHeight,
                    int nRowStep, unsigned char* pOut, eKERNEL nKernel) {
  const std::size_t nStride = static_cast<std::size_t>(nOutWidth);
  const std::size_t nFill = static_cast<std::size_t>(nColumns);
  CWorkArray<double> slopes(nFill);
  CWorkArray<double> bases(nFill);
#if MPR_AVX2_KERNELS
  if (UseAvx2(nKernel)) {
    FillIntervalsAvx2(pSection, nCount, nFill, nStride, nOutHeight, nRowStep, slopes.Get(), bases.Get(),
                      pOut);
  } else {
    FillIntervalsPortable(pSection, nCount, nFill, nStride, nOutHeight, nRowStep, slopes.Get(), bases.Get(),
                          pOut);
  }
#else
  static_cast<void>(nKernel);
  FillIntervalsPortable(pSection, nCount, nFill, nStride, nOutHeight, nRowStep, slopes.Get(), bases.Get(),
                        pOut);
#endif
  // The last slice's own row, when inside the image, holds its bytes; the
  // rows after it stay 0.
  const int nLastRow = (nCount - 1) * nRowStep;
  for (int r = nLastRow; r < nOutHeight; ++r) {
    unsigned char* pRow = pOut + static_cast<std::size_t>(r) * nStride;
    if (r == nLastRow) {
      std::memcpy(pRow, pSection + static_cast<std::size_t>(nCount - 1) * nStride, nFill);
    } else {
      std::memset(pRow, 0, nFill);
    }
  }
}

unsigned char* NewLinearImage(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth,
                              int nOutHeight, int nRowStep) {
  const std::size_t nOut = static_cast<std::size_t>(nOutWidth) * static_cast<std::size_t>(nOutHeight);
  // Held until the fill, which allocates too, is through.
  std::unique_ptr<unsigned char[]> pOut(MPR_NEW unsigned char[nOut]);
  // The fill writes every row of the columns the path reaches; only a path
  // shorter than the image leaves columns to the zero fill.
  if (nColumns < nOutWidth) {
    std::memset(pOut.get(), 0, nOut);
  }
  FillLinearRows(pSection, nCount, nColumns, nOutWidth, nOutHeight, nRowStep, pOut.get());
  return pOut.release();
}

}  // namespace mpr
