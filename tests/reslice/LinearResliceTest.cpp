#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>

#include "MPRAPI.h"
#include "SliceStack.h"

namespace {
using Image = std::unique_ptr<unsigned char[]>;

// Every pixel of slice k holds the value fnColumn(x, k): columns of the
// section along a row then depend only on the slice.
int Ramp(int /*x*/, int /*y*/, int k) { return 20 * k + 5; }
}  // namespace

// 11 slices 5.0 apart: 83 rows, 8 per interval; slice rows hold the slices,
// the rows between ramp from one slice towards the next, the last slice's
// own row shows it, and the two rows after it stay 0.
TEST(LineMPR, ElevenSlicesFiveApart) {
  CSliceStack stack(32, 8, 11, Ramp);
  CMPR mpr;
  Image pOut(mpr.LineMPR(CPoint(0, 3), CPoint(20, 3), 11, 5.0, stack.GetList(), 32));
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 21);
  ASSERT_EQ(mpr.m_nHeight, 83);
  for (int c = 0; c < 21; ++c) {
    for (int r = 0; r < 80; ++r) {
      const int k = r / 8;
      // p + (r - 8k) * (q - p) / 8 with q - p = 20, truncated.
      const int expected = static_cast<int>((r - 8 * k) * (20.0 / 8) + (20 * k + 5));
      ASSERT_EQ(pOut[r * 21 + c], expected) << "row " << r;
    }
    EXPECT_EQ(pOut[80 * 21 + c], 205) << "last slice row";
    EXPECT_EQ(pOut[81 * 21 + c], 0);
    EXPECT_EQ(pOut[82 * 21 + c], 0);
  }
}

// Two slices: one interval over all rows, starting at the first slice's
// value and falling towards the second's (the second's row lies outside).
TEST(LineMPR, TwoSlicesRampOverEveryRow) {
  CSliceStack stack(4, 4, 2, [](int, int, int k) { return k == 0 ? 200 : 10; });
  CMPR mpr;
  Image pOut(mpr.LineMPR(CPoint(0, 0), CPoint(0, 0), 2, 5.0, stack.GetList(), 4));
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 1);
  ASSERT_EQ(mpr.m_nHeight, 9);
  for (int r = 0; r < 9; ++r) {
    EXPECT_EQ(pOut[r], static_cast<int>(r * (-190.0 / 9) + 200)) << r;
  }
}

// 11 slices 1.0 apart give 17 rows at one row per slice: rows 0 to 10 are the
// slices (the last included), rows 11 to 16, past the slope table, are 0.
TEST(LineMPR, RowsPastTheLastSliceAreZero) {
  CSliceStack stack(4, 4, 11, Ramp);
  CMPR mpr;
  Image pOut(mpr.LineMPR(CPoint(1, 1), CPoint(2, 1), 11, 1.0, stack.GetList(), 4));
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nHeight, 17);
  for (int c = 0; c < mpr.m_nWidth; ++c) {
    for (int r = 0; r <= 10; ++r) {
      EXPECT_EQ(pOut[r * mpr.m_nWidth + c], 20 * r + 5);
    }
    for (int r = 11; r < 17; ++r) {
      EXPECT_EQ(pOut[r * mpr.m_nWidth + c], 0);
    }
  }
}

// A diagonal section has one column per unit of length, every one sampled at
// the rounded point that far along the line: none is left black.
TEST(LineMPR, DiagonalSectionSamplesEveryColumnAlongTheLine) {
  CSliceStack stack(64, 64, 3, [](int x, int y, int k) { return (x * 3 + y * 5 + k) & 0xFF; });
  CMPR mpr;
  const CPoint ptStart(2, 60), ptEnd(32, 20);
  Image pOut(mpr.LineMPR(ptStart, ptEnd, 3, 2.0, stack.GetList(), 64));
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 51);
  ASSERT_NE(mpr.m_pLine, nullptr);
  EXPECT_EQ(mpr.m_pLine->GetPtCount(), 51);
  EXPECT_EQ(mpr.m_pLine->m_PtLst.GetHead(), ptStart);
  EXPECT_EQ(mpr.m_pLine->m_PtLst.GetTail(), ptEnd);
  for (int c = 0; c < 51; ++c) {
    const int x = Round(2 + 30.0 * c / 50);
    const int y = Round(60 + -40.0 * c / 50);
    EXPECT_EQ(pOut[c], stack.At(x, y, 0)) << c;
  }
}

// A column whose slices agree is constant down to the last slice's row.
TEST(LineMPR, ConstantStackGivesConstantImage) {
  CSliceStack stack(16, 16, 5, [](int, int, int) { return 77; });
  CMPR mpr;
  Image pOut(mpr.LineMPR(CPoint(15, 0), CPoint(0, 15), 5, 1.7, stack.GetList(), 16));
  ASSERT_NE(pOut, nullptr);
  const int nRowStep = mpr.m_nHeight / 4;
  for (int r = 0; r <= 4 * nRowStep && r < mpr.m_nHeight; ++r) {
    for (int c = 0; c < mpr.m_nWidth; ++c) {
      ASSERT_EQ(pOut[r * mpr.m_nWidth + c], 77) << r << "," << c;
    }
  }
}

struct RejectCase {
  const char* what;
  CPoint ptStart;
  CPoint ptEnd;
  int nCount;
  double dSpacing;
  bool bNullList;
};

// Named by its text: gtest would otherwise print the record's bytes, padding
// included, which are never set.
void PrintTo(const RejectCase& c, std::ostream* pOs) { *pOs << c.what; }

class LineMPRRejects : public ::testing::TestWithParam<RejectCase> {};

// A request that would divide by zero, read outside the slices or overflow
// the output size is refused, and the previous reslice's state stays.
TEST_P(LineMPRRejects, ReturnsNullAndChangesNothing) {
  const RejectCase& c = GetParam();
  CSliceStack stack(8, 8, 10, Ramp);
  CMPR mpr;
  Image pFirst(mpr.LineMPR(CPoint(0, 0), CPoint(7, 7), 10, 1.0, stack.GetList(), 8));
  ASSERT_NE(pFirst, nullptr);
  const int nWidth = mpr.m_nWidth, nHeight = mpr.m_nHeight;
  const CLine* pPath = mpr.m_pLine;
  EXPECT_EQ(mpr.LineMPR(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.bNullList ? nullptr : stack.GetList(), 8),
            nullptr)
      << c.what;
  EXPECT_EQ(mpr.m_nWidth, nWidth);
  EXPECT_EQ(mpr.m_nHeight, nHeight);
  EXPECT_EQ(mpr.m_pLine, pPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineMPRRejects,
    ::testing::Values(RejectCase{"one slice", CPoint(0, 0), CPoint(3, 0), 1, 1.0, false},
                      RejectCase{"no slices", CPoint(0, 0), CPoint(3, 0), 0, 1.0, false},
                      RejectCase{"row step 0", CPoint(0, 0), CPoint(3, 0), 10, 0.5, false},
                      RejectCase{"NaN spacing", CPoint(0, 0), CPoint(3, 0), 10, std::nan(""), false},
                      RejectCase{"x beyond the slice", CPoint(0, 0), CPoint(8, 0), 10, 1.0, false},
                      RejectCase{"negative y", CPoint(0, -1), CPoint(3, 0), 10, 1.0, false},
                      RejectCase{"null list", CPoint(0, 0), CPoint(3, 0), 10, 1.0, true},
                      RejectCase{"output over the int range", CPoint(0, 0), CPoint(7, 0), 2,
                                 MPR_ROW_PITCH * 3e8, false}));

// Each call returns a fresh image the object does not keep.
TEST(LineMPR, ReturnsAFreshImageEachCall) {
  CSliceStack stack(8, 8, 3, Ramp);
  CMPR mpr;
  Image pA(mpr.LineMPR(CPoint(0, 0), CPoint(7, 0), 3, 1.0, stack.GetList(), 8));
  Image pB(mpr.LineMPR(CPoint(0, 0), CPoint(7, 0), 3, 1.0, stack.GetList(), 8));
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  EXPECT_NE(pA.get(), pB.get());
  EXPECT_EQ(std::memcmp(pA.get(), pB.get(), static_cast<size_t>(mpr.m_nWidth) * mpr.m_nHeight), 0);
}
