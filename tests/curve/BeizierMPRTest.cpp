#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MPRAPI.h"
#include "MprInternal.h"
#include "SliceStack.h"

namespace {

typedef std::unique_ptr<unsigned char[]> Image;

// Rows of the one-column image of a 1 x 1 slice stack.
std::vector<int> ColumnOf(CSliceStack& stack, double dSpacing, CMPR* pMpr) {
  Image image(pMpr->BeizierMPR(CPoint(0, 0), CPoint(0, 0), stack.GetCount(), dSpacing, stack.GetList(), 1));
  std::vector<int> vRows;
  if (image == nullptr) {
    return vRows;
  }
  EXPECT_EQ(pMpr->m_nWidth, 1);
  for (int r = 0; r < pMpr->m_nHeight; ++r) {
    vRows.push_back(image[static_cast<std::size_t>(r)]);
  }
  return vRows;
}

}  // namespace

struct tagCOLUMN_CASE {
  const char* pszName;
  std::vector<int> vSlices;
  double dSpacing;
  std::vector<int> vRows;
};

void PrintTo(const tagCOLUMN_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class BeizierMPRColumn : public ::testing::TestWithParam<tagCOLUMN_CASE> {};

// One column's rows: the first slice's value on row 0 unless chain points that
// round to row 0 overwrite it, the chain's points on the rows below up to the
// last slice's row, nothing outside the image, and 0 after the last slice.
TEST_P(BeizierMPRColumn, RowsFollowTheChain) {
  const tagCOLUMN_CASE& tc = GetParam();
  CSliceStack stack = CSliceStack::Column(tc.vSlices);
  CMPR mpr;
  EXPECT_EQ(ColumnOf(stack, tc.dSpacing, &mpr), tc.vRows);
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
}

std::vector<int> Repeat(int nValue, int nTimes) {
  return std::vector<int>(static_cast<std::size_t>(nTimes), nValue);
}

std::vector<int> Concat(std::vector<int> vHead, const std::vector<int>& vTail) {
  vHead.insert(vHead.end(), vTail.begin(), vTail.end());
  return vHead;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, BeizierMPRColumn,
    ::testing::Values(
        // Height 4, row step 4: the part from (0, 0) to (4, 30) climbs steeply
        // enough to overwrite row 0; row 4, the second slice's, is outside.
        tagCOLUMN_CASE{"TwoSlicesRamp", {0, 30}, 2.0, {3, 11, 18, 26}},
        // Height 10, row step 3: the four flat parts of the example curve.
        tagCOLUMN_CASE{"CurveExample", {0, 120, 40, 160}, 2.0, {14, 44, 62, 69, 76, 85, 95, 115, 145, 160}},
        // A constant column shows its value from row 0 on, the first slice's
        // own row included.
        tagCOLUMN_CASE{
            "ConstantFromRowZero", {77, 77, 77, 77, 77, 77, 77}, 2.0, Concat(Repeat(77, 19), Repeat(0, 1))},
        // Height 81, row step 1: slices on rows 0 to 49, rows 50 to 80 stay 0.
        tagCOLUMN_CASE{"FiftySlicesOneRowEach", Repeat(200, 50), 1.0,
                       Concat(Repeat(200, 50), Repeat(0, 31))}),
    [](const ::testing::TestParamInfo<tagCOLUMN_CASE>& info) { return std::string(info.param.pszName); });

struct tagMEND_COUNT_CASE {
  int nCount;
  int nMends;
};

void PrintTo(const tagMEND_COUNT_CASE& tc, std::ostream* pOs) { *pOs << tc.nCount << " slices"; }

class BeizierMPRSamples : public ::testing::TestWithParam<tagMEND_COUNT_CASE> {};

// The sample list keeps the last column's samples, one per slice at its row,
// followed by its mend samples.
TEST_P(BeizierMPRSamples, KeepsLastColumnWithMends) {
  const tagMEND_COUNT_CASE& tc = GetParam();
  CSliceStack stack(3, 1, tc.nCount, [](int x, int, int s) { return 10 * x + s; });
  CMPR mpr;
  Image image(mpr.BeizierMPR(CPoint(0, 0), CPoint(2, 0), tc.nCount, 2.0, stack.GetList(), 3));
  ASSERT_NE(image, nullptr);
  const int nRowStep = mpr.m_nHeight / (tc.nCount - 1);
  const std::vector<tagPT_COLOR> vSamples = mpr.GetColorSampleLst();
  ASSERT_EQ(static_cast<int>(vSamples.size()), tc.nCount + tc.nMends);
  for (int i = 0; i < static_cast<int>(vSamples.size()); ++i) {
    const int nSlice = std::min(i, tc.nCount - 1);
    EXPECT_EQ(vSamples[static_cast<std::size_t>(i)].ptPos, CPoint(2, nSlice * nRowStep)) << i;
    EXPECT_EQ(vSamples[static_cast<std::size_t>(i)].nColor, 20 + nSlice) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(SliceCounts, BeizierMPRSamples,
                         ::testing::Values(tagMEND_COUNT_CASE{4, 0}, tagMEND_COUNT_CASE{5, 2},
                                           tagMEND_COUNT_CASE{6, 1}, tagMEND_COUNT_CASE{7, 0}));

// On a stack of varied slices every written value lies between the smallest
// and the largest slice value of its column, and rows after the last slice's
// row stay 0.
TEST(BeizierMPR, ValuesStayInsideEachColumnsRange) {
  const int nSide = 24;
  const int nCount = 9;
  CSliceStack stack(nSide, nSide, nCount,
                    [](int x, int y, int s) { return (x * 37 + y * 11 + s * s * 53) % 256; });
  CMPR mpr;
  Image image(mpr.BeizierMPR(CPoint(1, 2), CPoint(22, 19), nCount, 1.7, stack.GetList(), nSide));
  ASSERT_NE(image, nullptr);
  const int nRowStep = mpr.m_nHeight / (nCount - 1);
  const int nLastSliceRow = (nCount - 1) * nRowStep;
  ASSERT_NE(mpr.m_pLine, nullptr);
  ASSERT_EQ(mpr.m_pLine->GetPtCount(), mpr.m_nWidth);

  POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
  for (int j = 0; j < mpr.m_nWidth; ++j) {
    const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
    int nMin = 255, nMax = 0;
    for (int s = 0; s < nCount; ++s) {
      nMin = std::min<int>(nMin, stack.At(pt.x, pt.y, s));
      nMax = std::max<int>(nMax, stack.At(pt.x, pt.y, s));
    }
    for (int r = 0; r < mpr.m_nHeight; ++r) {
      const int nValue = image[static_cast<std::size_t>(r) * static_cast<std::size_t>(mpr.m_nWidth) + j];
      if (r <= nLastSliceRow) {
        EXPECT_GE(nValue, nMin) << "column " << j << " row " << r;
        EXPECT_LE(nValue, nMax) << "column " << j << " row " << r;
      } else {
        EXPECT_EQ(nValue, 0) << "column " << j << " row " << r;
      }
    }
  }
}

// Paths a caller left in m_AllLineLst are drawn into column 0 only, with their
// points outside the image dropped and null entries skipped, and are deleted
// with that column's chain.
TEST(BeizierMPR, LeftoverPathsGoToColumnZeroInsideTheImage) {
  CSliceStack stack(2, 1, 50, [](int, int, int) { return 200; });
  CMPR mpr;
  CLine* pLeftover = MPR_NEW CLine;
  const CPoint pts[] = {CPoint(-1, 9), CPoint(81, 9), CPoint(INT_MAX / 2, 9), CPoint(INT_MIN, 9),
                        CPoint(60, 300)};
  for (CPoint pt : pts) {
    pLeftover->m_PtLst.AddTail(pt);
  }
  mpr.m_AllLineLst.AddTail(nullptr);
  mpr.m_AllLineLst.AddTail(pLeftover);

  Image image(mpr.BeizierMPR(CPoint(0, 0), CPoint(1, 0), 50, 1.0, stack.GetList(), 2));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 2);
  ASSERT_EQ(mpr.m_nHeight, 81);
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
  for (int r = 0; r < 81; ++r) {
    const int nExpected0 = r < 50 ? 200 : (r == 60 ? 300 % 256 : 0);
    EXPECT_EQ(image[static_cast<std::size_t>(r) * 2], nExpected0) << "row " << r;
    EXPECT_EQ(image[static_cast<std::size_t>(r) * 2 + 1], r < 50 ? 200 : 0) << "row " << r;
  }
}

struct tagREFUSAL_CASE {
  const char* pszName;
  int nCount;
  double dSpacing;
  bool bNullList;
};

void PrintTo(const tagREFUSAL_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class BeizierMPRRefusal : public ::testing::TestWithParam<tagREFUSAL_CASE> {};

// A request without a row divisor is refused with null and leaves the sizes,
// the path and the sample list of the previous reslice.
TEST_P(BeizierMPRRefusal, ReturnsNullAndChangesNothing) {
  const tagREFUSAL_CASE& tc = GetParam();
  CSliceStack stack(4, 4, 10, [](int x, int y, int s) { return x + y + s; });
  CMPR mpr;
  Image first(mpr.BeizierMPR(CPoint(0, 0), CPoint(3, 0), 4, 2.0, stack.GetList(), 4));
  ASSERT_NE(first, nullptr);
  const int nWidth = mpr.m_nWidth, nHeight = mpr.m_nHeight;
  const CLine* pPath = mpr.m_pLine;
  const int nSamples = mpr.GetColorSampleCount();

  Image refused(mpr.BeizierMPR(CPoint(0, 1), CPoint(2, 3), tc.nCount, tc.dSpacing,
                               tc.bNullList ? nullptr : stack.GetList(), 4));
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(mpr.m_nWidth, nWidth);
  EXPECT_EQ(mpr.m_nHeight, nHeight);
  EXPECT_EQ(mpr.m_pLine, pPath);
  EXPECT_EQ(mpr.GetColorSampleCount(), nSamples);
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, BeizierMPRRefusal,
                         ::testing::Values(tagREFUSAL_CASE{"OneSlice", 1, 2.0, false},
                                           tagREFUSAL_CASE{"NoSlices", 0, 2.0, false},
                                           // 10 slices 0.5 apart: 8 rows for 9 intervals.
                                           tagREFUSAL_CASE{"RowStepZero", 10, 0.5, false},
                                           tagREFUSAL_CASE{"NullList", 4, 2.0, true}),
                         [](const ::testing::TestParamInfo<tagREFUSAL_CASE>& info) {
                           return std::string(info.param.pszName);
                         });

// Geometry and section path are those of the linear reslice, and every call
// returns a fresh image.
TEST(BeizierMPR, SharesGeometryWithLinearReslice) {
  CSliceStack stack(16, 16, 5, [](int x, int y, int s) { return x * y + s; });
  CMPR linear, bezier;
  Image line(linear.LineMPR(CPoint(2, 3), CPoint(13, 9), 5, 1.3, stack.GetList(), 16));
  Image first(bezier.BeizierMPR(CPoint(2, 3), CPoint(13, 9), 5, 1.3, stack.GetList(), 16));
  Image second(bezier.BeizierMPR(CPoint(2, 3), CPoint(13, 9), 5, 1.3, stack.GetList(), 16));
  ASSERT_NE(line, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(bezier.m_nWidth, linear.m_nWidth);
  EXPECT_EQ(bezier.m_nHeight, linear.m_nHeight);
  const std::size_t nBytes =
      static_cast<std::size_t>(bezier.m_nWidth) * static_cast<std::size_t>(bezier.m_nHeight);
  EXPECT_EQ(std::memcmp(first.get(), second.get(), nBytes), 0);

  ASSERT_EQ(bezier.m_pLine->GetPtCount(), linear.m_pLine->GetPtCount());
  POSITION posB = bezier.m_pLine->m_PtLst.GetHeadPosition();
  POSITION posL = linear.m_pLine->m_PtLst.GetHeadPosition();
  while (posB != nullptr) {
    EXPECT_EQ(bezier.m_pLine->m_PtLst.GetNext(posB), linear.m_pLine->m_PtLst.GetNext(posL));
  }
}
