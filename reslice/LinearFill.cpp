#include "LinearFill.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "MPRAPI.h"
#include "MprInternal.h"
#include "RampFill.h"
#include "SampleTables.h"

namespace mpr {

// The slices of the ramp are the section block's rows; the row table says,
// for every output row, which interval it lies in and how far down it.
void FillLinearRows(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth, int nOutHeight,
                    int nRowStep, unsigned char* pOut, eKERNEL nKernel) {
  const std::size_t nStride = static_cast<std::size_t>(nOutWidth);
  const std::size_t nFill = static_cast<std::size_t>(nColumns);
  const std::size_t nRows = static_cast<std::size_t>(nOutHeight);
  CWorkArray<const char*> sectionRows(static_cast<std::size_t>(nCount));
  for (int i = 0; i < nCount; ++i) {
    sectionRows.Get()[i] = reinterpret_cast<const char*>(pSection) + static_cast<std::size_t>(i) * nStride;
  }
  // Rows of slice interval i ramp from slice i's byte towards slice
  // i + 1's; the last slice's own row holds its bytes, and every row after
  // it is 0.
  CWorkArray<tagROW_SAMPLE> rowTable(nRows);
  const int nLastRow = (nCount - 1) * nRowStep;
  for (int r = 0; r < nOutHeight; ++r) {
    tagROW_SAMPLE& row = rowTable.Get()[r];
    if (r < nLastRow) {
      const int i = r / nRowStep;
      const int nOffset = r - i * nRowStep;
      row = {i, i + 1, static_cast<double>(nRowStep - nOffset), static_cast<double>(nOffset)};
    } else if (r == nLastRow) {
      row = {nCount - 1, nCount - 1, 1.0, 0.0};
    } else {
      row = {-1, -1, 0.0, 0.0};
    }
  }
  CWorkArray<double> scratch(RampScratchDoubles(nFill));
  const tagSLICE_BASES slices = {sectionRows.Get(), static_cast<std::size_t>(nCount)};
  const tagROW_TABLE rows = {nRows, rowTable.Get()};
  FillRampRows(slices, nFill, rows, pOut, nStride, scratch.Get(), nKernel);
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
