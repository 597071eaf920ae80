#include <cstddef>
#include <cstring>
#include <new>

#include "Gather.h"
#include "MPRAPI.h"
#include "MprInternal.h"
#include "SampleTables.h"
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

  // One column per path point, sized by the path: columns past it read
  // pixel (0, 0), filled below. Offsets in ptrdiff_t: y * nWidth may exceed
  // the int range on tall slices.
  const std::size_t nPathColumns = static_cast<std::size_t>(m_pLine->GetPtCount());
  mpr::CWorkArray<std::ptrdiff_t> offsets(nPathColumns);
  std::size_t c = 0;
  pos = m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = m_pLine->m_PtLst.GetNext(pos);
    offsets.Get()[c++] = static_cast<std::ptrdiff_t>(pt.y) * nWidth + pt.x;
  }

  const std::size_t nColumns = static_cast<std::size_t>(m_nWidth);
  const std::size_t nBlock = nColumns * static_cast<std::size_t>(nCount);
  // Slices past nCount have no row; a null slice leaves its row zero. Row r
  // reads slice r.
  const std::size_t nListed = pSliceLst != nullptr ? static_cast<std::size_t>(pSliceLst->GetCount()) : 0;
  const std::size_t nRows =
      nListed < static_cast<std::size_t>(nCount) ? nListed : static_cast<std::size_t>(nCount);
  mpr::CWorkArray<const char*> bases(nRows);
  mpr::CWorkArray<mpr::tagROW_SAMPLE> rowTable(nRows);
  if (nRows > 0) {
    pos = pSliceLst->GetHeadPosition();
    for (std::size_t r = 0; r < nRows; ++r) {
      bases.Get()[r] = static_cast<const char*>(pSliceLst->GetNext(pos));
      rowTable.Get()[r] = {static_cast<int>(r), static_cast<int>(r), 1.0, 0.0};
    }
  }

  unsigned char* pSection = MPR_NEW unsigned char[nBlock > 0 ? nBlock : 1];
  std::memset(pSection, 0, nBlock > 0 ? nBlock : 1);
  const mpr::tagSLICE_BASES slices = {bases.Get(), nRows};
  const mpr::tagCOLUMN_TABLE columns = {nPathColumns, mpr::kNearestTaps, offsets.Get(), nullptr,
                                        nullptr,      nullptr,           nullptr};
  const mpr::tagROW_TABLE rows = {nRows, rowTable.Get()};
  mpr::GatherNearest<unsigned char>(slices, columns, rows, pSection, nColumns);
  if (nPathColumns < nColumns) {
    for (std::size_t r = 0; r < nRows; ++r) {
      if (bases.Get()[r] != nullptr) {
        std::memset(pSection + r * nColumns + nPathColumns, static_cast<unsigned char>(bases.Get()[r][0]),
                    nColumns - nPathColumns);
      }
    }
  }
  return pSection;
} catch (const std::bad_alloc&) {
  // Nothing is kept: the block is allocated last.
  return nullptr;
}
