#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "KernelsToTest.h"
#include "LinearFill.h"
#include "MPRAPI.h"
#include "PlainReslice.h"
#include "PlainSection.h"
#include "SliceStack.h"
#include "TestStack.h"

namespace {

using Image = std::unique_ptr<unsigned char[]>;

}  // namespace

// On random section blocks the row-by-row fill writes what the column-by-
// column fill writes, with every kernel this build and processor run: ramps,
// the last slice's row, zeros after it (also when more rows follow than one
// interval holds), and nothing in the columns past nColumns.
TEST(LinearFastPath, RowFillMatchesTheColumnFill) {
  std::mt19937 rng(31337);
  const std::vector<mpr::eKERNEL> vKernels = KernelsToTest();
  std::uniform_int_distribution<int> grey(0, 255);
  for (int nCase = 0; nCase < 300; ++nCase) {
    const int nCount = std::uniform_int_distribution<int>(2, 30)(rng);
    const int nOutWidth = std::uniform_int_distribution<int>(1, 90)(rng);
    const int nColumns = std::uniform_int_distribution<int>(0, nOutWidth)(rng);
    // Row steps of every kind, the powers of two up to 256 among them.
    const int nRowStep = nCase % 3 == 0 ? 1 << std::uniform_int_distribution<int>(0, 8)(rng)
                                        : std::uniform_int_distribution<int>(1, 9)(rng);
    const int nOutHeight =
        (nCount - 1) * nRowStep + std::uniform_int_distribution<int>(0, 2 * nRowStep + 3)(rng);
    SCOPED_TRACE(::testing::Message() << nCount << " slices, " << nColumns << " of " << nOutWidth
                                      << " columns, row step " << nRowStep << ", " << nOutHeight << " rows");
    std::vector<unsigned char> vSection(static_cast<std::size_t>(nCount) * nOutWidth);
    for (unsigned char& n : vSection) {
      n = static_cast<unsigned char>(grey(rng));
    }
    // Untouched pixels keep whatever was there before.
    std::vector<unsigned char> vPlain(static_cast<std::size_t>(nOutWidth) * nOutHeight, 0xA5);
    const std::vector<unsigned char> vBefore = vPlain;
    plain::FillLinearRows(vSection.data(), nCount, nColumns, nOutWidth, nOutHeight, nRowStep, vPlain.data());
    for (mpr::eKERNEL nKernel : vKernels) {
      std::vector<unsigned char> vFast = vBefore;
      mpr::FillLinearRows(vSection.data(), nCount, nColumns, nOutWidth, nOutHeight, nRowStep, vFast.data(),
                          nKernel);
      ASSERT_TRUE(vFast == vPlain) << "kernel " << static_cast<int>(nKernel);
    }
  }
}

// Both linear reslices, of a slice list and of an 8-bit matrix stack, give
// the plain fill of the plainly gathered section for random stacks and lines.
TEST(LinearFastPath, LineMPRMatchesThePlainForms) {
  std::mt19937 rng(4711);
  for (int nCase = 0; nCase < 40; ++nCase) {
    const int nWidth = std::uniform_int_distribution<int>(1, 120)(rng);
    const int nHeight = std::uniform_int_distribution<int>(1, 90)(rng);
    const int nCount = std::uniform_int_distribution<int>(2, 25)(rng);
    const double dSpacing = std::uniform_real_distribution<double>(0.61, 4.0)(rng);
    std::uniform_int_distribution<int> x(0, nWidth - 1);
    std::uniform_int_distribution<int> y(0, nHeight - 1);
    const CPoint ptStart(x(rng), y(rng));
    const CPoint ptEnd(x(rng), y(rng));
    SCOPED_TRACE(::testing::Message()
                 << nCount << " slices of " << nWidth << " x " << nHeight << ", spacing " << dSpacing);
    std::uniform_int_distribution<int> grey(0, 255);
    CSliceStack slices(nWidth, nHeight, nCount, [&](int, int, int) { return grey(rng); });
    CTestStack matrices(nCount, nWidth, nHeight, 8);
    for (int k = 0; k < nCount; ++k) {
      matrices.Fill<unsigned char>(k, [&](int px, int py) { return slices.At(px, py, k); });
    }

    CMPR mpr;
    Image listImage(mpr.LineMPR(ptStart, ptEnd, nCount, dSpacing, slices.GetList(), nWidth));
    ASSERT_NE(listImage, nullptr);
    const std::vector<unsigned char> vSection = PlainSection(mpr, slices);
    const int nRowStep = mpr.m_nHeight / (nCount - 1);
    std::vector<unsigned char> vPlain(static_cast<std::size_t>(mpr.m_nWidth) * mpr.m_nHeight, 0);
    plain::FillLinearRows(vSection.data(), nCount, mpr.m_pLine->GetPtCount(), mpr.m_nWidth, mpr.m_nHeight,
                          nRowStep, vPlain.data());
    EXPECT_TRUE(std::vector<unsigned char>(listImage.get(), listImage.get() + vPlain.size()) == vPlain);

    CMPR matrixMpr;
    Image matrixImage(matrixMpr.LineMPR(ptStart, ptEnd, dSpacing, nWidth, matrices.Get()));
    ASSERT_NE(matrixImage, nullptr);
    ASSERT_EQ(matrixMpr.m_nWidth * matrixMpr.m_nHeight, mpr.m_nWidth * mpr.m_nHeight);
    EXPECT_TRUE(std::vector<unsigned char>(matrixImage.get(), matrixImage.get() + vPlain.size()) == vPlain);
  }
}
