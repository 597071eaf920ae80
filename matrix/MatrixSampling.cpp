#include <cstddef>
#include <cstring>
#include <new>

#include "Array.h"
#include "MPRAPI.h"
#include "MatrixAccess.h"
#include "MetaMatrix.h"
#include "MprInternal.h"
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

  mpr::CWorkArray<std::ptrdiff_t> offsets(static_cast<std::size_t>(nColumns));
  std::ptrdiff_t* pOffset = offsets.Get();
  std::memset(pOffset, 0, sizeof(std::ptrdiff_t) * static_cast<std::size_t>(nColumns));
  int i = 0;
  POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
    pOffset[i++] = static_cast<std::ptrdiff_t>(pt.y) * nStride + pt.x;
  }

  const std::size_t nBlock = static_cast<std::size_t>(nColumns) * static_cast<std::size_t>(nCount);
  ELEMENT* pSection = MPR_NEW ELEMENT[nBlock];
  std::memset(pSection, 0, sizeof(ELEMENT) * nBlock);

  ArrayIterator<MetaMatrix*> it(pMatrixArray);
  // The image-matrix library's iterator advances by postfix ++ only.
  // cppcheck-suppress postfixOperator
  for (int r = 0; r < nCount && it.IsValid(); ++r, it++) {
    MetaMatrix* pMatrix = *it.GetCurrent();
    // A null matrix leaves its row zero, as a null slice of a list does.
    if (pMatrix == nullptr) {
      continue;
    }
    const char* pPixels = pMatrix->GetPixelData();
    ELEMENT* pRow = pSection + static_cast<std::size_t>(r) * static_cast<std::size_t>(nColumns);
    // The next matrix's samples are asked for while this one is read (see
    // the list form of GetSectionLine).
    ArrayIterator<MetaMatrix*> itNext(it);
    itNext++;  // cppcheck-suppress postfixOperator
    MetaMatrix* pNextMatrix = r + 1 < nCount && itNext.IsValid() ? *itNext.GetCurrent() : nullptr;
    const char* pNextPixels = pNextMatrix != nullptr ? pNextMatrix->GetPixelData() : nullptr;
    if (pNextPixels != nullptr) {
      for (int c = 0; c < nColumns; ++c) {
        mpr::PrefetchForRead(pNextPixels + pOffset[c] * static_cast<std::ptrdiff_t>(sizeof(ELEMENT)));
        pRow[c] = mpr::LoadElement<ELEMENT>(pPixels, pOffset[c]);
      }
    } else {
      for (int c = 0; c < nColumns; ++c) {
        pRow[c] = mpr::LoadElement<ELEMENT>(pPixels, pOffset[c]);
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
