#include "line.h"

#include <climits>
#include <cmath>
#include <cstdlib>

int Round(double x) {
  if (std::isnan(x)) {
    return 0;
  }
  const double t = std::trunc(x);
  if (x > 0) {
    if (t >= static_cast<double>(INT_MAX)) {
      return INT_MAX;
    }
    const int n = static_cast<int>(t);
    return (x - t >= 0.5) ? n + 1 : n;
  }
  if (t <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  const int n = static_cast<int>(t);
  return (t - x >= 0.5) ? n - 1 : n;
}

void CLine::CreateLine(CPoint ptFrom, CPoint ptTo) {
  // Differences in 64 bits: equal to the int difference wherever that does
  // not overflow, and defined for every pair of points.
  const double dx = static_cast<double>(static_cast<long long>(ptTo.x) - ptFrom.x);
  const double dy = static_cast<double>(static_cast<long long>(ptTo.y) - ptFrom.y);
  const double n = (std::fabs(dx) > std::fabs(dy)) ? std::fabs(dx) : std::fabs(dy);

  ClearPtLst();
  if (n == 0) {
    return;
  }
  const double incX = dx / n;
  const double incY = dy / n;

  // The position is accumulated by repeated addition, not recomputed from the
  // step number: the rounding of the running sum is part of the result.
  double x = ptFrom.x;
  double y = ptFrom.y;
  CPoint ptCur = ptFrom;
  // The longer axis moves exactly one pixel per step, so after n steps the
  // walk is at ptTo; the step bound only guards against a rounding surprise.
  for (double nStep = 0; (ptCur.x != ptTo.x || ptCur.y != ptTo.y) && nStep < n; ++nStep) {
    x += incX;
    y += incY;
    ptCur = CPoint(Round(x), Round(y));
    m_PtLst.AddTail(ptCur);
  }
}
