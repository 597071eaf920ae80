#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "MPRAPI.h"
#include "MprInternal.h"
#include "SliceStack.h"

namespace {
// A distinct value per pixel and slice, so any misplaced read shows.
int Pattern(int x, int y, int k) { return (x * 7 + y * 13 + k * 31) & 0xFF; }

CLine* NewPath(std::initializer_list<CPoint> points) {
  CLine* pPath = MPR_NEW CLine;
  for (CPoint pt : points) {
    pPath->m_PtLst.AddTail(pt);
  }
  return pPath;
}
}  // namespace

// Row r is slice r of the list, column c the pixel at path point c, in path
// order whatever the end points say.
TEST(GetSectionLine, GathersEachSliceAlongThePath) {
  CSliceStack stack(16, 12, 3, Pattern);
  CMPR mpr;
  mpr.m_nWidth = 4;
  mpr.m_pLine = NewPath({CPoint(5, 1), CPoint(0, 11), CPoint(15, 0), CPoint(3, 3)});
  std::unique_ptr<unsigned char[]> pBlock(
      mpr.GetSectionLine(CPoint(99, 99), CPoint(-5, 7), 3, stack.GetList(), 16));
  ASSERT_NE(pBlock, nullptr);
  const CPoint path[] = {CPoint(5, 1), CPoint(0, 11), CPoint(15, 0), CPoint(3, 3)};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(pBlock[r * 4 + c], stack.At(path[c].x, path[c].y, r)) << r << "," << c;
    }
  }
}

// A short path repeats pixel (0, 0) in the trailing columns; missing slices
// leave zero rows; slices beyond nCount are not read.
TEST(GetSectionLine, ShortPathShortListAndLongList) {
  CSliceStack stack(8, 8, 4, [](int x, int y, int k) { return 10 * k + x + y + 1; });
  CMPR mpr;
  mpr.m_nWidth = 3;
  mpr.m_pLine = NewPath({CPoint(2, 2)});
  std::unique_ptr<unsigned char[]> pFive(
      mpr.GetSectionLine(CPoint(0, 0), CPoint(0, 0), 5, stack.GetList(), 8));
  ASSERT_NE(pFive, nullptr);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(pFive[r * 3 + 0], 10 * r + 5);
    EXPECT_EQ(pFive[r * 3 + 1], 10 * r + 1);
    EXPECT_EQ(pFive[r * 3 + 2], 10 * r + 1);
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(pFive[4 * 3 + c], 0);
  }
  std::unique_ptr<unsigned char[]> pTwo(
      mpr.GetSectionLine(CPoint(0, 0), CPoint(0, 0), 2, stack.GetList(), 8));
  ASSERT_NE(pTwo, nullptr);
  EXPECT_EQ(pTwo[3], 15);

  CPtrList empty;
  std::unique_ptr<unsigned char[]> pZero(mpr.GetSectionLine(CPoint(0, 0), CPoint(0, 0), 2, &empty, 8));
  ASSERT_NE(pZero, nullptr);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pZero[i], 0);
  }
}

struct RefusalCase {
  const char* what;
  int nColumns;
  std::vector<CPoint> path;  // empty: no path at all
};

// gtest would otherwise print the record's bytes, padding included, which are
// never set.
void PrintTo(const RefusalCase& c, std::ostream* pOs) { *pOs << c.what; }

class GetSectionLineRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Every path or size that would read outside the slices or the block gives
// null before anything is allocated.
TEST_P(GetSectionLineRefusal, ReturnsNull) {
  const RefusalCase& c = GetParam();
  CSliceStack stack(8, 8, 2, Pattern);
  CMPR mpr;
  mpr.m_nWidth = c.nColumns;
  if (!c.path.empty()) {
    mpr.m_pLine = MPR_NEW CLine;
    for (CPoint pt : c.path) {
      mpr.m_pLine->m_PtLst.AddTail(pt);
    }
  }
  EXPECT_EQ(mpr.GetSectionLine(CPoint(0, 0), CPoint(0, 0), 2, stack.GetList(), 8), nullptr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, GetSectionLineRefusal,
                         ::testing::Values(RefusalCase{"no path", 2, {}},
                                           RefusalCase{
                                               "path longer than width", 1, {CPoint(0, 0), CPoint(1, 0)}},
                                           RefusalCase{"width unset", -1, {CPoint(0, 0)}},
                                           RefusalCase{"width zero", 0, {CPoint(0, 0)}},
                                           RefusalCase{"x negative", 2, {CPoint(-1, 0)}},
                                           RefusalCase{"x at width", 2, {CPoint(8, 0)}},
                                           RefusalCase{"y negative", 2, {CPoint(0, 0), CPoint(3, -1)}}));
