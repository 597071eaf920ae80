#include "PathCurves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mpr::reformat::detail {

namespace {

// Five-point Gauss-Legendre over the speed: stretches are shorter than a
// column step, where the speed is a smooth, nearly constant function.
const double kNode[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                         0.9061798459386640};
const double kWeight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                           0.2369268850561891};

// Stretches of a spline piece with a chord of dChord mm.
int PartsOf(double dChord, double dStep) {
  return static_cast<int>(std::min(std::ceil(dChord / dStep), 1e9)) + 8;
}

// Limits of InCubicRange: with coordinates and chords within 2^+-300, knot
// ratios stay within 2^+-300 and every coefficient within 2^610.
const double kCubicLarge = 0x1p300;
const double kCubicSmall = 0x1p-300;

// |(x, y)| by a square root where the squares can neither overflow nor
// underflow (a square lost to underflow is then below the other's last
// digit), by hypot elsewhere.
inline double Norm(double x, double y) {
  const double dSquare = x * x + y * y;
  return dSquare >= 0x1p-900 && dSquare <= 0x1p900 ? std::sqrt(dSquare) : std::hypot(x, y);
}

inline tagVEC2 DerivativeAt(const tagCUBIC_PIECE& c, double u) {
  return {c.deriv[0].x + u * (c.deriv[1].x + u * c.deriv[2].x),
          c.deriv[0].y + u * (c.deriv[1].y + u * c.deriv[2].y)};
}

// Where s lies in the stretch, as a fraction of its arc: 0 to 1.
inline double ArcFraction(const tagSTRETCH& st, double s) {
  const double dSpan = st.dArc1 - st.dArc0;
  return dSpan > 0.0 ? std::min(std::max((s - st.dArc0) / dSpan, 0.0), 1.0) : 0.0;
}

// The pieces of the smoothed path, in mm and in pixels with the mm knots
// (the pyramid is affine in the points, so that gives the mm curve divided
// by the spacing, without dividing, which would overflow where a spacing is
// tiny).
void MakePieces(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px,
                std::vector<tagSPLINE_PIECE>* pMm, std::vector<tagSPLINE_PIECE>* pPx) {
  const std::size_t n = mm.size();
  pMm->reserve(n - 1);
  pPx->reserve(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Mirrored end points make the end pieces start and finish along the
    // chord, and leave a two-point path a straight line.
    const tagVEC2 p0 = i > 0 ? mm[i - 1] : tagVEC2{2.0 * mm[0].x - mm[1].x, 2.0 * mm[0].y - mm[1].y};
    const tagVEC2 p3 =
        i + 2 < n ? mm[i + 2] : tagVEC2{2.0 * mm[n - 1].x - mm[n - 2].x, 2.0 * mm[n - 1].y - mm[n - 2].y};
    pMm->push_back(MakePiece(p0, mm[i], mm[i + 1], p3));
    tagSPLINE_PIECE inPixels = pMm->back();
    const tagVEC2 q1{px[i].x, px[i].y};
    const tagVEC2 q2{px[i + 1].x, px[i + 1].y};
    inPixels.p[0] = i > 0 ? tagVEC2{px[i - 1].x, px[i - 1].y} : tagVEC2{2.0 * q1.x - q2.x, 2.0 * q1.y - q2.y};
    inPixels.p[1] = q1;
    inPixels.p[2] = q2;
    inPixels.p[3] =
        i + 2 < n ? tagVEC2{px[i + 2].x, px[i + 2].y} : tagVEC2{2.0 * q2.x - q1.x, 2.0 * q2.y - q1.y};
    pPx->push_back(inPixels);
  }
}

}  // namespace

CPlainCurve::CPlainCurve(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px, PathShape shape)
    : m_mm(mm), m_px(px), m_bSmooth(shape == PathShape::Smooth) {
  if (m_bSmooth) {
    MakePieces(mm, px, &m_pieces, &m_pixelPieces);
    return;
  }
  m_segmentTangents.reserve(mm.size() - 1);
  for (std::size_t i = 0; i + 1 < mm.size(); ++i) {
    const tagVEC2 d{mm[i + 1].x - mm[i].x, mm[i + 1].y - mm[i].y};
    const double dNorm = std::hypot(d.x, d.y);
    m_segmentTangents.push_back({d.x / dNorm, d.y / dNorm});
  }
}

double StretchCount(const std::vector<tagVEC2>& mm, PathShape shape, double dStep) {
  if (shape != PathShape::Smooth) {
    return static_cast<double>(mm.size() - 1);
  }
  double dCount = 0.0;
  for (std::size_t i = 0; i + 1 < mm.size(); ++i) {
    dCount += PartsOf(std::hypot(mm[i + 1].x - mm[i].x, mm[i + 1].y - mm[i].y), dStep);
  }
  return dCount;
}

double CPlainCurve::Tabulate(double dStep, std::vector<tagSTRETCH>* pStretches) const {
  double dArc = 0.0;
  for (std::size_t i = 0; i + 1 < m_mm.size(); ++i) {
    const int nPiece = static_cast<int>(i);
    const double u0 = m_bSmooth ? m_pieces[i].t[1] : 0.0;
    const double u1 = m_bSmooth ? m_pieces[i].t[2] : 1.0;
    const int nParts =
        m_bSmooth ? PartsOf(std::hypot(m_mm[i + 1].x - m_mm[i].x, m_mm[i + 1].y - m_mm[i].y), dStep) : 1;
    for (int j = 0; j < nParts; ++j) {
      const double a = j == 0 ? u0 : u0 + (u1 - u0) * j / nParts;
      const double b = j + 1 == nParts ? u1 : u0 + (u1 - u0) * (j + 1) / nParts;
      const double dLength = Arc(nPiece, a, b);
      pStretches->push_back({nPiece, a, b, dArc, dArc + dLength, 1.0, 1.0});
      dArc += dLength;
    }
  }
  return dArc;
}

double CPlainCurve::Locate(const tagSTRETCH& st, double s) const {
  const double f = ArcFraction(st, s);
  double u = st.u0 + f * (st.u1 - st.u0);
  if (m_bSmooth && f > 0.0 && f < 1.0) {
    // Two Newton steps on the arc from the stretch's start.
    for (int it = 0; it < 2; ++it) {
      const double dSpeed = Speed(st.nPiece, u);
      if (!(dSpeed > 0.0)) {
        break;
      }
      u -= (st.dArc0 + Arc(st.nPiece, st.u0, u) - s) / dSpeed;
      u = std::min(std::max(u, st.u0), st.u1);
    }
  }
  return u;
}

void CPlainCurve::At(int nPiece, double u, Point2* pPos, tagVEC2* pTangent) const {
  if (!m_bSmooth) {
    const Point2 a = m_px[nPiece];
    const Point2 b = m_px[nPiece + 1];
    // In pixels, from the caller's own numbers, so that the ends of a
    // straight path are the points drawn.
    pPos->x = a.x + u * (b.x - a.x);
    pPos->y = a.y + u * (b.y - a.y);
    *pTangent = m_segmentTangents[nPiece];
    return;
  }
  tagVEC2 mm;
  tagVEC2 d;
  EvaluatePiece(m_pieces[nPiece], u, &mm, &d);
  tagVEC2 pos;
  tagVEC2 unused;
  EvaluatePiece(m_pixelPieces[nPiece], u, &pos, &unused);
  pPos->x = pos.x;
  pPos->y = pos.y;
  double dNorm = std::hypot(d.x, d.y);
  if (!(dNorm > 0.0) || !std::isfinite(dNorm)) {
    d = {m_mm[nPiece + 1].x - m_mm[nPiece].x, m_mm[nPiece + 1].y - m_mm[nPiece].y};
    dNorm = std::hypot(d.x, d.y);
  }
  *pTangent = {d.x / dNorm, d.y / dNorm};
}

double CPlainCurve::Arc(int nPiece, double u0, double u1) const {
  if (!m_bSmooth) {
    const double dx = m_mm[nPiece + 1].x - m_mm[nPiece].x;
    const double dy = m_mm[nPiece + 1].y - m_mm[nPiece].y;
    return (u1 - u0) * std::hypot(dx, dy);
  }
  const double dHalf = 0.5 * (u1 - u0);
  const double dMid = 0.5 * (u1 + u0);
  double dSum = 0.0;
  for (int i = 0; i < 5; ++i) {
    tagVEC2 pos;
    tagVEC2 d;
    EvaluatePiece(m_pieces[nPiece], dMid + dHalf * kNode[i], &pos, &d);
    dSum += kWeight[i] * std::hypot(d.x, d.y);
  }
  return dSum * dHalf;
}

double CPlainCurve::Speed(int nPiece, double u) const {
  tagVEC2 pos;
  tagVEC2 d;
  EvaluatePiece(m_pieces[nPiece], u, &pos, &d);
  return std::hypot(d.x, d.y);
}

bool InCubicRange(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px) {
  for (std::size_t i = 0; i < mm.size(); ++i) {
    const double dLargest = std::max(std::max(std::fabs(mm[i].x), std::fabs(mm[i].y)),
                                     std::max(std::fabs(px[i].x), std::fabs(px[i].y)));
    if (!(dLargest <= kCubicLarge)) {
      return false;
    }
    if (i > 0) {
      const double dChord = std::hypot(mm[i].x - mm[i - 1].x, mm[i].y - mm[i - 1].y);
      if (!(dChord >= kCubicSmall && dChord <= kCubicLarge)) {
        return false;
      }
    }
  }
  return true;
}

CCubicCurve::CCubicCurve(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px) : m_mm(mm) {
  std::vector<tagSPLINE_PIECE> inMm;
  std::vector<tagSPLINE_PIECE> inPixels;
  MakePieces(mm, px, &inMm, &inPixels);
  m_pieces.reserve(inMm.size());
  for (std::size_t i = 0; i < inMm.size(); ++i) {
    m_pieces.push_back(MakeCubic(inMm[i], inPixels[i]));
  }
}

double CCubicCurve::Tabulate(double dStep, std::vector<tagSTRETCH>* pStretches) const {
  double dArc = 0.0;
  for (std::size_t i = 0; i + 1 < m_mm.size(); ++i) {
    const int nPiece = static_cast<int>(i);
    const int nParts = PartsOf(std::hypot(m_mm[i + 1].x - m_mm[i].x, m_mm[i + 1].y - m_mm[i].y), dStep);
    double a = 0.0;
    double dSpeedA = Speed(nPiece, a);
    for (int j = 0; j < nParts; ++j) {
      const double b = j + 1 == nParts ? 1.0 : static_cast<double>(j + 1) / nParts;
      const double dSpeedB = Speed(nPiece, b);
      const double dLength = Arc(nPiece, a, b);
      // A speed of nothing at an end (a turn on the spot) leaves its slope
      // out of range, and Locate's first guess linear.
      const double dMeanSpeed = dLength / (b - a);
      const double dSlopeA = dSpeedA > 0.0 ? dMeanSpeed / dSpeedA : -1.0;
      const double dSlopeB = dSpeedB > 0.0 ? dMeanSpeed / dSpeedB : -1.0;
      pStretches->push_back({nPiece, a, b, dArc, dArc + dLength, dSlopeA, dSlopeB});
      dArc += dLength;
      a = b;
      dSpeedA = dSpeedB;
    }
  }
  return dArc;
}

double CCubicCurve::Locate(const tagSTRETCH& st, double s) const {
  const double dSpan = st.dArc1 - st.dArc0;
  const double f = ArcFraction(st, s);
  const double dWidth = st.u1 - st.u0;
  if (!(f > 0.0 && f < 1.0)) {
    return st.u0 + f * dWidth;
  }
  // First guess: the cubic through both ends of the inverse with its slopes
  // there, off by about 1e-8 of the stretch where the speed is smooth. With
  // slopes in [0, 3] that cubic is monotone and stays in the stretch.
  double g = f;
  if (st.dSlope0 >= 0.0 && st.dSlope0 <= 3.0 && st.dSlope1 >= 0.0 && st.dSlope1 <= 3.0) {
    g = f * f * (3.0 - 2.0 * f) + f * (1.0 - f) * ((1.0 - f) * st.dSlope0 - f * st.dSlope1);
  }
  double u = st.u0 + g * dWidth;
  // Newton on the arc from the stretch's start, kept inside the bracket of
  // the root (bisecting where a step would leave it, as near a turn where
  // the speed falls to nothing). A step ends the search once its second
  // order term, the error it leaves, is about the rounding of the arc.
  const tagCUBIC_PIECE& c = m_pieces[st.nPiece];
  double dLow = st.u0;
  double dHigh = st.u1;
  for (int it = 0; it < 64; ++it) {
    const double dMiss = st.dArc0 + Arc(st.nPiece, st.u0, u) - s;
    if (dMiss == 0.0) {
      break;
    }
    (dMiss > 0.0 ? dHigh : dLow) = u;
    const tagVEC2 d = DerivativeAt(c, u);
    const double dSpeed = Norm(d.x, d.y);
    if (dSpeed > 0.0) {
      const double du = dMiss / dSpeed;
      const double dNext = u - du;
      if (dNext > dLow && dNext < dHigh) {
        const tagVEC2 dd{c.deriv[1].x + 2.0 * u * c.deriv[2].x, c.deriv[1].y + 2.0 * u * c.deriv[2].y};
        const double dBend = (d.x * dd.x + d.y * dd.y) / dSpeed;  // d speed / d u
        u = dNext;
        if (0.5 * std::fabs(dBend) * du * du <= 0x1p-43 * dSpan) {
          break;
        }
        continue;
      }
      if (dNext == u) {
        break;  // u is a bracket's end, and the step is below its last digit
      }
    }
    u = 0.5 * (dLow + dHigh);
  }
  return u;
}

void CCubicCurve::At(int nPiece, double u, Point2* pPos, tagVEC2* pTangent) const {
  const tagCUBIC_PIECE& c = m_pieces[nPiece];
  pPos->x = c.origin.x + u * (c.pos[0].x + u * (c.pos[1].x + u * c.pos[2].x));
  pPos->y = c.origin.y + u * (c.pos[0].y + u * (c.pos[1].y + u * c.pos[2].y));
  tagVEC2 d = DerivativeAt(c, u);
  double dNorm = Norm(d.x, d.y);
  if (!(dNorm > 0.0) || !std::isfinite(dNorm)) {
    d = {m_mm[nPiece + 1].x - m_mm[nPiece].x, m_mm[nPiece + 1].y - m_mm[nPiece].y};
    dNorm = std::hypot(d.x, d.y);
  }
  *pTangent = {d.x / dNorm, d.y / dNorm};
}

double CCubicCurve::Arc(int nPiece, double u0, double u1) const {
  const tagCUBIC_PIECE& c = m_pieces[nPiece];
  const double dHalf = 0.5 * (u1 - u0);
  const double dMid = 0.5 * (u1 + u0);
  double dSum = 0.0;
  for (int i = 0; i < 5; ++i) {
    const tagVEC2 d = DerivativeAt(c, dMid + dHalf * kNode[i]);
    dSum += kWeight[i] * Norm(d.x, d.y);
  }
  return dSum * dHalf;
}

double CCubicCurve::Speed(int nPiece, double u) const {
  const tagVEC2 d = DerivativeAt(m_pieces[nPiece], u);
  return Norm(d.x, d.y);
}

}  // namespace mpr::reformat::detail
