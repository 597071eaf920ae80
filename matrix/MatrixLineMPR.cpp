#include <cstddef>
#include <cstring>

#include "Array.h"
#include "LinearFill.h"
#include "MPRAPI.h"
#include "MatrixAccess.h"
#include "MetaMatrix.h"
#include "MprInternal.h"
#include "SectionGeometry.h"

unsigned char* CMPR::LineMPR(CPoint ptStart, CPoint ptEnd, double dSpacing, int nWidth,
                             Array<MetaMatrix*>* pMatrixArray) {
  if (pMatrixArray == nullptr) {
    return nullptr;
  }
  const int nCount = pMatrixArray->GetCount();
  mpr::tagRESLICE_PLAN plan;
  if (!mpr::PlanFixedPitchReslice(ptStart, ptEnd, nCount, dSpacing, nWidth, &plan)) {
    return nullptr;
  }
  // Unlike list slices, matrices carry their own size: the path is laid and
  // checked against every matrix before any member changes, so that a stack
  // too small for the line is refused without a trace.
  CLine* pPath = mpr::NewSectionPath(ptStart, ptEnd, plan.nWidth);
  mpr::tagPATH_REACH reach;
  if (!mpr::MeasurePath(*pPath, plan.nWidth, nWidth, &reach) ||
      !mpr::StackHoldsReach(pMatrixArray, reach, 8)) {
    delete pPath;
    return nullptr;
  }
  SetWH(ptStart, ptEnd, nCount, dSpacing, mpr::kRowPitch8);
  mpr::ReplaceSectionPath(*this, pPath);

  unsigned char* pSection = GetSectionLine(ptStart, ptEnd, nWidth, pMatrixArray);
  MPR_ASSERT(pSection != nullptr);
  unsigned char* pOut =
      mpr::NewLinearImage(pSection, nCount, m_pLine->GetPtCount(), m_nWidth, m_nHeight, plan.nRowStep);
  delete[] pSection;
  return pOut;
}
