#include "PathSampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "CatmullRom.h"
#include "Guard.h"
#include "Refusal.h"

namespace mpr::reformat::detail {

namespace {

// A stretch of the path between parameters u0 and u1 of one piece: for a
// polyline the fraction along segment nPiece, for the spline its knot time.
struct tagSTRETCH {
  int nPiece;
  double u0;
  double u1;
  double dArc0;  // arc length at u0, mm
  double dArc1;
};

class CPathCurve {
 public:
  CPathCurve(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px, PathShape shape)
      : m_mm(mm), m_px(px), m_bSmooth(shape == PathShape::Smooth) {
    if (m_bSmooth) {
      const std::size_t n = mm.size();
      m_pieces.reserve(n - 1);
      for (std::size_t i = 0; i + 1 < n; ++i) {
        // Mirrored end points make the end pieces start and finish along the
        // chord, and leave a two-point path a straight line.
        const tagVEC2 p0 = i > 0 ? mm[i - 1] : tagVEC2{2.0 * mm[0].x - mm[1].x, 2.0 * mm[0].y - mm[1].y};
        const tagVEC2 p3 =
            i + 2 < n ? mm[i + 2] : tagVEC2{2.0 * mm[n - 1].x - mm[n - 2].x, 2.0 * mm[n - 1].y - mm[n - 2].y};
        m_pieces.push_back(MakePiece(p0, mm[i], mm[i + 1], p3));
      }
    }
  }

  double StartOf(int nPiece) const { return m_bSmooth ? m_pieces[nPiece].t[1] : 0.0; }
  double EndOf(int nPiece) const { return m_bSmooth ? m_pieces[nPiece].t[2] : 1.0; }

  // Position (pixels) and unit tangent (mm space) at u of piece nPiece.
  void At(int nPiece, double u, Point2* pPos, tagVEC2* pTangent) const {
    tagVEC2 d;
    if (m_bSmooth) {
      tagVEC2 mm;
      EvaluatePiece(m_pieces[nPiece], u, &mm, &d);
      pPos->x = mm.x / m_dSpacingX;
      pPos->y = mm.y / m_dSpacingY;
    } else {
      const Point2 a = m_px[nPiece];
      const Point2 b = m_px[nPiece + 1];
      // In pixels, from the caller's own numbers, so that the ends of a
      // straight path are the points drawn.
      pPos->x = a.x + u * (b.x - a.x);
      pPos->y = a.y + u * (b.y - a.y);
      d = {m_mm[nPiece + 1].x - m_mm[nPiece].x, m_mm[nPiece + 1].y - m_mm[nPiece].y};
    }
    double dNorm = std::hypot(d.x, d.y);
    if (!(dNorm > 0.0) || !std::isfinite(dNorm)) {
      d = {m_mm[nPiece + 1].x - m_mm[nPiece].x, m_mm[nPiece + 1].y - m_mm[nPiece].y};
      dNorm = std::hypot(d.x, d.y);
    }
    *pTangent = {d.x / dNorm, d.y / dNorm};
  }

  // Arc length of piece nPiece from u0 to u1, mm.
  double Arc(int nPiece, double u0, double u1) const {
    if (!m_bSmooth) {
      const double dx = m_mm[nPiece + 1].x - m_mm[nPiece].x;
      const double dy = m_mm[nPiece + 1].y - m_mm[nPiece].y;
      return (u1 - u0) * std::hypot(dx, dy);
    }
    // Five-point Gauss-Legendre over the speed: stretches are shorter than a
    // column step, where the speed is a smooth, nearly constant function.
    static const double kNode[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                    0.9061798459386640};
    static const double kWeight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                      0.4786286704993665, 0.2369268850561891};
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

  double Speed(int nPiece, double u) const {
    if (!m_bSmooth) {
      return Arc(nPiece, 0.0, 1.0);
    }
    tagVEC2 pos;
    tagVEC2 d;
    EvaluatePiece(m_pieces[nPiece], u, &pos, &d);
    return std::hypot(d.x, d.y);
  }

  void SetSpacing(double dSpacingX, double dSpacingY) {
    m_dSpacingX = dSpacingX;
    m_dSpacingY = dSpacingY;
  }

 private:
  const std::vector<tagVEC2>& m_mm;
  const std::vector<Point2>& m_px;
  bool m_bSmooth;
  std::vector<tagSPLINE_PIECE> m_pieces;
  double m_dSpacingX = 1.0;
  double m_dSpacingY = 1.0;
};

}  // namespace

long long SamplesAlong(double dLength, double dStep, long long nMax) {
  const double dSteps = dLength / dStep;
  if (!(dSteps >= 0.0) || !(dSteps < static_cast<double>(nMax))) {
    return -1;
  }
  const long long n = static_cast<long long>(std::floor(dSteps + 1e-9 * std::max(1.0, dSteps))) + 1;
  return n <= nMax ? n : -1;
}

Status SampleColumns(const Path& path, double dSpacingX, double dSpacingY, double dStep,
                     long long nMaxColumns, const char* pszStepName, std::vector<Column>* pColumns) {
  if (path.shape != PathShape::Straight && path.shape != PathShape::Smooth) {
    return Invalid("path.shape", "is not Straight or Smooth");
  }
  if (path.points == nullptr || path.count < 2) {
    return Refuse(StatusCode::InvalidArgument, "path: needs at least two distinct points (has %d)",
                  path.points == nullptr ? 0 : std::max(path.count, 0));
  }
  std::vector<Point2> px;
  std::vector<tagVEC2> mm;
  double dChords = 0.0;
  for (int i = 0; i < path.count; ++i) {
    const Point2 p = path.points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      return Refuse(StatusCode::InvalidArgument, "path.points[%d]: has a non-finite coordinate", i);
    }
    const tagVEC2 q{p.x * dSpacingX, p.y * dSpacingY};
    if (!mm.empty() && q.x == mm.back().x && q.y == mm.back().y) {
      continue;
    }
    if (!mm.empty()) {
      dChords += std::hypot(q.x - mm.back().x, q.y - mm.back().y);
    }
    px.push_back(p);
    mm.push_back(q);
  }
  if (mm.size() < 2) {
    return Invalid("path", "needs at least two distinct points (all points are the same)");
  }
  // The arc is never shorter than the chords: a path refused on them is
  // refused before any table the size of its columns is built.
  if (SamplesAlong(dChords, dStep, nMaxColumns) < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "path: %.6g mm long at a %s of %g mm gives more than the %lld columns the output limit allows",
        dChords, pszStepName, dStep, nMaxColumns);
  }

  CPathCurve curve(mm, px, path.shape);
  curve.SetSpacing(dSpacingX, dSpacingY);
  std::vector<tagSTRETCH> stretches;
  double dArc = 0.0;
  for (std::size_t i = 0; i + 1 < mm.size(); ++i) {
    const int nPiece = static_cast<int>(i);
    const double u0 = curve.StartOf(nPiece);
    const double u1 = curve.EndOf(nPiece);
    int nParts = 1;
    if (path.shape == PathShape::Smooth) {
      const double dChord = std::hypot(mm[i + 1].x - mm[i].x, mm[i + 1].y - mm[i].y);
      nParts = static_cast<int>(std::min(std::ceil(dChord / dStep), 1e9)) + 8;
    }
    for (int j = 0; j < nParts; ++j) {
      const double a = j == 0 ? u0 : u0 + (u1 - u0) * j / nParts;
      const double b = j + 1 == nParts ? u1 : u0 + (u1 - u0) * (j + 1) / nParts;
      const double dLength = curve.Arc(nPiece, a, b);
      stretches.push_back({nPiece, a, b, dArc, dArc + dLength});
      dArc += dLength;
    }
  }

  const long long nColumns = SamplesAlong(dArc, dStep, nMaxColumns);
  if (nColumns < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "path: %.6g mm long at a %s of %g mm gives more than the %lld columns the output limit allows", dArc,
        pszStepName, dStep, nMaxColumns);
  }
  // What is left of the last step goes half to each end: the columns of the
  // reversed path are then these, mirrored.
  const double dOffset = 0.5 * (dArc - static_cast<double>(nColumns - 1) * dStep);
  std::vector<Column> columns(static_cast<std::size_t>(nColumns));
  std::size_t k = 0;
  for (long long c = 0; c < nColumns; ++c) {
    const double s = std::min(std::max(dOffset + static_cast<double>(c) * dStep, 0.0), dArc);
    while (k + 1 < stretches.size() && stretches[k].dArc1 < s) {
      ++k;
    }
    const tagSTRETCH& st = stretches[k];
    const double dSpan = st.dArc1 - st.dArc0;
    const double f = dSpan > 0.0 ? std::min(std::max((s - st.dArc0) / dSpan, 0.0), 1.0) : 0.0;
    double u = st.u0 + f * (st.u1 - st.u0);
    if (path.shape == PathShape::Smooth && f > 0.0 && f < 1.0) {
      // Two Newton steps on the arc from the stretch's start.
      for (int it = 0; it < 2; ++it) {
        const double dSpeed = curve.Speed(st.nPiece, u);
        if (!(dSpeed > 0.0)) {
          break;
        }
        u -= (st.dArc0 + curve.Arc(st.nPiece, st.u0, u) - s) / dSpeed;
        u = std::min(std::max(u, st.u0), st.u1);
      }
    }
    Point2 pos;
    tagVEC2 tangent;
    curve.At(st.nPiece, u, &pos, &tangent);
    Column& col = columns[static_cast<std::size_t>(c)];
    col.x = pos.x;
    col.y = pos.y;
    col.normalX = -tangent.y;
    col.normalY = tangent.x;
    col.arc = s;
  }
  pColumns->swap(columns);
  return Status{};
}

}  // namespace mpr::reformat::detail

namespace mpr::reformat {

using detail::Guarded;
using detail::Invalid;
using detail::IsPositiveFinite;
using detail::Refuse;
using detail::SampleColumns;

Status SamplePath(const Path& path, double spacingX, double spacingY, std::optional<double> columnStep,
                  std::vector<Column>* pColumns, long long maxColumns) {
  return Guarded([&]() -> Status {
    if (pColumns == nullptr) {
      return Invalid("pColumns", "is null");
    }
    if (!IsPositiveFinite(spacingX)) {
      return Refuse(StatusCode::InvalidArgument, "spacingX: must be finite and > 0 (is %g)", spacingX);
    }
    if (!IsPositiveFinite(spacingY)) {
      return Refuse(StatusCode::InvalidArgument, "spacingY: must be finite and > 0 (is %g)", spacingY);
    }
    const double dStep = columnStep.value_or(std::min(spacingX, spacingY));
    if (!IsPositiveFinite(dStep)) {
      return Refuse(StatusCode::InvalidArgument, "columnStep: must be finite and > 0 (is %g)", dStep);
    }
    if (maxColumns < 1) {
      return Refuse(StatusCode::InvalidArgument, "maxColumns: must be at least 1 (is %lld)", maxColumns);
    }
    return SampleColumns(path, spacingX, spacingY, dStep, maxColumns, "columnStep", pColumns);
  });
}

}  // namespace mpr::reformat
