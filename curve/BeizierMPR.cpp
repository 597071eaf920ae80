#include <cstddef>
#include <cstring>

#include "MPRAPI.h"
#include "MprInternal.h"
#include "SectionGeometry.h"

unsigned char* CMPR::BeizierMPR(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing,
                                CPtrList* pSliceLst, int nWidth) {
  mpr::tagRESLICE_PLAN plan;
  if (pSliceLst == nullptr || !mpr::PlanFixedPitchReslice(ptStart, ptEnd, nCount, dSpacing, nWidth, &plan)) {
    return nullptr;
  }
  mpr::ApplyFixedPitchReslice(*this, ptStart, ptEnd, nCount, dSpacing);

  unsigned char* pSection = GetSectionLine(ptStart, ptEnd, nCount, pSliceLst, nWidth);
  const std::size_t nStride = static_cast<std::size_t>(m_nWidth);
  const std::size_t nOut = nStride * static_cast<std::size_t>(m_nHeight);
  unsigned char* pOut = MPR_NEW unsigned char[nOut];
  std::memset(pOut, 0, nOut);

  for (int j = 0; j < m_nWidth; ++j) {
    if (GetColorSampleCount() > 0) {
      ClearSampleLst();
    }
    for (int i = 0; i < nCount; ++i) {
      tagPT_COLOR ptColor;
      ptColor.ptPos = CPoint(j, i * plan.nRowStep);
      ptColor.nColor = pSection[static_cast<std::size_t>(i) * nStride + static_cast<std::size_t>(j)];
      AddSimplePoint(ptColor);
    }
    // The chain leaves out its own start, the first slice's value on row 0;
    // chain points that round to row 0 still overwrite it below.
    pOut[j] = pSection[j];
    BrizerRevert();

    // A point is (row, grey value). Only rows of the image are written, so
    // the last slice's row, which can be m_nHeight itself, and anything a
    // caller left in m_AllLineLst stay inside the buffer.
    POSITION posLine = m_AllLineLst.GetHeadPosition();
    while (posLine != nullptr) {
      CLine* pLine = m_AllLineLst.GetNext(posLine);
      if (pLine == nullptr) {
        continue;
      }
      POSITION posPt = pLine->m_PtLst.GetHeadPosition();
      while (posPt != nullptr) {
        const CPoint& pt = pLine->m_PtLst.GetNext(posPt);
        if (pt.x >= 0 && pt.x < m_nHeight) {
          // Low 8 bits of the grey value, taken modulo 256 for any int.
          pOut[static_cast<std::size_t>(pt.x) * nStride + static_cast<std::size_t>(j)] =
              static_cast<unsigned char>(static_cast<unsigned int>(pt.y));
        }
      }
    }
    ClearAllLine();
  }
  delete[] pSection;
  return pOut;
}
