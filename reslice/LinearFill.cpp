#include "LinearFill.h"

#include <cstddef>
#include <cstring>

#include "MPRAPI.h"
#include "MprInternal.h"

namespace mpr {

void FillLinearRows(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth, int nOutHeight,
                    int nRowStep, unsigned char* pOut) {
  const std::size_t nStride = static_cast<std::size_t>(nOutWidth);
  const std::size_t nFill = static_cast<std::size_t>(nColumns);
  // The ramp of interval i at column c is the record (nBase p, nStartRow
  // i * nRowStep, dSlope (q - p) / nRowStep) of the column-by-column form;
  // the output is written row by row, so the records of one interval are
  // held for all columns at once, as doubles, and every row below the
  // interval's first reads them in turn.
  CWorkArray<double> slopes(nFill);
  CWorkArray<double> bases(nFill);
  double* pSlope = slopes.Get();
  double* pBase = bases.Get();
  for (int i = 0; i + 1 < nCount; ++i) {
    const int nStartRow = i * nRowStep;
    if (nStartRow >= nOutHeight) {
      break;
    }
    const unsigned char* pUpper = pSection + static_cast<std::size_t>(i) * nStride;
    const unsigned char* pLower = pUpper + nStride;
    for (std::size_t c = 0; c < nFill; ++c) {
      const int p = pUpper[c];
      const int q = pLower[c];
      // The ramp starts at p on slice i's row and would reach q on the next
      // slice's row, nRowStep rows further down.
      pSlope[c] = static_cast<double>(q - p) / nRowStep;
      pBase[c] = p;
    }
    const int nEndRow = nStartRow + nRowStep < nOutHeight ? nStartRow + nRowStep : nOutHeight;
    for (int r = nStartRow; r < nEndRow; ++r) {
      const double dOffset = r - nStartRow;
      unsigned char* pRow = pOut + static_cast<std::size_t>(r) * nStride;
      for (std::size_t c = 0; c < nFill; ++c) {
        // (offset * slope) + base, truncated: stays between p and q, so the
        // conversion is always defined.
        pRow[c] = static_cast<unsigned char>(static_cast<int>(dOffset * pSlope[c] + pBase[c]) & 0xFF);
      }
    }
  }
  // The last slice's own row, when inside the image, holds its bytes; the
  // rows after it stay 0.
  const int nLastRow = (nCount - 1) * nRowStep;
  for (int r = nLastRow > 0 ? nLastRow : 0; r < nOutHeight; ++r) {
    unsigned char* pRow = pOut + static_cast<std::size_t>(r) * nStride;
    if (r == nLastRow) {
      std::memcpy(pRow, pSection + static_cast<std::size_t>(nCount - 1) * nStride, nFill);
    } else {
      std::memset(pRow, 0, nFill);
    }
  }
}

}  // namespace mpr
