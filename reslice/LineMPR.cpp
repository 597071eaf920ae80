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
  unsigned char* pOut =
      mpr::NewLinearImage(pSection, nCount, m_pLine->GetPtCount(), m_nWidth, m_nHeight, plan.nRowStep);
  delete[] pSection;
  return pOut;
}
