#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "Array.h"
#include "Gather.h"
#include "MPRAPI.h"
#include "MatrixAccess.h"
#include "MetaMatrix.h"
#include "MprInternal.h"
#include "SampleTables.h"
#include "SectionGeometry.h"

namespace {

// One gather for both element sizes: column i of row r is element (y * nStride
// + x) of matrix r's block at path point i. Everything that could make a
// read leave a block is checked before anything is allocated.
template <class ELEMENT>
ELEMENT* SampleMatrixSection(CMPR& mpr, int nStride, Array<MetaMatrix*>* pMatrixArray) {
  constexpr int kReadBits = static_cast<int>(8 * sizeof(ELEMENT));
  if (pMatrixArray == nullptr || mpr.m_pLine == nullptr || mpr.m_nWidth < 1) {
    return nullptr;
  }
  const int nColumns = mpr.m_nWidth;
  const int nCount = pMatrixArray->GetCount();
  mpr::tagPATH_REACH reach;
  if (!mpr::FitsIntBuffer(nColumns, nCount) || !mpr::MeasurePath(*mpr.m_pLine, nColumns, nStride, &reach) ||
      !mpr::StackHoldsReach(pMatrixArray, reach, kReadBits)) {
    return nullptr;
  }

  // One column per path point, sized by the path (columns past it read
  // element 0, filled below), in bytes from a block's start.
  const std::size_t nPathColumns = static_cast<std::size_t>(mpr.m_pLine->GetPtCount());
  mpr::CWorkArray<std::ptrdiff_t> offsets(nPathColumns);
  std::size_t c = 0;
  POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
    offsets.Get()[c++] =
        (static_cast<std::ptrdiff_t>(pt.y) * nStride + pt.x) * static_cast<std::ptrdiff_t>(sizeof(ELEMENT));
  }
  // Row r reads matrix r; a null matrix leaves its row zero, as a null slice
  // of a list does.
  const std::size_t nRows = static_cast<std::size_t>(nCount);
  mpr::CWorkArray<const char*> bases(nRows);
  mpr::CWorkArray<mpr::tagROW_SAMPLE> rowTable(nRows);
  std::size_t nFound = 0;
  ArrayIterator<MetaMatrix*> it(pMatrixArray);
  // The image-matrix library's iterator advances by postfix ++ only.
  // cppcheck-suppress postfixOperator
  for (; nFound < nRows && it.IsValid(); ++nFound, it++) {
    MetaMatrix* pMatrix = *it.GetCurrent();
    bases.Get()[nFound] = pMatrix != nullptr ? pMatrix->GetPixelData() : nullptr;
    rowTable.Get()[nFound] = {static_cast<int>(nFound), static_cast<int>(nFound), 1.0, 0.0};
  }

  const std::size_t nBlock = static_cast<std::size_t>(nColumns) * nRows;
  ELEMENT* pSection = MPR_NEW ELEMENT[nBlock];
  std::memset(pSection, 0, sizeof(ELEMENT) * nBlock);
  const mpr::tagSLICE_BASES slices = {bases.Get(), nFound};
  const mpr::tagCOLUMN_TABLE columns = {nPathColumns, mpr::kNearestTaps, offsets.Get(), nullptr,
                                        nullptr,      nullptr,           nullptr};
  const mpr::tagROW_TABLE rows = {nFound, rowTable.Get()};
  mpr::GatherNearest<ELEMENT>(slices, columns, rows, pSection, static_cast<std::size_t>(nColumns));
  if (nPathColumns < static_cast<std::size_t>(nColumns)) {
    for (std::size_t r = 0; r < nFound; ++r) {
      if (bases.Get()[r] != nullptr) {
        const ELEMENT first = mpr::LoadElement<ELEMENT>(bases.Get()[r], 0);
        ELEMENT* pRow = pSection + r * static_cast<std::size_t>(nColumns);
        std::fill(pRow + nPathColumns, pRow + nColumns, first);
      }
    }
  }
  return pSection;
}

}  // namespace

unsigned char* CMPR::GetSectionLine(CPoint /*ptStart*/, CPoint /*ptEnd*/, int nWidth,
                                    Array<MetaMatrix*>* pMatrixArray) try {
  return SampleMatrixSection<unsigned char>(*this, nWidth, pMatrixArray);
} catch (const std::bad_alloc&) {
  return nullptr;
}

unsigned short* CMPR::GetSectionLine16(CPoint /*ptStart*/, CPoint /*ptEnd*/, int nWidth,
                                       Array<MetaMatrix*>* pMatrixArray) try {
  return SampleMatrixSection<unsigned short>(*this, nWidth, pMatrixArray);
} catch (const std::bad_alloc&) {
  return nullptr;
}
