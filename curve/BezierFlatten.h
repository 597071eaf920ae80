// The flattening of one cubic Bezier piece into straight parts between
// rounded curve points, shared by Beizier (which keeps each part as a CLine)
// and the Bezier reslice (which draws the parts straight into its image).
#pragma once

#include <cmath>
#include <cstddef>

#include <vector>

#include "Kernels.h"
#include "LineWalk.h"
#include "MPRAPI.h"
#include "Point.h"

namespace mpr {

// Halving depth at which a piece is drawn by its chord even if it is not yet
// flat. The pieces a reslice forms (grey values 0 to 255, rising positions)
// stay within a few hundred units of their chord and are flat after about 8
// halvings; the limit only stops pieces that would not flatten for a very long
// time (coordinates far beyond the pixel range) after at most 2^16 parts.
constexpr int kMaxBezierDepth = 16;

struct tagBEZIER_PT {
  double x;
  double y;
};

inline bool IsFinitePiece(const tagBEZIER_PT* pPt) {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(pPt[i].x) || !std::isfinite(pPt[i].y)) {
      return false;
    }
  }
  return true;
}

// Each inner control point lies less than one unit from the chord line. With
// a = y3 - y0, b = x0 - x3, c = -b*y0 - x0*a the line is a*x + b*y + c = 0 and
// (a*x + b*y + c)^2 / (a^2 + b^2) is the squared distance; the order of the
// operations is the one the flattening has always used. T is double, or a
// vector of lanes for the reslice's row kernel (the result is then a lane
// mask); always inlined, so that no call passes such a vector, which GCC
// warns may pass differently in code built for another vector unit.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
template <class T>
MPR_INLINE_KERNEL auto ChordTest(T x0, T y0, T x1, T y1, T x2, T y2, T x3, T y3) {
  const T a = y3 - y0;
  const T b = x0 - x3;
  const T c = -b * y0 - x0 * a;
  const T D = a * a + b * b;
  const T d1 = (a * x1 + b * y1) + c;
  const T d2 = (a * x2 + b * y2) + c;
  return (d1 * d1 < D) & (d2 * d2 < D);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline bool IsFlatByChord(const tagBEZIER_PT* pPt) {
  return ChordTest(pPt[0].x, pPt[0].y, pPt[1].x, pPt[1].y, pPt[2].x, pPt[2].y, pPt[3].x, pPt[3].y) != 0;
}

// Every point within one unit of the start. The chord test cannot decide such
// a piece when its chord has no length (all four points equal, or halves that
// keep start and end together), and halving it again would not help; drawn by
// its chord it reaches at most one pixel beyond its start. For a chord of any
// length the distance to the chord is at most the distance to the start, so
// the chord test has already accepted such a piece, rounding aside.
inline bool LiesWithinUnitOfStart(const tagBEZIER_PT* pPt) {
  for (int i = 1; i < 4; ++i) {
    const double dx = pPt[i].x - pPt[0].x;
    const double dy = pPt[i].y - pPt[0].y;
    if (!(dx * dx + dy * dy < 1.0)) {
      return false;
    }
  }
  return true;
}

// True when Round(v) is v's own nearest integer rather than a saturated one.
inline bool RoundsWithinInt(double v) { return v > -2147483648.5 && v < 2147483647.5; }

// The most raster steps one piece may take. Every part has one point per step
// along its longer axis, and the parts of a piece together take no more steps
// than its control polygon measured the same way (a Bezier curve is never
// longer than its control polygon), plus one per part for rounding. A reslice
// column or a 16-bit grey range stays far below this; a piece beyond it, which
// only grey values or rows in the millions make, would fill hundreds of
// megabytes with the points of one curve.
constexpr double kMaxPieceSteps = 16777216.0;  // 2^24

// True when the control polygon P0-P1-P2-P3 takes at most kMaxPieceSteps
// steps of max(|dx|, |dy|); false for a polygon that is not finite. Halves are
// never longer than their piece, so one test per piece bounds them all.
inline bool FitsStepLimit(const tagBEZIER_PT* pPt) {
  double dSteps = 0;
  for (int i = 0; i < 3; ++i) {
    const double dx = std::fabs(pPt[i + 1].x - pPt[i].x);
    const double dy = std::fabs(pPt[i + 1].y - pPt[i].y);
    dSteps += dx > dy ? dx : dy;
  }
  return dSteps <= kMaxPieceSteps;
}

// Hands the flat part from ptFrom to ptTo to fnPart(CPoint, CPoint) as its
// rounded ends. A part whose ends are not pixel positions (beyond the int
// range, where Round saturates) is left out. Its length needs no test: the
// piece it belongs to passed FitsStepLimit.
template <class FN>
inline void EmitFlatPart(FN& fnPart, const tagBEZIER_PT& ptFrom, const tagBEZIER_PT& ptTo) {
  if (!RoundsWithinInt(ptFrom.x) || !RoundsWithinInt(ptFrom.y) || !RoundsWithinInt(ptTo.x) ||
      !RoundsWithinInt(ptTo.y)) {
    return;
  }
  fnPart(CPoint(RoundHalfAway(ptFrom.x), RoundHalfAway(ptFrom.y)),
         CPoint(RoundHalfAway(ptTo.x), RoundHalfAway(ptTo.y)));
}

// Flattens the cubic pPt[0..3], which passed FitsStepLimit: its flat parts
// reach fnPart in order along the curve, from pPt[0] to pPt[3], as
// EmitFlatPart hands them over. With
// bBOUNDED the caller guarantees coordinates between 0 and INT_MAX; the
// halves of a piece are sums of its points divided by powers of two, so they
// stay in that range, every part passes EmitFlatPart's checks and fnPart
// gets its unrounded ends (tagBEZIER_PT) to round itself.
template <bool bBOUNDED, class FN>
void FlattenPiece(FN& fnPart, const tagBEZIER_PT* pPt, int nDepth);

// Whether pPt, at halving depth nDepth, is drawn as one part rather than
// halved again.
inline bool IsFinalPiece(const tagBEZIER_PT* pPt, int nDepth) {
  return IsFlatByChord(pPt) || LiesWithinUnitOfStart(pPt) || nDepth >= kMaxBezierDepth;
}

template <bool bBOUNDED, class FN>
inline void EmitPart(FN& fnPart, const tagBEZIER_PT* pPt) {
  if constexpr (bBOUNDED) {
    fnPart(pPt[0], pPt[3]);
  } else {
    EmitFlatPart(fnPart, pPt[0], pPt[3]);
  }
}

// A half from FlattenPiece: drawn here when it is final, so that most halves
// cost no call, otherwise flattened further. A NaN would make every flatness
// test fail and an infinity survives every halving: such a piece has no
// drawable shape.
template <bool bBOUNDED, class FN>
inline void FlattenHalf(FN& fnPart, const tagBEZIER_PT* pPt, int nDepth) {
  if (!bBOUNDED && !IsFinitePiece(pPt)) {
    return;
  }
  if (IsFinalPiece(pPt, nDepth)) {
    EmitPart<bBOUNDED>(fnPart, pPt);
  } else {
    FlattenPiece<bBOUNDED>(fnPart, pPt, nDepth);
  }
}

template <bool bBOUNDED, class FN>
void FlattenPiece(FN& fnPart, const tagBEZIER_PT* pPt, int nDepth) {
  if (!bBOUNDED && !IsFinitePiece(pPt)) {
    return;
  }
  if (IsFinalPiece(pPt, nDepth)) {
    EmitPart<bBOUNDED>(fnPart, pPt);
    return;
  }
  // De Casteljau at t = 1/2. Each sum is rounded to double as it is formed and
  // divided only at the end, so the halves' points are reproducible to the bit.
  tagBEZIER_PT s01, s12, s23, s012, s123, s0123;
  s01.x = pPt[0].x + pPt[1].x;
  s01.y = pPt[0].y + pPt[1].y;
  s12.x = pPt[1].x + pPt[2].x;
  s12.y = pPt[1].y + pPt[2].y;
  s23.x = pPt[2].x + pPt[3].x;
  s23.y = pPt[2].y + pPt[3].y;
  s012.x = s01.x + s12.x;
  s012.y = s01.y + s12.y;
  s123.x = s12.x + s23.x;
  s123.y = s12.y + s23.y;
  s0123.x = s012.x + s123.x;
  s0123.y = s012.y + s123.y;

  const tagBEZIER_PT ptMid = {s0123.x / 8, s0123.y / 8};
  const tagBEZIER_PT left[4] = {pPt[0], {s01.x / 2, s01.y / 2}, {s012.x / 4, s012.y / 4}, ptMid};
  const tagBEZIER_PT right[4] = {ptMid, {s123.x / 4, s123.y / 4}, {s23.x / 2, s23.y / 2}, pPt[3]};
  // Left first, so the parts reach fnPart in order along the curve.
  FlattenHalf<bBOUNDED>(fnPart, left, nDepth + 1);
  FlattenHalf<bBOUNDED>(fnPart, right, nDepth + 1);
}

// The number of copies of the last sample that mend n samples to 3k + 1
// (n - 1 taken as unsigned, so that an empty list needs none).
inline int MendCount(std::size_t nSamples) {
  const unsigned nRemainder = (static_cast<unsigned>(nSamples) - 1u) % 3u;
  return nRemainder == 0 ? 0 : static_cast<int>(3u - nRemainder);
}

// Appends MendCount copies of the last sample, as BrizerRevert does.
void MendSamples(std::vector<tagPT_COLOR>& vSamples);

}  // namespace mpr
