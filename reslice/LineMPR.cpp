#include <cstring>

#include "LinearFill.h"
#include "MPRAPI.h"
#include "MprInternal.h"
#include "SectionGeometry.h"

unsigned char* CMPR::LineMPR(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, CPtrList* pSliceLst,
                             int nWidth) {
  mpr::tagRESLICE_PLAN plan;
  if (pSliceLst == nullptr || !mpr::PlanFixedPitchReslice(ptStart, ptEnd, nCount, dSpacing, nWidth, &plan)) {
    return nullptr;
  }
  mpr::ApplyFixedPitchReslice(*this, ptStart, ptEnd, nCount, dSpacing);

  unsigned char* pSection = GetSectionLine(ptStart, ptEnd, nCount, pSliceLst, nWidth);
  const std::size_t nOut = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
  unsigned char* pOut = MPR_NEW unsigned char[nOut];
  // The fill writes every row of the columns the path reaches; only a path
  // shorter than the image leaves columns to the zero fill.
  const int nColumns = m_pLine->GetPtCount();
  if (nColumns < m_nWidth) {
    std::memset(pOut, 0, nOut);
  }
  mpr::FillLinearRows(pSection, nCount, nColumns, m_nWidth, m_nHeight, plan.nRowStep, pOut);
  delete[] pSection;
  return pOut;
}
