// The rounding rule and the pixel walk of CLine, inline so that the reslices
// can draw a segment straight into an image without building its path.
#pragma once

#include <climits>
#include <cmath>

#include "Point.h"

namespace mpr {

// Round: nearest integer, exact halves away from zero; NaN gives 0, values
// beyond the int range saturate.
inline int RoundHalfAway(double x) {
  // Inside +-(2^31 - 1) truncation through int is exact and n +- 1 cannot
  // overflow: the same result as the general form below, without a call to
  // trunc where the instruction set has no rounding instruction. NaN fails
  // both comparisons.
  if (x > -2147483647.0 && x < 2147483647.0) {
    const int n = static_cast<int>(x);
    const double t = n;
    if (x > 0) {
      return (x - t >= 0.5) ? n + 1 : n;
    }
    return (t - x >= 0.5) ? n - 1 : n;
  }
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

// Calls fnVisit(CPoint) for the pixels of CLine::CreateLine(ptFrom, ptTo), in
// path order: ptFrom left out, ptTo included, none for equal ends.
//
// The walk is a digital differential analyser: n = max(|dx|, |dy|) steps of
// (dx / n, dy / n), the position accumulated in double (not recomputed from
// the step number: the rounding of the running sum is part of the result)
// and rounded with Round after each step. On the longer axis the step is
// dx / |dx| = +-1 exactly, so that coordinate runs through the integers
// from its start to its end without rounding, reaches the end only at step
// n, and is counted here in int; only the other one is accumulated.
template <class FN>
inline void WalkLine(CPoint ptFrom, CPoint ptTo, FN&& fnVisit) {
  // Differences in 64 bits: equal to the int difference wherever that does
  // not overflow, and defined for every pair of points.
  const long long nDx = static_cast<long long>(ptTo.x) - ptFrom.x;
  const long long nDy = static_cast<long long>(ptTo.y) - ptFrom.y;
  const double dx = static_cast<double>(nDx);
  const double dy = static_cast<double>(nDy);
  if (std::fabs(dx) >= std::fabs(dy)) {
    if (nDx == 0) {
      return;
    }
    const double incY = dy / std::fabs(dx);
    const int nStepX = nDx > 0 ? 1 : -1;
    int x = ptFrom.x;
    double y = ptFrom.y;
    while (x != ptTo.x) {
      x += nStepX;
      y += incY;
      fnVisit(CPoint(x, RoundHalfAway(y)));
    }
  } else {
    const double incX = dx / std::fabs(dy);
    const int nStepY = nDy > 0 ? 1 : -1;
    double x = ptFrom.x;
    int y = ptFrom.y;
    while (y != ptTo.y) {
      x += incX;
      y += nStepY;
      fnVisit(CPoint(RoundHalfAway(x), y));
    }
  }
}

}  // namespace mpr
