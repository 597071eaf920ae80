#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "MPRAPI.h"
#include "MprInternal.h"

namespace mpr {
namespace {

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

bool IsFinitePiece(const tagBEZIER_PT* pPt) {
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
// operations is the one the flattening has always used.
bool IsFlatByChord(const tagBEZIER_PT* pPt) {
  const double a = pPt[3].y - pPt[0].y;
  const double b = pPt[0].x - pPt[3].x;
  const double c = -b * pPt[0].y - pPt[0].x * a;
  const double D = a * a + b * b;
  const double d1 = (a * pPt[1].x + b * pPt[1].y) + c;
  const double d2 = (a * pPt[2].x + b * pPt[2].y) + c;
  return d1 * d1 < D && d2 * d2 < D;
}

// Every point within one unit of the start. The chord test cannot decide such
// a piece when its chord has no length (all four points equal, or halves that
// keep start and end together), and halving it again would not help; drawn by
// its chord it reaches at most one pixel beyond its start. For a chord of any
// length the distance to the chord is at most the distance to the start, so
// the chord test has already accepted such a piece, rounding aside.
bool LiesWithinUnitOfStart(const tagBEZIER_PT* pPt) {
  for (int i = 1; i < 4; ++i) {
    const double dx = pPt[i].x - pPt[0].x;
    const double dy = pPt[i].y - pPt[0].y;
    if (!(dx * dx + dy * dy < 1.0)) {
      return false;
    }
  }
  return true;
}

// The most raster steps one piece may take. Every part has one point per step
// along its longer axis, and the parts of a piece together take no more steps
// than its control polygon measured the same way (a Bezier curve is never
// longer than its control polygon), plus one per part for rounding. A reslice
// column or a 16-bit grey range stays far below this; a piece beyond it, which
// only grey values or rows in the millions make, would fill hundreds of
// megabytes with the points of one curve.
constexpr double kMaxPieceSteps = 16777216.0;  // 2^24

// True when the control polygon P0-P1-P2-P3 takes at most kMaxPieceSteps
// steps of max(|dx|, |dy|); false for a polygon that is not finite.
bool FitsStepLimit(const tagBEZIER_PT* pPt) {
  double dSteps = 0;
  for (int i = 0; i < 3; ++i) {
    dSteps += std::max(std::fabs(pPt[i + 1].x - pPt[i].x), std::fabs(pPt[i + 1].y - pPt[i].y));
  }
  return dSteps <= kMaxPieceSteps;
}

// True when Round(v) is v's own nearest integer rather than a saturated one.
bool RoundsWithinInt(double v) { return v > -2147483648.5 && v < 2147483647.5; }

// Appends the flat part from ptFrom to ptTo as a new CLine. A part whose ends
// are not pixel positions (beyond the int range, where Round saturates) is
// left out. Its length needs no test: the piece it belongs to passed
// FitsStepLimit.
void AppendFlatPart(CMPR& mpr, const tagBEZIER_PT& ptFrom, const tagBEZIER_PT& ptTo) {
  if (!RoundsWithinInt(ptFrom.x) || !RoundsWithinInt(ptFrom.y) || !RoundsWithinInt(ptTo.x) ||
      !RoundsWithinInt(ptTo.y)) {
    return;
  }
  const int nFromX = Round(ptFrom.x), nFromY = Round(ptFrom.y);
  const int nToX = Round(ptTo.x), nToY = Round(ptTo.y);
  CLine* pLine = MPR_NEW CLine;
  pLine->CreateLine(CPoint(nFromX, nFromY), CPoint(nToX, nToY));
  mpr.m_AllLineLst.AddTail(pLine);
}

void FlattenPiece(CMPR& mpr, const tagBEZIER_PT* pPt, int nDepth) {
  // A NaN would make every flatness test fail and an infinity survives every
  // halving: such a piece has no drawable shape.
  if (!IsFinitePiece(pPt)) {
    return;
  }
  if (IsFlatByChord(pPt) || LiesWithinUnitOfStart(pPt) || nDepth >= kMaxBezierDepth) {
    AppendFlatPart(mpr, pPt[0], pPt[3]);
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
  // Left first, so the parts reach the list in order along the curve.
  FlattenPiece(mpr, left, nDepth + 1);
  FlattenPiece(mpr, right, nDepth + 1);
}

}  // namespace
}  // namespace mpr

void CMPR::BrizerRevert() {
  // (n - 1) mod 3 with n - 1 unsigned, so that an empty list needs no mend.
  const unsigned nRemainder = (static_cast<unsigned>(m_ColorSampleLst.size()) - 1u) % 3u;
  if (nRemainder != 0) {
    // Copied before the first append: push_back may move the vector's storage,
    // and both mends must equal the last sample as it stood.
    const tagPT_COLOR ptColorMend = m_ColorSampleLst.back();
    m_ColorSampleLst.push_back(ptColorMend);
    if (nRemainder == 1) {
      m_ColorSampleLst.push_back(ptColorMend);
    }
  }
  for (std::size_t i = 0; i + 1 < m_ColorSampleLst.size(); i += 3) {
    const tagPT_COLOR* pSample = &m_ColorSampleLst[i];
    Beizier(pSample[0].ptPos.y, pSample[0].nColor, pSample[1].ptPos.y, pSample[1].nColor, pSample[2].ptPos.y,
            pSample[2].nColor, pSample[3].ptPos.y, pSample[3].nColor);
  }
}

void CMPR::Beizier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  const mpr::tagBEZIER_PT piece[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  // Halves are never longer than the piece, so one test here bounds them all.
  if (!mpr::FitsStepLimit(piece)) {
    return;
  }
  mpr::FlattenPiece(*this, piece, 0);
}
