#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "line.h"

namespace {
std::vector<CPoint> Points(CLine& line) {
  std::vector<CPoint> out;
  POSITION pos = line.m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    out.push_back(line.m_PtLst.GetNext(pos));
  }
  return out;
}
}  // namespace

struct SegmentCase {
  CPoint ptFrom;
  CPoint ptTo;
  std::vector<CPoint> expected;
};

// gtest would otherwise print the record's bytes, padding included, which are
// never set.
void PrintTo(const SegmentCase& c, std::ostream* pOs) {
  *pOs << "(" << c.ptFrom.x << ", " << c.ptFrom.y << ") to (" << c.ptTo.x << ", " << c.ptTo.y << ")";
}

class CreateLineTest : public ::testing::TestWithParam<SegmentCase> {};

// The rasterizer leaves out the start, ends on the end point, and steps one
// pixel along the longer axis.
TEST_P(CreateLineTest, YieldsThePixelsAfterTheStartPoint) {
  const SegmentCase& c = GetParam();
  CLine line;
  line.CreateLine(c.ptFrom, c.ptTo);
  EXPECT_EQ(Points(line), c.expected);
  EXPECT_EQ(line.GetPtCount(), static_cast<int>(c.expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Segments, CreateLineTest,
    ::testing::Values(
        SegmentCase{CPoint(0, 0), CPoint(4, 2), {CPoint(1, 1), CPoint(2, 1), CPoint(3, 2), CPoint(4, 2)}},
        SegmentCase{
            CPoint(0, 0), CPoint(-4, -2), {CPoint(-1, -1), CPoint(-2, -1), CPoint(-3, -2), CPoint(-4, -2)}},
        SegmentCase{CPoint(0, 0), CPoint(1, 2), {CPoint(1, 1), CPoint(1, 2)}},
        SegmentCase{CPoint(2, 3),
                    CPoint(7, 3),
                    {CPoint(3, 3), CPoint(4, 3), CPoint(5, 3), CPoint(6, 3), CPoint(7, 3)}},
        SegmentCase{CPoint(0, 0), CPoint(3, 3), {CPoint(1, 1), CPoint(2, 2), CPoint(3, 3)}},
        SegmentCase{CPoint(4, 2), CPoint(0, 0), {CPoint(3, 2), CPoint(2, 1), CPoint(1, 1), CPoint(0, 0)}},
        SegmentCase{CPoint(5, 5), CPoint(5, 5), {}}));

// A second CreateLine replaces the first segment; equal ends empty the path.
TEST(CreateLine, ReplacesThePreviousSegment) {
  CLine line;
  line.CreateLine(CPoint(0, 0), CPoint(10, 3));
  line.CreateLine(CPoint(0, 0), CPoint(0, 2));
  EXPECT_EQ(Points(line), (std::vector<CPoint>{CPoint(0, 1), CPoint(0, 2)}));
  line.CreateLine(CPoint(1, 1), CPoint(1, 1));
  EXPECT_EQ(line.GetPtCount(), 0);
}

// Every segment has max(|dx|, |dy|) points and ends exactly on its end point.
TEST(CreateLine, CountsTheLongerAxisAndEndsOnTheEndPoint) {
  CLine line;
  for (int dx = -9; dx <= 9; ++dx) {
    for (int dy = -9; dy <= 9; ++dy) {
      line.CreateLine(CPoint(100, 200), CPoint(100 + dx, 200 + dy));
      const int n = std::max(std::abs(dx), std::abs(dy));
      ASSERT_EQ(line.GetPtCount(), n) << dx << "," << dy;
      if (n > 0) {
        EXPECT_EQ(line.m_PtLst.GetTail(), CPoint(100 + dx, 200 + dy));
      }
    }
  }
}
