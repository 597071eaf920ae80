#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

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
  // too small for the line is refused without a trace. Everything else is
  // made before the new size and path are kept, so that running out of
  // memory is refused the same way.
  try {
    std::unique_ptr<CLine> pPath(mpr::NewSectionPath(ptStart, ptEnd, plan.nWidth));
    mpr::tagPATH_REACH reach;
    if (!mpr::MeasurePath(*pPath, plan.nWidth, nWidth, &reach) ||
        !mpr::StackHoldsReach(pMatrixArray, reach, 8)) {
      return nullptr;
    }
    mpr::CTrialSection trial(*this, plan.nWidth, plan.nHeight, pPath.release());
    // Checked above: only memory can fail the read.
    std::unique_ptr<unsigned char[]> pSection(GetSectionLine(ptStart, ptEnd, nWidth, pMatrixArray));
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
