#include <cstring>
#include <new>

#include "MPRAPI.h"
#include "MprInternal.h"
#include "SectionGeometry.h"

unsigned char* CMPR::GetSectionLine(CPoint /*ptStart*/, CPoint /*ptEnd*/, int nCount, CPtrList* pSliceLst,
                                    int nWidth) try {
  if (m_pLine == nullptr || m_nWidth < 1 || nCount < 0 || m_pLine->GetPtCount() > m_nWidth ||
      !mpr::FitsIntBuffer(m_nWidth, nCount)) {
    return nullptr;
  }
  // The path is checked whole before anything is allocated, so a refused call
  // leaves nothing behind.
  POSITION pos = m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = m_pLine->m_PtLst.GetNext(pos);
    if (pt.x < 0 || pt.x >= nWidth || pt.y < 0) {
      return nullptr;
    }
  }

  // Offsets in ptrdiff_t: y * nWidth may exceed the int range on tall slices.
  mpr::CWorkArray<std::ptrdiff_t> offsets(static_cast<std::size_t>(m_nWidth));
  std::ptrdiff_t* pOffset = offsets.Get();
  std::memset(pOffset, 0, sizeof(std::ptrdiff_t) * static_cast<std::size_t>(m_nWidth));
  int c = 0;
  pos = m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = m_pLine->m_PtLst.GetNext(pos);
    pOffset[c++] = static_cast<std::ptrdiff_t>(pt.y) * nWidth + pt.x;
  }

  const std::size_t nBlock = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(nCount);
  unsigned char* pSection = MPR_NEW unsigned char[nBlock > 0 ? nBlock : 1];
  std::memset(pSection, 0, nBlock > 0 ? nBlock : 1);

  if (pSliceLst != nullptr) {
    int r = 0;
    pos = pSliceLst->GetHeadPosition();
    // Slices past nCount have no row; a null slice leaves its row zero.
    while (pos != nullptr && r < nCount) {
      const unsigned char* pSlice = static_cast<const unsigned char*>(pSliceLst->GetNext(pos));
      // The next slice's bytes are asked for while this one is read: the
      // path crosses a row per pixel or so, and the reads would otherwise
      // wait for memory a few lines at a time.
      POSITION posNext = pos;
      const unsigned char* pNext = posNext != nullptr && r + 1 < nCount
                                       ? static_cast<const unsigned char*>(pSliceLst->GetNext(posNext))
                                       : nullptr;
      if (pSlice != nullptr) {
        unsigned char* pRow = pSection + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nWidth);
        if (pNext != nullptr) {
          for (int i = 0; i < m_nWidth; ++i) {
            mpr::PrefetchForRead(pNext + pOffset[i]);
            pRow[i] = pSlice[pOffset[i]];
          }
        } else {
          for (int i = 0; i < m_nWidth; ++i) {
            pRow[i] = pSlice[pOffset[i]];
          }
        }
      }
      ++r;
    }
  }
  return pSection;
} catch (const std::bad_alloc&) {
  // Nothing is kept: the block is allocated last.
  return nullptr;
}
