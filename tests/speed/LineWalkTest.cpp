#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "PlainReslice.h"
#include "line.h"

namespace {

std::vector<CPoint> PathOf(CPoint ptFrom, CPoint ptTo) {
  CLine line;
  line.m_PtLst.AddTail(ptTo);  // replaced by CreateLine
  line.CreateLine(ptFrom, ptTo);
  std::vector<CPoint> vPoints;
  POSITION pos = line.m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    vPoints.push_back(line.m_PtLst.GetNext(pos));
  }
  return vPoints;
}

bool Same(const std::vector<CPoint>& a, const std::vector<CPoint>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The walk that counts the longer axis in int stores the points of the
// walk that accumulates both axes in double, for short and long segments in
// every direction and for ends at the int limits.
TEST(LineWalk, CreateLineMatchesTheDoubleWalk) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> small(-40, 40);
  std::uniform_int_distribution<int> wide(-3000, 3000);
  for (int nCase = 0; nCase < 4000; ++nCase) {
    std::uniform_int_distribution<int>& d = nCase % 4 == 0 ? wide : small;
    const CPoint ptFrom(d(rng), d(rng));
    const CPoint ptTo(d(rng), d(rng));
    ASSERT_TRUE(Same(PathOf(ptFrom, ptTo), plain::LinePoints(ptFrom, ptTo)))
        << "(" << ptFrom.x << ", " << ptFrom.y << ") to (" << ptTo.x << ", " << ptTo.y << ")";
  }
  const CPoint limits[][2] = {
      {CPoint(INT_MAX - 5, INT_MIN), CPoint(INT_MAX, INT_MIN + 3)},
      {CPoint(INT_MIN, 0), CPoint(INT_MIN + 7, -7)},
      {CPoint(INT_MAX, INT_MAX), CPoint(INT_MAX - 2, INT_MAX - 9)},
  };
  for (const auto& ends : limits) {
    EXPECT_TRUE(Same(PathOf(ends[0], ends[1]), plain::LinePoints(ends[0], ends[1])));
  }
}

// Round's shortcut inside +-(2^31 - 1) agrees with the general rule on
// random values, halves, values next to halves and integers, and the edges
// of the shortcut and of the int range.
TEST(LineWalk, RoundMatchesTheGeneralRule) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> anyInt(-3e9, 3e9);
  std::uniform_real_distribution<double> small(-300.0, 300.0);
  std::vector<double> vValues = {0.0,
                                 -0.0,
                                 0.5,
                                 -0.5,
                                 0.49999999999999994,
                                 -0.49999999999999994,
                                 2147483646.5,
                                 2147483647.0,
                                 2147483647.4,
                                 2147483647.5,
                                 -2147483647.0,
                                 -2147483647.5,
                                 -2147483648.0,
                                 -2147483648.4,
                                 -2147483648.5,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
  for (int i = 0; i < 20000; ++i) {
    const double v = small(rng);
    vValues.push_back(v);
    vValues.push_back(std::floor(v) + 0.5);
    vValues.push_back(std::nextafter(std::floor(v) + 0.5, 0.0));
    vValues.push_back(anyInt(rng));
  }
  for (double v : vValues) {
    ASSERT_EQ(Round(v), plain::Round(v)) << v;
  }
}
