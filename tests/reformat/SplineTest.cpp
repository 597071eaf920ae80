// Columns of a smoothed path against the test's own dense reference of the
// centripetal Catmull-Rom spline: on the curve, one step of arc apart, square
// to it, where the path turns sharply and its points are unevenly spaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ReformatStack.h"

namespace {

using namespace reformat_test;

struct tagV {
  double x;
  double y;
};

// One piece of the spline in mm, from q[1] to q[2], by the Barry-Goldman
// pyramid with knots at the cumulative square roots of the chords.
class CReferencePiece {
 public:
  CReferencePiece(tagV q0, tagV q1, tagV q2, tagV q3) : m_q{q0, q1, q2, q3} {
    for (int i = 0; i < 3; ++i) {
      m_t[i + 1] = m_t[i] + std::sqrt(std::hypot(m_q[i + 1].x - m_q[i].x, m_q[i + 1].y - m_q[i].y));
    }
    // A dense table of the arc: 2000 stretches, five-point Gauss-Legendre.
    m_arc.push_back(0.0);
    for (int j = 0; j < kStretches; ++j) {
      m_arc.push_back(m_arc.back() + Arc(TimeAt(j), TimeAt(j + 1)));
    }
  }

  double Begin() const { return m_t[1]; }
  double End() const { return m_t[2]; }
  double Length() const { return m_arc.back(); }

  void At(double t, tagV* pPos, tagV* pDeriv) const {
    tagV a[3];
    tagV da[3];
    for (int i = 0; i < 3; ++i) {
      Blend(m_q[i], {0.0, 0.0}, m_t[i], m_q[i + 1], {0.0, 0.0}, m_t[i + 1], t, &a[i], &da[i]);
    }
    tagV b[2];
    tagV db[2];
    for (int i = 0; i < 2; ++i) {
      Blend(a[i], da[i], m_t[i], a[i + 1], da[i + 1], m_t[i + 2], t, &b[i], &db[i]);
    }
    Blend(b[0], db[0], m_t[1], b[1], db[1], m_t[2], t, pPos, pDeriv);
  }

  // Arc length from the piece's start to t.
  double ArcTo(double t) const {
    const int j = std::min(static_cast<int>((t - m_t[1]) / (m_t[2] - m_t[1]) * kStretches), kStretches - 1);
    return m_arc[static_cast<std::size_t>(j)] + Arc(TimeAt(j), t);
  }

  // The time at arc length s from the piece's start, by bisection.
  double TimeOf(double s) const {
    double lo = m_t[1];
    double hi = m_t[2];
    for (int i = 0; i < 100 && lo < hi; ++i) {
      const double mid = 0.5 * (lo + hi);
      (ArcTo(mid) < s ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }

 private:
  static constexpr int kStretches = 2000;

  static void Blend(tagV a, tagV da, double ta, tagV b, tagV db, double tb, double t, tagV* pOut,
                    tagV* pDeriv) {
    const double wa = (tb - t) / (tb - ta);
    const double wb = (t - ta) / (tb - ta);
    *pOut = {wa * a.x + wb * b.x, wa * a.y + wb * b.y};
    *pDeriv = {(b.x - a.x) / (tb - ta) + wa * da.x + wb * db.x,
               (b.y - a.y) / (tb - ta) + wa * da.y + wb * db.y};
  }

  double TimeAt(int j) const { return m_t[1] + (m_t[2] - m_t[1]) * j / kStretches; }

  double Arc(double t0, double t1) const {
    const double node[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                            0.9061798459386640};
    const double weight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                              0.2369268850561891};
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
      tagV pos;
      tagV d;
      At(0.5 * (t0 + t1) + 0.5 * (t1 - t0) * node[i], &pos, &d);
      sum += weight[i] * std::hypot(d.x, d.y);
    }
    return 0.5 * (t1 - t0) * sum;
  }

  tagV m_q[4];
  double m_t[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<double> m_arc;
};

struct tagSPLINE_CASE {
  const char* pszName;
  std::vector<rf::Point2> points;
  double dSpacingX;
  double dSpacingY;
  double dStep;
};

// By name: GoogleTest would otherwise print the record's bytes.
void PrintTo(const tagSPLINE_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatSplineTest : public ::testing::TestWithParam<tagSPLINE_CASE> {};

// From the first column on the second piece to the end of the last but one
// (the pieces whose shape the points alone fix), each column lies where the
// reference spline has run its arc from that first column, to 1e-9 pixels,
// and its normal is the reference tangent turned by +90 degrees.
TEST_P(ReformatSplineTest, ColumnsLieOnTheSplineAtEqualArcSteps) {
  const tagSPLINE_CASE& c = GetParam();
  std::vector<rf::Column> columns;
  const rf::Status status =
      rf::SamplePath({c.points.data(), static_cast<int>(c.points.size()), rf::PathShape::Smooth}, c.dSpacingX,
                     c.dSpacingY, c.dStep, &columns);
  ASSERT_TRUE(status.ok()) << status.message;
  std::vector<tagV> mm;
  for (const rf::Point2& p : c.points) {
    mm.push_back({p.x * c.dSpacingX, p.y * c.dSpacingY});
  }
  std::vector<CReferencePiece> pieces;
  for (std::size_t i = 1; i + 2 < mm.size(); ++i) {
    pieces.emplace_back(mm[i - 1], mm[i], mm[i + 1], mm[i + 2]);
  }
  // The anchor: the first column on the first reference piece, its foot
  // found by bisection on the distance's derivative.
  const CReferencePiece& first = pieces.front();
  std::size_t k0 = 0;
  double dAnchor = -1.0;
  for (; k0 < columns.size() && dAnchor < 0.0; ++k0) {
    const tagV p{columns[k0].x * c.dSpacingX, columns[k0].y * c.dSpacingY};
    auto Along = [&](double t) {
      tagV pos;
      tagV d;
      first.At(t, &pos, &d);
      return (pos.x - p.x) * d.x + (pos.y - p.y) * d.y;
    };
    double lo = first.Begin();
    double hi = first.End();
    if (!(Along(lo) < 0.0 && Along(hi) > 0.0)) {
      continue;
    }
    for (int i = 0; i < 100 && lo < hi; ++i) {
      const double mid = 0.5 * (lo + hi);
      (Along(mid) < 0.0 ? lo : hi) = mid;
    }
    tagV foot;
    tagV d;
    first.At(0.5 * (lo + hi), &foot, &d);
    if (std::hypot(foot.x - p.x, foot.y - p.y) < 1e-6) {
      dAnchor = first.ArcTo(0.5 * (lo + hi));
      break;
    }
  }
  ASSERT_GE(dAnchor, 0.0) << "no column on the second piece";

  int nChecked = 0;
  for (std::size_t k = k0; k < columns.size(); ++k) {
    double s = dAnchor + columns[k].arc - columns[k0].arc;
    std::size_t i = 0;
    while (i < pieces.size() && s > pieces[i].Length()) {
      s -= pieces[i].Length();
      ++i;
    }
    if (i == pieces.size()) {
      break;
    }
    tagV pos;
    tagV d;
    pieces[i].At(pieces[i].TimeOf(s), &pos, &d);
    const double dSpeed = std::hypot(d.x, d.y);
    const rf::Column& col = columns[k];
    EXPECT_NEAR(col.x, pos.x / c.dSpacingX, 1e-9) << k;
    EXPECT_NEAR(col.y, pos.y / c.dSpacingY, 1e-9) << k;
    EXPECT_NEAR(col.normalX, -d.y / dSpeed, 1e-9) << k;
    EXPECT_NEAR(col.normalY, d.x / dSpeed, 1e-9) << k;
    ++nChecked;
  }
  EXPECT_GT(nChecked, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReformatSplineTest,
    ::testing::Values(
        // Long legs joined by a turn a millimetre or two across.
        tagSPLINE_CASE{
            "Hairpin",
            {{2.0, 2.0}, {30.0, 2.5}, {40.0, 4.0}, {41.5, 6.0}, {40.0, 8.0}, {30.0, 9.5}, {2.0, 10.0}},
            0.6,
            1.3,
            0.1},
        // Clicks a hair apart next to clicks far apart.
        tagSPLINE_CASE{"UnevenClicks",
                       {{3.0, 20.0},
                        {8.0, 9.0},
                        {22.0, 5.0},
                        {22.03, 5.02},
                        {36.0, 11.0},
                        {36.1, 11.3},
                        {41.0, 29.0},
                        {45.0, 33.0}},
                       0.9,
                       0.9,
                       0.05},
        // Turns tightening towards the middle.
        tagSPLINE_CASE{"Spiral",
                       {{60.0, 40.0},
                        {40.0, 70.0},
                        {15.0, 40.0},
                        {40.0, 20.0},
                        {50.0, 40.0},
                        {40.0, 48.0},
                        {35.0, 40.0},
                        {40.0, 37.0}},
                       1.0,
                       0.7,
                       0.2}),
    [](const ::testing::TestParamInfo<tagSPLINE_CASE>& info) { return std::string(info.param.pszName); });

}  // namespace
