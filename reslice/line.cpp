/*
 * Rebuilds a line's pixel path through WalkLine, clearing old points first.
 */
#include "line.h"

#include "LineWalk.h"

int Round(double x) { return mpr::RoundHalfAway(x); }

void CLine::CreateLine(CPoint ptFrom, CPoint ptTo) {
  ClearPtLst();
  mpr::WalkLine(ptFrom, ptTo, [this](CPoint pt) { m_PtLst.AddTail(pt); });
}
