#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MPRAPI.h"

namespace {

typedef std::vector<CPoint> Path;

Path PointsOf(CLine& line) {
  Path path;
  POSITION pos = line.m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    path.push_back(line.m_PtLst.GetNext(pos));
  }
  return path;
}

// The flat parts in m_AllLineLst, in list order.
std::vector<Path> PartsOf(CMPR& mpr) {
  std::vector<Path> parts;
  POSITION pos = mpr.m_AllLineLst.GetHeadPosition();
  while (pos != nullptr) {
    parts.push_back(PointsOf(*mpr.m_AllLineLst.GetNext(pos)));
  }
  return parts;
}

Path Segment(CPoint ptFrom, CPoint ptTo) {
  CLine line;
  line.CreateLine(ptFrom, ptTo);
  return PointsOf(line);
}

tagPT_COLOR Sample(int nColumn, int nRow, int nColor) {
  tagPT_COLOR sample;
  sample.ptPos = CPoint(nColumn, nRow);
  sample.nColor = nColor;
  return sample;
}

bool SameSample(const tagPT_COLOR& a, const tagPT_COLOR& b) {
  return a.ptPos == b.ptPos && a.nColor == b.nColor;
}

// The construction as drawn up: chord test and halving, nothing else. Used
// only on pieces that flatten well before nDepthCap.
void ReferenceFlatten(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                      int nDepthCap, std::vector<Path>* pParts) {
  ASSERT_GT(nDepthCap, 0) << "reference halving did not end";
  const double a = y3 - y0;
  const double b = x0 - x3;
  const double c = -b * y0 - x0 * a;
  const double D = a * a + b * b;
  const double d1 = (a * x1 + b * y1) + c;
  const double d2 = (a * x2 + b * y2) + c;
  if (d1 * d1 < D && d2 * d2 < D) {
    pParts->push_back(Segment(CPoint(Round(x0), Round(y0)), CPoint(Round(x3), Round(y3))));
    return;
  }
  const double s01x = x0 + x1, s01y = y0 + y1;
  const double s12x = x1 + x2, s12y = y1 + y2;
  const double s23x = x2 + x3, s23y = y2 + y3;
  const double s012x = s01x + s12x, s012y = s01y + s12y;
  const double s123x = s12x + s23x, s123y = s12y + s23y;
  const double mx = (s012x + s123x) / 8, my = (s012y + s123y) / 8;
  ReferenceFlatten(x0, y0, s01x / 2, s01y / 2, s012x / 4, s012y / 4, mx, my, nDepthCap - 1, pParts);
  ReferenceFlatten(mx, my, s123x / 4, s123y / 4, s23x / 2, s23y / 2, x3, y3, nDepthCap - 1, pParts);
}

}  // namespace

struct tagMEND_CASE {
  int nSamples;
  int nMended;
  std::vector<std::pair<int, int>> vPieces;  // first and last sample of each piece
};

void PrintTo(const tagMEND_CASE& tc, std::ostream* pOs) { *pOs << tc.nSamples << " samples"; }

class BrizerRevertMend : public ::testing::TestWithParam<tagMEND_CASE> {};

// The list is mended to 3k + 1 samples with copies of the last one, and the
// pieces share their end samples. Collinear samples make every piece flat at
// once, so each piece shows as one straight part from its first to its last
// sample.
TEST_P(BrizerRevertMend, MendsToThreeKPlusOneAndChainsPieces) {
  const tagMEND_CASE& tc = GetParam();
  CMPR mpr;
  std::vector<tagPT_COLOR> vSamples;
  for (int i = 0; i < tc.nSamples; ++i) {
    vSamples.push_back(Sample(100 + i, 4 * i, 8 * i));
    mpr.AddSimplePoint(vSamples.back());
  }
  mpr.BrizerRevert();

  const std::vector<tagPT_COLOR> vAfter = mpr.GetColorSampleLst();
  ASSERT_EQ(static_cast<int>(vAfter.size()), tc.nMended);
  for (int i = 0; i < tc.nMended; ++i) {
    const tagPT_COLOR& expected = vSamples[static_cast<std::size_t>(std::min(i, tc.nSamples - 1))];
    EXPECT_TRUE(SameSample(vAfter[static_cast<std::size_t>(i)], expected)) << "sample " << i;
  }
  std::vector<Path> vExpected;
  for (const std::pair<int, int>& piece : tc.vPieces) {
    vExpected.push_back(
        Segment(CPoint(4 * piece.first, 8 * piece.first), CPoint(4 * piece.second, 8 * piece.second)));
  }
  EXPECT_EQ(PartsOf(mpr), vExpected);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, BrizerRevertMend,
                         ::testing::Values(tagMEND_CASE{0, 0, {}}, tagMEND_CASE{1, 1, {}},
                                           tagMEND_CASE{2, 4, {{0, 1}}}, tagMEND_CASE{3, 4, {{0, 2}}},
                                           tagMEND_CASE{4, 4, {{0, 3}}}, tagMEND_CASE{5, 7, {{0, 3}, {3, 4}}},
                                           tagMEND_CASE{6, 7, {{0, 3}, {3, 5}}},
                                           tagMEND_CASE{7, 7, {{0, 3}, {3, 6}}}));

// The curve through (0, 0), (3, 120), (6, 40), (9, 160) is halved twice on
// every branch and drawn as four parts between rounded curve points.
TEST(Beizier, CurveExampleFlattensIntoFourParts) {
  CMPR mpr;
  const int nPos[] = {0, 3, 6, 9};
  const int nColor[] = {0, 120, 40, 160};
  for (int i = 0; i < 4; ++i) {
    mpr.AddSimplePoint(Sample(0, nPos[i], nColor[i]));
  }
  mpr.BrizerRevert();
  const std::vector<Path> vExpected = {
      Segment(CPoint(0, 0), CPoint(2, 59)), Segment(CPoint(2, 59), CPoint(5, 80)),
      Segment(CPoint(5, 80), CPoint(7, 101)), Segment(CPoint(7, 101), CPoint(9, 160))};
  EXPECT_EQ(PartsOf(mpr), vExpected);
}

// A flat part whose rounded ends coincide is still appended, with no points.
TEST(Beizier, FlatPartWithCoincidingEndsIsAppendedEmpty) {
  CMPR mpr;
  mpr.Beizier(0, 0, 0.1, 0, 0.2, 0, 0.3, 0);
  EXPECT_EQ(PartsOf(mpr), std::vector<Path>{Path()});
}

// A second BrizerRevert finds the list mended and appends its parts after the
// first call's.
TEST(BrizerRevert, SecondCallAddsNoMendsAndAppends) {
  CMPR mpr;
  mpr.AddSimplePoint(Sample(0, 0, 10));
  mpr.AddSimplePoint(Sample(0, 5, 20));
  mpr.BrizerRevert();
  mpr.BrizerRevert();
  EXPECT_EQ(mpr.GetColorSampleCount(), 4);
  const Path part = Segment(CPoint(0, 10), CPoint(5, 20));
  EXPECT_EQ(PartsOf(mpr), (std::vector<Path>{part, part}));
}

// Pieces with rising positions and grey values of a slice are drawn exactly as
// plain chord-test halving draws them: the guards against endless halving
// never step in for them.
TEST(Beizier, ReslicePiecesMatchPlainHalving) {
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<int> grey(0, 255);
  std::uniform_int_distribution<int> extreme(0, 2);
  const int nSteps[] = {1, 2, 3, 5, 8, 17, 40, 333};
  for (int nTrial = 0; nTrial < 3000; ++nTrial) {
    const int nStep = nSteps[nTrial % 8];
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
      const int nKind = extreme(rng);
      y[i] = nKind == 0 ? 0 : (nKind == 1 ? 255 : grey(rng));
      x[i] = 7 + i * nStep;
    }
    // The shapes that mending makes: (s0, s1, s2, s2) and (s0, s1, s1, s1).
    if (nTrial % 3 == 1) {
      x[3] = x[2];
      y[3] = y[2];
    } else if (nTrial % 3 == 2) {
      x[2] = x[3] = x[1];
      y[2] = y[3] = y[1];
    }
    std::vector<Path> vExpected;
    ReferenceFlatten(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], 64, &vExpected);
    CMPR mpr;
    mpr.Beizier(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
    ASSERT_EQ(PartsOf(mpr), vExpected) << "trial " << nTrial;
  }
}

struct tagDEGENERATE_CASE {
  const char* pszName;
  double p[8];
  int nParts;  // CLines appended; every one of them empty
};

void PrintTo(const tagDEGENERATE_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class BeizierDegenerate : public ::testing::TestWithParam<tagDEGENERATE_CASE> {};

// Pieces that halving alone never flattens end at once with a bounded result:
// points within one unit of the start make one empty part, and a piece with a
// coordinate that is not finite, or beyond the pixel range, draws nothing.
TEST_P(BeizierDegenerate, EndsWithBoundedResult) {
  const tagDEGENERATE_CASE& tc = GetParam();
  CMPR mpr;
  mpr.Beizier(tc.p[0], tc.p[1], tc.p[2], tc.p[3], tc.p[4], tc.p[5], tc.p[6], tc.p[7]);
  const std::vector<Path> vParts = PartsOf(mpr);
  EXPECT_EQ(static_cast<int>(vParts.size()), tc.nParts);
  for (const Path& part : vParts) {
    EXPECT_TRUE(part.empty());
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One step in the last place at 1000: the left half of the S-curve below
// rounds to four equal points.
const double kUlp1000 = std::nextafter(1000.0, 2000.0) - 1000.0;

INSTANTIATE_TEST_SUITE_P(
    Pieces, BeizierDegenerate,
    ::testing::Values(tagDEGENERATE_CASE{"FourEqualPoints", {5, 7, 5, 7, 5, 7, 5, 7}, 1},
                      tagDEGENERATE_CASE{"ZeroChordCollapsing",
                                         {1000, 0, 1000 + kUlp1000, 0, 1000 - kUlp1000, 0, 1000, 0},
                                         1},
                      tagDEGENERATE_CASE{"ZeroChordWithinUnit", {3, 3, 3.5, 3.25, 2.75, 3.5, 3, 3}, 1},
                      tagDEGENERATE_CASE{"NaNStart", {kNaN, 0, 1, 1, 2, 2, 3, 3}, 0},
                      tagDEGENERATE_CASE{"NaNInner", {0, 0, 1, kNaN, 2, 2, 3, 3}, 0},
                      tagDEGENERATE_CASE{"InfInner", {0, 0, 1, 1, kInf, 2, 3, 3}, 0},
                      tagDEGENERATE_CASE{"MinusInfEnd", {0, 0, 1, 1, 2, 2, 3, -kInf}, 0},
                      tagDEGENERATE_CASE{"AllNaN", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, 0},
                      // Never flat within the depth of halving it gets; every part lies far
                      // beyond the int range.
                      tagDEGENERATE_CASE{"HugeFinite", {0, 0, 1e300, -1e300, -1e300, 1e300, 1e300, 1e300}, 0},
                      // Flat at once, but Round would saturate an end to INT_MAX / INT_MIN.
                      tagDEGENERATE_CASE{"SaturatingEnd", {0, 0, 1, 0, 2, 0, 1e300, 0}, 0},
                      tagDEGENERATE_CASE{"SaturatingBothEnds", {-1e300, 5, 0, 5, 1, 5, 1e300, 5}, 0},
                      // Ends inside the int range, but more than INT_MAX steps apart.
                      tagDEGENERATE_CASE{"LongerThanAnIntCount", {-2e9, 0, -1e9, 0, 1e9, 0, 2e9, 0}, 0},
                      // Flat at once, but its control polygon takes one step more than 2^24.
                      tagDEGENERATE_CASE{"PolygonPastTheStepLimit", {0, 0, 1, 0, 2, 0, 16777217, 0}, 0},
                      // A grey swing of twenty million within one row.
                      tagDEGENERATE_CASE{"GreySwingPastTheStepLimit", {0, 0, 1, 2e7, 1, 2e7, 1, 2e7}, 0}),
    [](const ::testing::TestParamInfo<tagDEGENERATE_CASE>& info) { return std::string(info.param.pszName); });

// A piece beyond the step limit draws nothing, and the pieces before it in
// the chain are drawn as ever: the chain ends where the long piece starts.
TEST(BrizerRevert, PieceBeyondTheStepLimitIsLeftOut) {
  CMPR mpr;
  for (const tagPT_COLOR& sample :
       {Sample(0, 0, 0), Sample(0, 3, 120), Sample(0, 6, 40), Sample(0, 9, 160), Sample(0, 12, 20000000)}) {
    mpr.AddSimplePoint(sample);
  }
  mpr.BrizerRevert();
  const std::vector<Path> vParts = PartsOf(mpr);
  ASSERT_EQ(vParts.size(), 4u);
  EXPECT_EQ(vParts.back().back(), CPoint(9, 160));
}

// The bound on a part's length leaves long parts inside the pixel range alone.
TEST(Beizier, LongFlatPartInsidePixelRangeIsDrawnWhole) {
  CMPR mpr;
  mpr.Beizier(-50000, 3, 0, 3, 1, 3, 150000, 3);
  const std::vector<Path> vParts = PartsOf(mpr);
  ASSERT_EQ(vParts.size(), 1u);
  EXPECT_EQ(vParts[0].size(), 200000u);
  EXPECT_EQ(vParts[0].back(), CPoint(150000, 3));
}
