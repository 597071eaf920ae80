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

// Stretches of a spline piece with a chord of chord mm.
int PartsOf(double chord, double step) {
  return static_cast<int>(std::min(std::ceil(chord / step), 1e9)) + 8;
}

// Limits of InCubicRange: with coordinates and chords within 2^+-300, knot
// ratios stay within 2^+-300 and every coefficient within 2^610.
const double kCubicLarge = 0x1p300;
const double kCubicSmall = 0x1p-300;

// |(x, y)| by a square root where the squares can neither overflow nor
// underflow (a square lost to underflow is then below the other's last
// digit), by hypot elsewhere.
inline double Norm(double x, double y) {
  const double square = x * x + y * y;
  return square >= 0x1p-900 && square <= 0x1p900 ? std::sqrt(square) : std::hypot(x, y);
}

inline Vec2 DerivativeAt(const CubicPiece& c, double u) {
  return {c.deriv[0].x + u * (c.deriv[1].x + u * c.deriv[2].x),
          c.deriv[0].y + u * (c.deriv[1].y + u * c.deriv[2].y)};
}

// Where s lies in the stretch, as a fraction of its arc: 0 to 1.
inline double ArcFraction(const PathStretch& st, double s) {
  const double span = st.arc1 - st.arc0;
  return span > 0.0 ? std::min(std::max((s - st.arc0) / span, 0.0), 1.0) : 0.0;
}

// The pieces of the smoothed path, in mm and in pixels with the mm knots
// (the pyramid is affine in the points, so that gives the mm curve divided
// by the spacing, without dividing, which would overflow where a spacing is
// tiny).
void MakePieces(const std::vector<Vec2>& mm, const std::vector<Point2>& px, std::vector<SplinePiece>* mmOut,
                std::vector<SplinePiece>* pxOut) {
  const std::size_t n = mm.size();
  mmOut->reserve(n - 1);
  pxOut->reserve(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Mirrored end points make the end pieces start and finish along the
    // chord, and leave a two-point path a straight line.
    const Vec2 p0 = i > 0 ? mm[i - 1] : Vec2{2.0 * mm[0].x - mm[1].x, 2.0 * mm[0].y - mm[1].y};
    const Vec2 p3 =
        i + 2 < n ? mm[i + 2] : Vec2{2.0 * mm[n - 1].x - mm[n - 2].x, 2.0 * mm[n - 1].y - mm[n - 2].y};
    mmOut->push_back(MakePiece(p0, mm[i], mm[i + 1], p3));
    SplinePiece inPixels = mmOut->back();
    const Vec2 q1{px[i].x, px[i].y};
    const Vec2 q2{px[i + 1].x, px[i + 1].y};
    inPixels.p[0] = i > 0 ? Vec2{px[i - 1].x, px[i - 1].y} : Vec2{2.0 * q1.x - q2.x, 2.0 * q1.y - q2.y};
    inPixels.p[1] = q1;
    inPixels.p[2] = q2;
    inPixels.p[3] = i + 2 < n ? Vec2{px[i + 2].x, px[i + 2].y} : Vec2{2.0 * q2.x - q1.x, 2.0 * q2.y - q1.y};
    pxOut->push_back(inPixels);
  }
}

}  // namespace

PlainCurve::PlainCurve(const std::vector<Vec2>& mm, const std::vector<Point2>& px, PathShape shape)
    : mm_(mm), px_(px), smooth_(shape == PathShape::Smooth) {
  if (smooth_) {
    MakePieces(mm, px, &pieces_, &pixelPieces_);
    return;
  }
  segmentTangents_.reserve(mm.size() - 1);
  for (std::size_t i = 0; i + 1 < mm.size(); ++i) {
    const Vec2 d{mm[i + 1].x - mm[i].x, mm[i + 1].y - mm[i].y};
    const double norm = std::hypot(d.x, d.y);
    segmentTangents_.push_back({d.x / norm, d.y / norm});
  }
}

double StretchCount(const std::vector<Vec2>& mm, PathShape shape, double step) {
  if (shape != PathShape::Smooth) {
    return static_cast<double>(mm.size() - 1);
  }
  double count = 0.0;
  for (std::size_t i = 0; i + 1 < mm.size(); ++i) {
    count += PartsOf(std::hypot(mm[i + 1].x - mm[i].x, mm[i + 1].y - mm[i].y), step);
  }
  return count;
}

double PlainCurve::Tabulate(double step, std::vector<PathStretch>* stretches) const {
  double arc = 0.0;
  for (std::size_t i = 0; i + 1 < mm_.size(); ++i) {
    const int piece = static_cast<int>(i);
    const double u0 = smooth_ ? pieces_[i].t[1] : 0.0;
    const double u1 = smooth_ ? pieces_[i].t[2] : 1.0;
    const int parts =
        smooth_ ? PartsOf(std::hypot(mm_[i + 1].x - mm_[i].x, mm_[i + 1].y - mm_[i].y), step) : 1;
    for (int j = 0; j < parts; ++j) {
      const double a = j == 0 ? u0 : u0 + (u1 - u0) * j / parts;
      const double b = j + 1 == parts ? u1 : u0 + (u1 - u0) * (j + 1) / parts;
      const double length = Arc(piece, a, b);
      stretches->push_back({piece, a, b, arc, arc + length, 1.0, 1.0});
      arc += length;
    }
  }
  return arc;
}

double PlainCurve::Locate(const PathStretch& st, double s) const {
  const double f = ArcFraction(st, s);
  double u = st.u0 + f * (st.u1 - st.u0);
  if (smooth_ && f > 0.0 && f < 1.0) {
    // Two Newton steps on the arc from the stretch's start.
    for (int it = 0; it < 2; ++it) {
      const double speed = Speed(st.piece, u);
      if (!(speed > 0.0)) {
        break;
      }
      u -= (st.arc0 + Arc(st.piece, st.u0, u) - s) / speed;
      u = std::min(std::max(u, st.u0), st.u1);
    }
  }
  return u;
}

void PlainCurve::At(int piece, double u, Point2* posOut, Vec2* tangent) const {
  if (!smooth_) {
    const Point2 a = px_[piece];
    const Point2 b = px_[piece + 1];
    // In pixels, from the caller's own numbers, so that the ends of a
    // straight path are the points drawn.
    posOut->x = a.x + u * (b.x - a.x);
    posOut->y = a.y + u * (b.y - a.y);
    *tangent = segmentTangents_[piece];
    return;
  }
  Vec2 mm;
  Vec2 d;
  EvaluatePiece(pieces_[piece], u, &mm, &d);
  Vec2 pos;
  Vec2 unused;
  EvaluatePiece(pixelPieces_[piece], u, &pos, &unused);
  posOut->x = pos.x;
  posOut->y = pos.y;
  double norm = std::hypot(d.x, d.y);
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    d = {mm_[piece + 1].x - mm_[piece].x, mm_[piece + 1].y - mm_[piece].y};
    norm = std::hypot(d.x, d.y);
  }
  *tangent = {d.x / norm, d.y / norm};
}

double PlainCurve::Arc(int piece, double u0, double u1) const {
  if (!smooth_) {
    const double dx = mm_[piece + 1].x - mm_[piece].x;
    const double dy = mm_[piece + 1].y - mm_[piece].y;
    return (u1 - u0) * std::hypot(dx, dy);
  }
  const double half = 0.5 * (u1 - u0);
  const double mid = 0.5 * (u1 + u0);
  double sum = 0.0;
  for (int i = 0; i < 5; ++i) {
    Vec2 pos;
    Vec2 d;
    EvaluatePiece(pieces_[piece], mid + half * kNode[i], &pos, &d);
    sum += kWeight[i] * std::hypot(d.x, d.y);
  }
  return sum * half;
}

double PlainCurve::Speed(int piece, double u) const {
  Vec2 pos;
  Vec2 d;
  EvaluatePiece(pieces_[piece], u, &pos, &d);
  return std::hypot(d.x, d.y);
}

bool InCubicRange(const std::vector<Vec2>& mm, const std::vector<Point2>& px) {
  for (std::size_t i = 0; i < mm.size(); ++i) {
    const double largest = std::max(std::max(std::fabs(mm[i].x), std::fabs(mm[i].y)),
                                    std::max(std::fabs(px[i].x), std::fabs(px[i].y)));
    if (!(largest <= kCubicLarge)) {
      return false;
    }
    if (i > 0) {
      const double chord = std::hypot(mm[i].x - mm[i - 1].x, mm[i].y - mm[i - 1].y);
      if (!(chord >= kCubicSmall && chord <= kCubicLarge)) {
        return false;
      }
    }
  }
  return true;
}

CubicCurve::CubicCurve(const std::vector<Vec2>& mm, const std::vector<Point2>& px) : mm_(mm) {
  std::vector<SplinePiece> inMm;
  std::vector<SplinePiece> inPixels;
  MakePieces(mm, px, &inMm, &inPixels);
  pieces_.reserve(inMm.size());
  for (std::size_t i = 0; i < inMm.size(); ++i) {
    pieces_.push_back(MakeCubic(inMm[i], inPixels[i]));
  }
}

double CubicCurve::Tabulate(double step, std::vector<PathStretch>* stretches) const {
  double arc = 0.0;
  for (std::size_t i = 0; i + 1 < mm_.size(); ++i) {
    const int piece = static_cast<int>(i);
    const int parts = PartsOf(std::hypot(mm_[i + 1].x - mm_[i].x, mm_[i + 1].y - mm_[i].y), step);
    double a = 0.0;
    double speedA = Speed(piece, a);
    for (int j = 0; j < parts; ++j) {
      const double b = j + 1 == parts ? 1.0 : static_cast<double>(j + 1) / parts;
      const double speedB = Speed(piece, b);
      const double length = Arc(piece, a, b);
      // A speed of nothing at an end (a turn on the spot) leaves its slope
      // out of range, and Locate's first guess linear.
      const double meanSpeed = length / (b - a);
      const double slopeA = speedA > 0.0 ? meanSpeed / speedA : -1.0;
      const double slopeB = speedB > 0.0 ? meanSpeed / speedB : -1.0;
      stretches->push_back({piece, a, b, arc, arc + length, slopeA, slopeB});
      arc += length;
      a = b;
      speedA = speedB;
    }
  }
  return arc;
}

double CubicCurve::Locate(const PathStretch& st, double s) const {
  const double span = st.arc1 - st.arc0;
  const double f = ArcFraction(st, s);
  const double width = st.u1 - st.u0;
  if (!(f > 0.0 && f < 1.0)) {
    return st.u0 + f * width;
  }
  // First guess: the cubic through both ends of the inverse with its slopes
  // there, off by about 1e-8 of the stretch where the speed is smooth. With
  // slopes in [0, 3] that cubic is monotone and stays in the stretch.
  double g = f;
  if (st.slope0 >= 0.0 && st.slope0 <= 3.0 && st.slope1 >= 0.0 && st.slope1 <= 3.0) {
    g = f * f * (3.0 - 2.0 * f) + f * (1.0 - f) * ((1.0 - f) * st.slope0 - f * st.slope1);
  }
  double u = st.u0 + g * width;
  // Newton on the arc from the stretch's start, kept inside the bracket of
  // the root (bisecting where a step would leave it, as near a turn where
  // the speed falls to nothing). A step ends the search once its second
  // order term, the error it leaves, is about the rounding of the arc.
  const CubicPiece& c = pieces_[st.piece];
  double low = st.u0;
  double high = st.u1;
  for (int it = 0; it < 64; ++it) {
    const double miss = st.arc0 + Arc(st.piece, st.u0, u) - s;
    if (miss == 0.0) {
      break;
    }
    (miss > 0.0 ? high : low) = u;
    const Vec2 d = DerivativeAt(c, u);
    const double speed = Norm(d.x, d.y);
    if (speed > 0.0) {
      const double du = miss / speed;
      const double next = u - du;
      if (next > low && next < high) {
        const Vec2 dd{c.deriv[1].x + 2.0 * u * c.deriv[2].x, c.deriv[1].y + 2.0 * u * c.deriv[2].y};
        const double bend = (d.x * dd.x + d.y * dd.y) / speed;  // d speed / d u
        u = next;
        if (0.5 * std::fabs(bend) * du * du <= 0x1p-43 * span) {
          break;
        }
        continue;
      }
      if (next == u) {
        break;  // u is a bracket's end, and the step is below its last digit
      }
    }
    u = 0.5 * (low + high);
  }
  return u;
}

void CubicCurve::At(int piece, double u, Point2* posOut, Vec2* tangent) const {
  const CubicPiece& c = pieces_[piece];
  posOut->x = c.origin.x + u * (c.pos[0].x + u * (c.pos[1].x + u * c.pos[2].x));
  posOut->y = c.origin.y + u * (c.pos[0].y + u * (c.pos[1].y + u * c.pos[2].y));
  Vec2 d = DerivativeAt(c, u);
  double norm = Norm(d.x, d.y);
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    d = {mm_[piece + 1].x - mm_[piece].x, mm_[piece + 1].y - mm_[piece].y};
    norm = std::hypot(d.x, d.y);
  }
  *tangent = {d.x / norm, d.y / norm};
}

double CubicCurve::Arc(int piece, double u0, double u1) const {
  const CubicPiece& c = pieces_[piece];
  const double half = 0.5 * (u1 - u0);
  const double mid = 0.5 * (u1 + u0);
  double sum = 0.0;
  for (int i = 0; i < 5; ++i) {
    const Vec2 d = DerivativeAt(c, mid + half * kNode[i]);
    sum += kWeight[i] * Norm(d.x, d.y);
  }
  return sum * half;
}

double CubicCurve::Speed(int piece, double u) const {
  const Vec2 d = DerivativeAt(pieces_[piece], u);
  return Norm(d.x, d.y);
}

}  // namespace mpr::reformat::detail
