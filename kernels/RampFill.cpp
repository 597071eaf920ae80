#include "RampFill.h"

#include <cstring>

namespace mpr {
namespace {

// log2(nLength) for a power of two up to 2^16 (where the weighted sums
// below stay within 32 bits), otherwise -1.
int PowerOfTwoShift(int nLength) {
  for (int k = 0; k <= 16; ++k) {
    if (nLength == 1 << k) {
      return k;
    }
  }
  return -1;
}

// The ramp of a column is (offset * slope) + p, slope (q - p) / length. The
// slopes and bases of the slice pair in use are held for all columns, as
// doubles, and every row of the pair reads them in turn; a row at offset 0
// is 0 * slope + p = p exactly: the slice's own bytes.
struct tagRAMP_BODY {
  template <eKERNEL>
  MPR_INLINE_KERNEL static void Run(const tagSLICE_BASES& slices, std::size_t nColumns,
                                    const tagROW_TABLE& rows, unsigned char* pOut, std::size_t nOutStride,
                                    double* pScratch) {
    double* const pSlope = pScratch;
    double* const pBase = pScratch + nColumns;
    // The pair and length whose slopes pSlope holds.
    int nHeld0 = -1;
    int nHeld1 = -1;
    int nHeldLength = 0;
    for (std::size_t r = 0; r < rows.nRows; ++r) {
      const tagROW_SAMPLE& row = rows.pRow[r];
      unsigned char* pRow = pOut + r * nOutStride;
      if (row.nSlice0 < 0) {
        std::memset(pRow, 0, nColumns);
        continue;
      }
      const unsigned char* pUpper = reinterpret_cast<const unsigned char*>(slices.ppBase[row.nSlice0]);
      if (row.dWeight1 == 0.0) {
        std::memcpy(pRow, pUpper, nColumns);
        continue;
      }
      const unsigned char* pLower = reinterpret_cast<const unsigned char*>(slices.ppBase[row.nSlice1]);
      const int nLength = static_cast<int>(row.dWeight0 + row.dWeight1);
      const int nShift = PowerOfTwoShift(nLength);
      if (nShift >= 0) {
        // length = 2^nShift: (q - p) / length, its product with the offset
        // and the sum with p are all exact in double, so the truncated
        // value is the floor of ((length - offset) * p + offset * q) /
        // length, which is never negative: integer arithmetic gives the
        // same byte.
        const unsigned int nLowerWeight = static_cast<unsigned int>(row.dWeight1);
        const unsigned int nUpperWeight = static_cast<unsigned int>(nLength) - nLowerWeight;
        for (std::size_t c = 0; c < nColumns; ++c) {
          pRow[c] =
              static_cast<unsigned char>((nUpperWeight * pUpper[c] + nLowerWeight * pLower[c]) >> nShift);
        }
        continue;
      }
      if (row.nSlice0 != nHeld0 || row.nSlice1 != nHeld1 || nLength != nHeldLength) {
        for (std::size_t c = 0; c < nColumns; ++c) {
          const int p = pUpper[c];
          const int q = pLower[c];
          pSlope[c] = static_cast<double>(q - p) / nLength;
          pBase[c] = p;
        }
        nHeld0 = row.nSlice0;
        nHeld1 = row.nSlice1;
        nHeldLength = nLength;
      }
      const double dOffset = row.dWeight1;
      for (std::size_t c = 0; c < nColumns; ++c) {
        // (offset * slope) + base, truncated: stays between p and q, so the
        // conversion is always defined; the low 8 bits are the value.
        pRow[c] = static_cast<unsigned char>(static_cast<int>(dOffset * pSlope[c] + pBase[c]));
      }
    }
  }
};

}  // namespace

void FillRampRows(const tagSLICE_BASES& slices, std::size_t nColumns, const tagROW_TABLE& rows,
                  unsigned char* pOut, std::size_t nOutStride, double* pScratch, eKERNEL nKernel) {
  RunKernel<tagRAMP_BODY>(nKernel, slices, nColumns, rows, pOut, nOutStride, pScratch);
}

}  // namespace mpr
