#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "KernelsToTest.h"
#include "MPRAPI.h"
#include "MprInternal.h"
#include "PlainReslice.h"
#include "PlainSection.h"
#include "RegularPieces.h"
#include "SliceStack.h"

namespace {

using Image = std::unique_ptr<unsigned char[]>;

// Slice content that gives the chain smooth stretches, steps, plateaus,
// noise and full-range jumps.
int Content(int nKind, int x, int y, int k, std::mt19937& rng) {
  switch (nKind) {
    case 0:
      return std::uniform_int_distribution<int>(0, 255)(rng);
    case 1:
      return (k % 2 == 0) ? 0 : 255;
    case 2:
      return 100;
    case 3:
      return (3 * x + 5 * y + 17 * k) % 256;
    default:
      return 128 + (k * 7 + x) % 9 - 4 + std::uniform_int_distribution<int>(-2, 2)(rng);
  }
}

void ExpectSameSamples(const std::vector<tagPT_COLOR>& vGot, const std::vector<tagPT_COLOR>& vExpected) {
  ASSERT_EQ(vGot.size(), vExpected.size());
  for (std::size_t i = 0; i < vGot.size(); ++i) {
    EXPECT_EQ(vGot[i].ptPos.x, vExpected[i].ptPos.x) << "sample " << i;
    EXPECT_EQ(vGot[i].ptPos.y, vExpected[i].ptPos.y) << "sample " << i;
    EXPECT_EQ(vGot[i].nColor, vExpected[i].nColor) << "sample " << i;
  }
}

}  // namespace

// For random stacks, lines and spacings (row steps 1 to 6, every mend count,
// images narrower and wider than the drawing tiles) the Bezier reslice that
// draws its parts straight into the image gives the plain form's image, and
// leaves the last column's mended samples and an empty path list, as the
// plain form does.
TEST(BezierFastPath, MatchesThePlainFormAndItsListStates) {
  std::mt19937 rng(2718);
  for (int nCase = 0; nCase < 80; ++nCase) {
    const int nWidth = std::uniform_int_distribution<int>(1, 60)(rng);
    const int nHeight = std::uniform_int_distribution<int>(1, 40)(rng);
    const int nCount = std::uniform_int_distribution<int>(2, 24)(rng);
    const double dSpacing = std::uniform_real_distribution<double>(0.61, 4.0)(rng);
    const int nKind = nCase % 5;
    std::uniform_int_distribution<int> x(0, nWidth - 1);
    std::uniform_int_distribution<int> y(0, nHeight - 1);
    const CPoint ptStart(x(rng), y(rng));
    const CPoint ptEnd(x(rng), y(rng));
    SCOPED_TRACE(::testing::Message() << nCount << " slices of " << nWidth << " x " << nHeight << ", spacing "
                                      << dSpacing << ", content " << nKind);
    CSliceStack stack(nWidth, nHeight, nCount,
                      [&](int px, int py, int k) { return Content(nKind, px, py, k, rng); });

    CMPR mpr;
    // Samples a caller left behind are replaced.
    mpr.AddSimplePoint(tagPT_COLOR{CPoint(7, 7), 7});
    Image image(mpr.BeizierMPR(ptStart, ptEnd, nCount, dSpacing, stack.GetList(), nWidth));
    ASSERT_NE(image, nullptr);
    const std::vector<unsigned char> vSection = PlainSection(mpr, stack);
    const plain::tagBEZIER_RESULT expected = plain::BezierReslice(
        vSection.data(), nCount, mpr.m_nWidth, mpr.m_nHeight, mpr.m_nHeight / (nCount - 1), {});
    EXPECT_TRUE(std::vector<unsigned char>(image.get(), image.get() + expected.vImage.size()) ==
                expected.vImage);
    ExpectSameSamples(mpr.m_ColorSampleLst, expected.vSamples);
    EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
  }
}

// Paths a caller left in m_AllLineLst (a null entry among them, points above,
// below and inside the image) are drawn into column 0 before its chain and
// deleted, as in the plain form; a wide image, so column 0 shares its tile.
TEST(BezierFastPath, LeftoverPathsMatchThePlainForm) {
  std::mt19937 rng(99);
  CSliceStack stack(40, 3, 30,
                    [&](int, int, int) { return std::uniform_int_distribution<int>(0, 255)(rng); });
  const std::vector<std::vector<CPoint>> vLeftovers = {
      {CPoint(-1, 9), CPoint(0, 77), CPoint(5, 300), CPoint(48, 12)},
      {CPoint(60, 1), CPoint(INT_MAX / 2, 9), CPoint(INT_MIN, 9), CPoint(47, -3)},
  };
  CMPR mpr;
  mpr.m_AllLineLst.AddTail(nullptr);
  for (const std::vector<CPoint>& vPoints : vLeftovers) {
    CLine* pLine = MPR_NEW CLine;
    for (CPoint pt : vPoints) {
      pLine->m_PtLst.AddTail(pt);
    }
    mpr.m_AllLineLst.AddTail(pLine);
  }
  Image image(mpr.BeizierMPR(CPoint(0, 1), CPoint(39, 2), 30, 1.0, stack.GetList(), 40));
  ASSERT_NE(image, nullptr);
  const std::vector<unsigned char> vSection = PlainSection(mpr, stack);
  const plain::tagBEZIER_RESULT expected =
      plain::BezierReslice(vSection.data(), 30, mpr.m_nWidth, mpr.m_nHeight, mpr.m_nHeight / 29, vLeftovers);
  EXPECT_TRUE(std::vector<unsigned char>(image.get(), image.get() + expected.vImage.size()) ==
              expected.vImage);
  ExpectSameSamples(mpr.m_ColorSampleLst, expected.vSamples);
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
}

// Near the limit of 2^24 raster steps per piece: six slices 6.5 million rows
// apart make a first piece of three intervals, left out, and a mended last
// piece of two, drawn from where the first would have ended, as in the plain
// form.
TEST(BezierFastPath, PiecesPastTheStepLimitAreLeftOutAsInThePlainForm) {
  const std::vector<int> vGreys = {10, 200, 30, 240, 0, 90};
  CSliceStack stack = CSliceStack::Column(vGreys);
  // 6 slices, row step k with 2k <= 2^24 < 3k.
  const double dSpacing = 6.5e6 * MPR_ROW_PITCH;
  CMPR mpr;
  Image image(mpr.BeizierMPR(CPoint(0, 0), CPoint(0, 0), 6, dSpacing, stack.GetList(), 1));
  ASSERT_NE(image, nullptr);
  const int nRowStep = mpr.m_nHeight / 5;
  ASSERT_GT(3.0 * nRowStep, 16777216.0);
  ASSERT_LE(2.0 * nRowStep, 16777216.0);
  const std::vector<unsigned char> vSection(vGreys.begin(), vGreys.end());
  const plain::tagBEZIER_RESULT expected =
      plain::BezierReslice(vSection.data(), 6, 1, mpr.m_nHeight, nRowStep, {});
  EXPECT_TRUE(std::vector<unsigned char>(image.get(), image.get() + expected.vImage.size()) ==
              expected.vImage);
  // The premise: the second piece is drawn, the first is not.
  EXPECT_EQ(image[static_cast<std::size_t>(2) * nRowStep], 0);
  EXPECT_NE(image[static_cast<std::size_t>(4) * nRowStep], 0);
  ExpectSameSamples(mpr.m_ColorSampleLst, expected.vSamples);
}

// The row kernel alone, with every kernel this build and processor run, on
// sections of 3k + 1 slices (all pieces regular, no mends): rows 1 to the
// chain's end are the plain form's, the rows after it are left alone. Row
// steps 1 to 9 (parts longer and shorter than a group's rows), widths that
// leave partial groups and widths of several thousand columns, content with steep parts, deeper halving and
// full-range jumps, and images that end on the chain's last row or cut it.
TEST(BezierFastPath, EveryRowKernelDrawsThePlainChains) {
#if MPR_HAVE_REGULAR_PIECES
  std::mt19937 rng(1729);
  const std::vector<mpr::eKERNEL> vKernels = KernelsToTest();
  for (int nCase = 0; nCase < 150; ++nCase) {
    const int nPieces = std::uniform_int_distribution<int>(1, 8)(rng);
    const int nCount = 3 * nPieces + 1;
    // The first few wider than the columns the kernel takes at a time.
    const int nWidth = nCase < 3 ? 4100 + 5 * nCase : std::uniform_int_distribution<int>(1, 23)(rng);
    const int nRowStep = std::uniform_int_distribution<int>(1, 9)(rng);
    const int nChainEnd = (nCount - 1) * nRowStep;
    // The last image row: before, at or after the chain's end.
    const int nRows = nChainEnd + std::uniform_int_distribution<int>(-1, 3)(rng);
    const int nKind = nCase % 5;
    SCOPED_TRACE(::testing::Message() << nCount << " slices, width " << nWidth << ", row step " << nRowStep
                                      << ", rows " << nRows << ", content " << nKind);
    std::vector<unsigned char> vSection(static_cast<std::size_t>(nCount) * nWidth);
    for (int i = 0; i < nCount; ++i) {
      for (int j = 0; j < nWidth; ++j) {
        vSection[static_cast<std::size_t>(i) * nWidth + j] =
            static_cast<unsigned char>(Content(nKind, j, 0, i, rng));
      }
    }
    const plain::tagBEZIER_RESULT expected =
        plain::BezierReslice(vSection.data(), nCount, nWidth, nRows, nRowStep, {});
    for (mpr::eKERNEL nKernel : vKernels) {
      SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(nKernel));
      std::vector<unsigned char> vImage(static_cast<std::size_t>(nWidth) * nRows, 0xEE);
      std::copy(vSection.begin(), vSection.begin() + nWidth, vImage.begin());
      mpr::DrawRegularPieces(vSection.data(), static_cast<std::size_t>(nWidth),
                             static_cast<std::size_t>(nWidth), nPieces, nRowStep, vImage.data(),
                             static_cast<std::size_t>(nWidth), nRows, nKernel);
      for (int r = 0; r < nRows; ++r) {
        for (int j = 0; j < nWidth; ++j) {
          const std::size_t i = static_cast<std::size_t>(r) * nWidth + j;
          const int nExpected = r <= nChainEnd ? expected.vImage[i] : 0xEE;
          ASSERT_EQ(vImage[i], nExpected) << "row " << r << ", column " << j;
        }
      }
    }
  }
#else
  GTEST_SKIP() << "no row kernel in this build";
#endif
}
