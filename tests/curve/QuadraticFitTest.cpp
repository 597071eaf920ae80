#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "DiagnosticsCapture.h"
#include "MPRAPI.h"

namespace {

// The GBK bytes of the two failure texts.
const std::string kText3Pt = "\xC7\xF3\x61\xD6\xB5\xB4\xED\xCE\xF3";              // 求a值错误
const std::string kText2Pt = "\xB7\xBD\xB3\xCC\x32\xC7\xF3\x61\xB4\xED\xCE\xF3";  // 方程2求a错误

#ifdef NDEBUG
constexpr std::size_t kRangeAssertions = 0;
#else
constexpr std::size_t kRangeAssertions = 1;
#endif

std::vector<CPoint> PointsOf(CMPR& mpr) {
  std::vector<CPoint> vPoints;
  POSITION pos = mpr.m_AllPtClrLst.GetHeadPosition();
  while (pos != nullptr) {
    vPoints.push_back(mpr.m_AllPtClrLst.GetNext(pos));
  }
  return vPoints;
}

void AddSamples(CMPR& mpr, const std::vector<int>& vRows, const std::vector<int>& vColors) {
  for (std::size_t i = 0; i < vRows.size(); ++i) {
    tagPT_COLOR sample;
    sample.ptPos = CPoint(-1, vRows[i]);
    sample.nColor = vColors[i];
    mpr.AddSimplePoint(sample);
  }
}

#ifdef _MSC_VER
#define MPR_TEST_NOINLINE __declspec(noinline)
#else
#define MPR_TEST_NOINLINE __attribute__((noinline))
#endif

volatile double g_dSink;

// Leaves non-zero doubles where the next call's locals will lie, so that a
// coefficient read before it is set shows up as a wrong value.
MPR_TEST_NOINLINE void DirtyStack() {
  volatile double dJunk[256];
  for (int i = 0; i < 256; ++i) {
    dJunk[i] = 1.0e6 + i;
  }
  g_dSink = dJunk[255];
}

}  // namespace

struct tagCHAIN_CASE {
  const char* pszName;
  std::vector<int> vRows;
  std::vector<int> vColors;
  std::vector<CPoint> vPoints;
};

void PrintTo(const tagCHAIN_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class EquationRevertChain : public ::testing::TestWithParam<tagCHAIN_CASE> {};

// Every row from the first sample's up to the last sample's (excluded) gets
// one point, rounded and clamped to 0..255, and a successful fit shows nothing.
TEST_P(EquationRevertChain, AppendsOnePointPerRow) {
  const tagCHAIN_CASE& tc = GetParam();
  CDiagnosticsCapture capture;
  CMPR mpr;
  AddSamples(mpr, tc.vRows, tc.vColors);
  mpr.EquationRevert();
  EXPECT_EQ(PointsOf(mpr), tc.vPoints);
  EXPECT_TRUE(CDiagnosticsCapture::Messages().empty());
  EXPECT_TRUE(CDiagnosticsCapture::Assertions().empty());
  EXPECT_EQ(mpr.GetColorSampleCount(), static_cast<int>(tc.vRows.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, EquationRevertChain,
    ::testing::Values(
        tagCHAIN_CASE{"Square", {0, 1, 2}, {0, 1, 4}, {CPoint(0, 0), CPoint(1, 1)}},
        // Second parabola through (4, 16) and (6, 20) with slope 8 at row 4.
        tagCHAIN_CASE{"KinkFreeJoin",
                      {0, 2, 4, 6},
                      {0, 4, 16, 20},
                      {CPoint(0, 0), CPoint(1, 1), CPoint(2, 4), CPoint(3, 9), CPoint(4, 16), CPoint(5, 21)}},
        // Row 3 evaluates to 286.875.
        tagCHAIN_CASE{"ClampedHigh",
                      {0, 2, 4},
                      {0, 255, 255},
                      {CPoint(0, 0), CPoint(1, 159), CPoint(2, 255), CPoint(3, 255)}},
        // Row 1 evaluates to -31.875, rounded to -32.
        tagCHAIN_CASE{
            "ClampedLow", {0, 2, 4}, {0, 0, 255}, {CPoint(0, 0), CPoint(1, 0), CPoint(2, 0), CPoint(3, 96)}},
        tagCHAIN_CASE{"NoSamples", {}, {}, {}}, tagCHAIN_CASE{"OneSample", {3}, {50}, {}},
        tagCHAIN_CASE{"TwoSamples", {3, 9}, {50, 60}, {}}),
    [](const ::testing::TestParamInfo<tagCHAIN_CASE>& info) { return std::string(info.param.pszName); });

// The worked coefficients come out exactly.
TEST(SettleEquation, WorkedCoefficientsAreExact) {
  CMPR mpr;
  double a = 0, b = 0, c = 0;
  int nX[3] = {0, 2, 4};
  int nHigh[3] = {0, 255, 255};
  mpr.SettleEquation3Pt(nX, nHigh, &a, &b, &c);
  EXPECT_EQ(a, -31.875);
  EXPECT_EQ(b, 191.25);
  EXPECT_EQ(c, 0.0);
  int nLow[3] = {0, 0, 255};
  mpr.SettleEquation3Pt(nX, nLow, &a, &b, &c);
  EXPECT_EQ(a, 31.875);
  EXPECT_EQ(b, -63.75);
  EXPECT_EQ(c, 0.0);
  int nX2[2] = {4, 6};
  int nY2[2] = {16, 20};
  mpr.SettleEquation2PtAndTangent(nX2, nY2, 1.0, 0.0, &a, &b, &c);
  EXPECT_EQ(a, -3.0);
  EXPECT_EQ(b, 32.0);
  EXPECT_EQ(c, -64.0);
}

// The coefficients follow one arithmetic order to the bit: squares as
// double(x) * double(x) (positions beyond 46340 would overflow an int square),
// c = (y1 - a*(x1*x1)) - b*x1, and 2*ap*x1*dx as ((2*ap)*x1)*dx. Each expected
// value differs in its last bit from what the other readings give.
TEST(SettleEquation, ArithmeticOrderIsFixedToTheBit) {
  CMPR mpr;
  double a = 0, b = 0, c = 0;
  int nX[3] = {52302, 135858, 159405};
  int nY[3] = {212, 89, 158};
  mpr.SettleEquation3Pt(nX, nY, &a, &b, &c);
  EXPECT_EQ(a, 0x1.6114f333c9113p-25);
  EXPECT_EQ(b, -0x1.2dab60990f662p-7);
  EXPECT_EQ(c, 0x1.22881e749e923p+9);  // (a*x1)*x1 would give ...924

  const double dPrevA = a, dPrevB = b;
  int nXa[2] = {127319, 127455};
  int nYa[2] = {150, 174};
  mpr.SettleEquation2PtAndTangent(nXa, nYa, dPrevA, dPrevB, &a, &b, &c);
  EXPECT_EQ(a, 0x1.51b90200bd0f3p-10);  // (2*ap)*(x1*dx) would give ...0f4
  EXPECT_EQ(b, -0x1.480d26c6a5915p+8);
  EXPECT_EQ(c, 0x1.3ea8c82281e62p+24);

  int nXc[2] = {852, 1086};
  int nYc[2] = {96, 87};
  mpr.SettleEquation2PtAndTangent(nXc, nYc, dPrevA, dPrevB, &a, &b, &c);
  EXPECT_EQ(a, -0x1.06d1c30f4d8cfp-13);
  EXPECT_EQ(b, 0x1.a2a3115bb158ep-3);
  EXPECT_EQ(c, 0x1.99fdf20b877d0p+3);  // the other readings give ...7c0 or ...7c8
}

struct tagSOLVE_FAILURE_CASE {
  const char* pszName;
  bool bThreePoint;
  int nX[3];
  const std::string* pText;
};

void PrintTo(const tagSOLVE_FAILURE_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class SettleEquationFailure : public ::testing::TestWithParam<tagSOLVE_FAILURE_CASE> {};

// Equal positions show the solver's text, as GBK bytes in an OK-only box, and
// leave the outputs as the caller had them.
TEST_P(SettleEquationFailure, ShowsTextAndLeavesOutputs) {
  const tagSOLVE_FAILURE_CASE& tc = GetParam();
  CDiagnosticsCapture capture;
  CMPR mpr;
  int nX[3] = {tc.nX[0], tc.nX[1], tc.nX[2]};
  int nY[3] = {10, 20, 30};
  double a = 1.5, b = -2.5, c = 3.5;
  if (tc.bThreePoint) {
    mpr.SettleEquation3Pt(nX, nY, &a, &b, &c);
  } else {
    mpr.SettleEquation2PtAndTangent(nX, nY, 4.0, 5.0, &a, &b, &c);
  }
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, -2.5);
  EXPECT_EQ(c, 3.5);
  ASSERT_EQ(CDiagnosticsCapture::Messages().size(), 1u);
  EXPECT_EQ(CDiagnosticsCapture::Messages()[0].strText, *tc.pText);
  EXPECT_EQ(CDiagnosticsCapture::Messages()[0].nType, MB_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SettleEquationFailure,
    ::testing::Values(tagSOLVE_FAILURE_CASE{"ThreePointFirstTwoEqual", true, {5, 5, 9}, &kText3Pt},
                      tagSOLVE_FAILURE_CASE{"ThreePointLastTwoEqual", true, {5, 9, 9}, &kText3Pt},
                      tagSOLVE_FAILURE_CASE{"ThreePointOuterEqual", true, {5, 9, 5}, &kText3Pt},
                      tagSOLVE_FAILURE_CASE{"TwoPointEqual", false, {7, 7, 0}, &kText2Pt}),
    [](const ::testing::TestParamInfo<tagSOLVE_FAILURE_CASE>& info) {
      return std::string(info.param.pszName);
    });

// A failed first solve leaves the zero parabola over its range, not whatever
// the coefficients' storage held.
TEST(EquationRevert, FailedFirstSolveGivesZeroParabola) {
  CDiagnosticsCapture capture;
  CMPR mpr;
  AddSamples(mpr, {3, 3, 7}, {200, 100, 150});
  DirtyStack();
  mpr.EquationRevert();
  EXPECT_EQ(PointsOf(mpr), (std::vector<CPoint>{CPoint(3, 0), CPoint(4, 0), CPoint(5, 0), CPoint(6, 0)}));
  ASSERT_EQ(CDiagnosticsCapture::Messages().size(), 1u);
  EXPECT_EQ(CDiagnosticsCapture::Messages()[0].strText, kText3Pt);
}

// A failed slope solve with no earlier one hands on a slope of 0: the next
// parabola through (4, 16) and (8, 32) is x^2 - 8x + 32, flat at row 4.
TEST(EquationRevert, FailedSlopeSolveHandsOnZeroSlope) {
  CDiagnosticsCapture capture;
  CMPR mpr;
  AddSamples(mpr, {0, 2, 4, 4, 8}, {0, 4, 16, 16, 32});
  DirtyStack();
  mpr.EquationRevert();
  EXPECT_EQ(PointsOf(mpr), (std::vector<CPoint>{CPoint(0, 0), CPoint(1, 1), CPoint(2, 4), CPoint(3, 9),
                                                CPoint(4, 16), CPoint(5, 17), CPoint(6, 20), CPoint(7, 25)}));
  ASSERT_EQ(CDiagnosticsCapture::Messages().size(), 1u);
  EXPECT_EQ(CDiagnosticsCapture::Messages()[0].strText, kText2Pt);
  // The failed piece's empty range is a failed check in a debug build.
  EXPECT_EQ(CDiagnosticsCapture::Assertions().size(), kRangeAssertions);
}

// Points accumulate over calls, the first call's first, until ClearAllPtClr
// empties the list, which then takes new points.
TEST(EquationRevert, AccumulatesUntilCleared) {
  CMPR mpr;
  AddSamples(mpr, {0, 1, 2}, {0, 1, 4});
  mpr.EquationRevert();
  mpr.EquationRevert();
  EXPECT_EQ(PointsOf(mpr), (std::vector<CPoint>{CPoint(0, 0), CPoint(1, 1), CPoint(0, 0), CPoint(1, 1)}));
  mpr.ClearAllPtClr();
  EXPECT_EQ(mpr.m_AllPtClrLst.GetCount(), 0);
  mpr.AddPtClrToAllLst(0, 0, 7, 2, 3);
  EXPECT_EQ(PointsOf(mpr), std::vector<CPoint>{CPoint(2, 7)});
}

struct tagEVAL_CASE {
  const char* pszName;
  double a, b, c;
  int nFrom, nTo;
  std::vector<CPoint> vPoints;
};

void PrintTo(const tagEVAL_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class AddPtClrToAllLstEval : public ::testing::TestWithParam<tagEVAL_CASE> {};

// Values are rounded half away from zero and clamped to 0..255; a range that
// does not run forward, or runs over more than 2^24 rows, appends nothing and
// is a failed check in a debug build, reported under MPRAPI.cpp.
TEST_P(AddPtClrToAllLstEval, RoundsClampsAndChecksTheRange) {
  const tagEVAL_CASE& tc = GetParam();
  CDiagnosticsCapture capture;
  CMPR mpr;
  mpr.AddPtClrToAllLst(tc.a, tc.b, tc.c, tc.nFrom, tc.nTo);
  EXPECT_EQ(PointsOf(mpr), tc.vPoints);
  const long long nRows = static_cast<long long>(tc.nTo) - tc.nFrom;
  const std::size_t nAssertions = nRows > 0 && nRows <= (1 << 24) ? 0 : kRangeAssertions;
  ASSERT_EQ(CDiagnosticsCapture::Assertions().size(), nAssertions);
  if (nAssertions > 0) {
    EXPECT_EQ(CDiagnosticsCapture::Assertions()[0].strFile, "MPRAPI.cpp");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AddPtClrToAllLstEval,
    ::testing::Values(tagEVAL_CASE{"HalfAwayFromZero", 0, 0, 2.5, 0, 1, {CPoint(0, 3)}},
                      tagEVAL_CASE{"BelowHalf", 0, 0, 2.4999, 5, 6, {CPoint(5, 2)}},
                      tagEVAL_CASE{"MinusHalfClampedToZero", 0, 0, -0.5, 0, 1, {CPoint(0, 0)}},
                      tagEVAL_CASE{"ClampedTo255", 0, 0, 255.5, 0, 1, {CPoint(0, 255)}},
                      tagEVAL_CASE{"RampThroughNegativeRows",
                                   0,
                                   1,
                                   0,
                                   -2,
                                   2,
                                   {CPoint(-2, 0), CPoint(-1, 0), CPoint(0, 0), CPoint(1, 1)}},
                      tagEVAL_CASE{"EmptyRange", 1, 0, 0, 4, 4, {}},
                      tagEVAL_CASE{"BackwardRange", 1, 0, 0, 9, 4, {}},
                      // More rows than any column has: nothing, rather than gigabytes of points.
                      tagEVAL_CASE{"OneRowPastTheLimit", 0, 0, 7, 0, (1 << 24) + 1, {}},
                      tagEVAL_CASE{"WholeIntRange", 0, 0, 7, INT_MIN, INT_MAX, {}}),
    [](const ::testing::TestParamInfo<tagEVAL_CASE>& info) { return std::string(info.param.pszName); });
