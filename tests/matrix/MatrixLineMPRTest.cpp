#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "MPRAPI.h"
#include "TestStack.h"

namespace {

struct tagLINEAR_CASE {
  int nCount;
  double dSpacing;
  int nSize;  // square slices
  CPoint ptStart;
  CPoint ptEnd;
};

// The same bytes as a matrix stack and as a list of slices.
struct CTwinStack {
  CTwinStack(int nCount, int nSize, std::mt19937& rng) : m_Stack(nCount, nSize, nSize, 8) {
    std::uniform_int_distribution<int> grey(0, 255);
    for (int r = 0; r < nCount; ++r) {
      m_Stack.Fill<unsigned char>(r, [&](int, int) { return grey(rng); });
      m_SliceLst.AddTail(m_Stack.Matrix(r).GetPixelData());
    }
  }
  CTestStack m_Stack;
  CPtrList m_SliceLst;
};

// The matrix form is the list form over matrices: same size, same section
// path and the same image to the byte, remainder rows and the last slice's
// row included, on hand-picked and random geometries.
TEST(MatrixLineMPR, AgreesWithTheListFormToTheByte) {
  std::mt19937 rng(20240611);
  std::vector<tagLINEAR_CASE> cases = {
      {2, 3.0, 12, CPoint(0, 0), CPoint(11, 11)},  // one interval over every row
      {20, 5.0, 16, CPoint(2, 3), CPoint(15, 9)},  // remainder rows after the last slice
      {10, 0.9, 10, CPoint(9, 0), CPoint(0, 9)},   // rows beyond the slope table
      {11, 1.0, 8, CPoint(4, 4), CPoint(4, 4)},    // a single column
      {6, 2.5, 20, CPoint(19, 5), CPoint(0, 5)},   // right to left
  };
  std::uniform_int_distribution<int> count(2, 12);
  std::uniform_real_distribution<double> spacing(0.65, 6.0);
  for (int i = 0; i < 20; ++i) {
    const int nSize = std::uniform_int_distribution<int>(4, 40)(rng);
    std::uniform_int_distribution<int> coord(0, nSize - 1);
    cases.push_back(
        {count(rng), spacing(rng), nSize, CPoint(coord(rng), coord(rng)), CPoint(coord(rng), coord(rng))});
  }
  for (const tagLINEAR_CASE& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.nCount << " slices " << c.dSpacing << " apart, (" << c.ptStart.x << ", " << c.ptStart.y
                 << ") to (" << c.ptEnd.x << ", " << c.ptEnd.y << ")");
    CTwinStack twin(c.nCount, c.nSize, rng);
    CMPR listMpr;
    CMPR matrixMpr;
    unsigned char* pList =
        listMpr.LineMPR(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, &twin.m_SliceLst, c.nSize);
    unsigned char* pMatrix = matrixMpr.LineMPR(c.ptStart, c.ptEnd, c.dSpacing, c.nSize, twin.m_Stack.Get());
    ASSERT_NE(pList, nullptr);
    ASSERT_NE(pMatrix, nullptr);
    ASSERT_EQ(matrixMpr.m_nWidth, listMpr.m_nWidth);
    ASSERT_EQ(matrixMpr.m_nHeight, listMpr.m_nHeight);
    ASSERT_NE(matrixMpr.m_pLine, nullptr);
    EXPECT_EQ(PathPoints(*matrixMpr.m_pLine), PathPoints(*listMpr.m_pLine));
    EXPECT_EQ(std::memcmp(pMatrix, pList, static_cast<std::size_t>(listMpr.m_nWidth) * listMpr.m_nHeight), 0);
    delete[] pList;
    delete[] pMatrix;
  }
}

// Twenty matrices 5 apart: 157 rows, 8 per interval. Slice rows hold their
// slice, the rows between ramp evenly, the last slice shows on its own row
// and the remainder rows below it are 0.
TEST(MatrixLineMPR, TwentySlicesFiveApartLayOutAsStated) {
  CTestStack stack(20, 6, 1, 8);
  for (int r = 0; r < 20; ++r) {
    // Column 0 alternates 0 and 80, so each interval ramps by 10 per row.
    stack.Set<unsigned char>(r, 0, 0, r % 2 == 0 ? 0 : 80);
    stack.Set<unsigned char>(r, 5, 0, static_cast<unsigned char>(10 + r));
  }
  CMPR mpr;
  unsigned char* pOut = mpr.LineMPR(CPoint(0, 0), CPoint(5, 0), 5.0, 6, stack.Get());
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 6);
  ASSERT_EQ(mpr.m_nHeight, 157);
  auto at = [&](int r, int c) { return static_cast<int>(pOut[r * 6 + c]); };
  for (int r = 0; r < 152; ++r) {
    const int nInterval = r / 8;
    const int nOffset = r % 8;
    const int nExpected = nInterval % 2 == 0 ? 10 * nOffset : 80 - 10 * nOffset;
    EXPECT_EQ(at(r, 0), nExpected) << "row " << r;
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(at(8 * i, 5), 10 + i) << "slice " << i;
  }
  for (int r = 153; r < 157; ++r) {
    EXPECT_EQ(at(r, 0), 0) << "row " << r;
    EXPECT_EQ(at(r, 5), 0) << "row " << r;
  }
  delete[] pOut;
}

struct tagMATRIX_REFUSAL {
  const char* lpszName;
  int nCount;  // matrices in the stack; -1 passes a null array
  double dSpacing;
  CPoint ptStart;
  CPoint ptEnd;
  int nHeightOfLast;  // height of the last matrix; the others are 8 x 8
};

void PrintTo(const tagMATRIX_REFUSAL& refusal, std::ostream* pOut) { *pOut << refusal.lpszName; }

class MatrixLineMPRRefusal : public ::testing::TestWithParam<tagMATRIX_REFUSAL> {};

// A refused call returns null and leaves size and section path as the last
// accepted call set them.
TEST_P(MatrixLineMPRRefusal, ReturnsNullAndChangesNothing) {
  const tagMATRIX_REFUSAL refusal = GetParam();
  CMPR mpr;
  CTestStack good(4, 8, 8, 8);
  unsigned char* pFirst = mpr.LineMPR(CPoint(1, 1), CPoint(6, 3), 2.0, 8, good.Get());
  ASSERT_NE(pFirst, nullptr);
  delete[] pFirst;
  const int nWidth = mpr.m_nWidth;
  const int nHeight = mpr.m_nHeight;
  const CLine* pPath = mpr.m_pLine;
  const std::vector<CPoint> points = PathPoints(*pPath);

  CTestStack stack;
  for (int i = 0; i < refusal.nCount; ++i) {
    stack.Append(8, i + 1 == refusal.nCount ? refusal.nHeightOfLast : 8, 8);
  }
  unsigned char* pOut = mpr.LineMPR(refusal.ptStart, refusal.ptEnd, refusal.dSpacing, 8,
                                    refusal.nCount < 0 ? nullptr : stack.Get());
  EXPECT_EQ(pOut, nullptr);
  delete[] pOut;
  EXPECT_EQ(mpr.m_nWidth, nWidth);
  EXPECT_EQ(mpr.m_nHeight, nHeight);
  ASSERT_EQ(mpr.m_pLine, pPath);
  EXPECT_EQ(PathPoints(*mpr.m_pLine), points);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MatrixLineMPRRefusal,
    ::testing::Values(tagMATRIX_REFUSAL{"NullArray", -1, 2.0, CPoint(0, 0), CPoint(7, 7), 8},
                      tagMATRIX_REFUSAL{"NoMatrix", 0, 2.0, CPoint(0, 0), CPoint(7, 7), 8},
                      tagMATRIX_REFUSAL{"OneMatrix", 1, 2.0, CPoint(0, 0), CPoint(7, 7), 8},
                      tagMATRIX_REFUSAL{"RowStepZero", 10, 0.5, CPoint(0, 0), CPoint(7, 7), 8},
                      tagMATRIX_REFUSAL{"StartLeftOfTheSlice", 3, 2.0, CPoint(-1, 0), CPoint(7, 7), 8},
                      tagMATRIX_REFUSAL{"EndRightOfTheSlice", 3, 2.0, CPoint(0, 0), CPoint(8, 7), 8},
                      tagMATRIX_REFUSAL{"EndAboveTheSlice", 3, 2.0, CPoint(0, 0), CPoint(7, -1), 8},
                      tagMATRIX_REFUSAL{"EndBelowTheMatrices", 3, 2.0, CPoint(0, 0), CPoint(7, 8), 8},
                      tagMATRIX_REFUSAL{"LastMatrixTooShort", 3, 2.0, CPoint(0, 0), CPoint(7, 7), 5}),
    [](const ::testing::TestParamInfo<tagMATRIX_REFUSAL>& info) { return std::string(info.param.lpszName); });

}  // namespace
