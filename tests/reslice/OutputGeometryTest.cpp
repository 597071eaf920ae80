#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <ostream>

#include "MPRAPI.h"

struct GeometryCase {
  CPoint ptStart;
  CPoint ptEnd;
  int nCount;
  double dSpacing;
  double dPixelSize;
  int nWidth;
  int nHeight;
};

// gtest would otherwise print the record's bytes, padding included, which are
// never set.
void PrintTo(const GeometryCase& c, std::ostream* pOs) {
  *pOs << "(" << c.ptStart.x << ", " << c.ptStart.y << ") to (" << c.ptEnd.x << ", " << c.ptEnd.y << "), "
       << c.nCount << " slices " << c.dSpacing << " apart, pitch " << c.dPixelSize;
}

class SetWHTest : public ::testing::TestWithParam<GeometryCase> {};

// Width counts both end pixels of the line; height both end slices. Sizes
// that cannot be represented leave -1.
TEST_P(SetWHTest, SizesTheOutput) {
  const GeometryCase& c = GetParam();
  CMPR mpr;
  mpr.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.dPixelSize);
  EXPECT_EQ(mpr.m_nWidth, c.nWidth);
  EXPECT_EQ(mpr.m_nHeight, c.nHeight);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, SetWHTest,
    ::testing::Values(GeometryCase{CPoint(3, 3), CPoint(3, 3), 2, 1.0, 1.0, 1, 2},
                      GeometryCase{CPoint(0, 0), CPoint(1, 1), 1, 1.0, 1.0, 2, 1},
                      GeometryCase{CPoint(0, 0), CPoint(100, 100), 11, 5.0, MPR_ROW_PITCH, 142, 83},
                      GeometryCase{CPoint(0, 0), CPoint(3, 4), 11, 1.0, MPR_ROW_PITCH, 6, 17},
                      GeometryCase{CPoint(0, 0), CPoint(100, 0), 51, 2.5, MPR_ROW_PITCH, 101, 207},
                      // 32767-pixel sides: the squared length is still exact.
                      GeometryCase{CPoint(0, 0), CPoint(32767, 32767), 2, 1.0, 1.0, 46340, 2},
                      // Beyond 32-bit squared lengths: defined, no overflow.
                      GeometryCase{CPoint(INT_MIN, 0), CPoint(INT_MAX, 0), 2, 1.0, 1.0, -1, 2},
                      GeometryCase{CPoint(-60000, 0), CPoint(60000, 0), 2, 1.0, 1.0, 120001, 2},
                      GeometryCase{CPoint(0, 0), CPoint(1, 0), 2, kNaN, 1.0, 2, -1},
                      GeometryCase{CPoint(0, 0), CPoint(1, 0), 2, kInf, 1.0, 2, -1},
                      GeometryCase{CPoint(0, 0), CPoint(1, 0), 2, 1.0, 0.0, 2, -1},
                      GeometryCase{CPoint(0, 0), CPoint(1, 0), INT_MAX, 1.0, 1e-300, 2, -1},
                      GeometryCase{CPoint(0, 0), CPoint(1, 0), INT_MIN, 1.0, 1.0, 2, -1}));
