#include <memory>
#include <new>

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
  // Everything is made before the new size and path are kept: a call that
  // runs out of memory is refused like any other.
  try {
    mpr::CTrialSection trial(*this, plan.nWidth, plan.nHeight,
                             mpr::NewSectionPath(ptStart, ptEnd, plan.nWidth));
    // The plan's path lies on the slices, so only memory can fail the read.
    std::unique_ptr<unsigned char[]> pSection(GetSectionLine(ptStart, ptEnd, nCount, pSliceLst, nWidth));
    if (pSection == nullptr) {
      return nullptr;
    }
    unsigned char* pOut = mpr::NewLinearImage(pSection.get(), nCount, m_pLine->GetPtCount(), m_nWidth,
                                              m_nHeight, plan.nRowStep);
    trial.Keep();
    return pOut;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
