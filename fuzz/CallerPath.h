// A section path of the caller's own in CMPR::m_pLine, for the harnesses of
// the members that read whatever path the object holds.
#pragma once

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "MPRAPI.h"

namespace mpr_fuzz {

// Replaces mpr.m_pLine by a path of points fnPoint() draws from the input: a
// rasterized segment between two of them (when it is short), or up to
// nMaxPoints loose points.
template <class FN>
void SetCallerPathFrom(CFuzzInput& in, CMPR& mpr, int nMaxPoints, FN fnPoint) {
  CLine* pPath = new CLine;
  const CPoint ptFrom = fnPoint();
  const CPoint ptTo = fnPoint();
  if (in.Bool() && IsShortSegment(ptFrom, ptTo)) {
    pPath->CreateLine(ptFrom, ptTo);
  } else {
    const int nPoints = in.Range(0, nMaxPoints);
    for (int i = 0; i < nPoints && !in.IsExhausted(); ++i) {
      CPoint pt = fnPoint();  // AddTail takes CList's ARG_TYPE, CPoint&
      pPath->m_PtLst.AddTail(pt);
    }
  }
  delete mpr.m_pLine;
  mpr.m_pLine = pPath;
}

}  // namespace mpr_fuzz
