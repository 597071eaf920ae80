#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "KernelsToTest.h"
#include "MPRAPI.h"
#include "PlainTrilinear.h"
#include "TestStack.h"
#include "TrilinearFill.h"

namespace {

struct tagTRILINEAR_CASE {
  int nCount;
  int nWidth;
  int nHeight;
  CPoint ptStart;
  CPoint ptEnd;
  double dSpacing;
  double dPixelSize;
};

::testing::Message Describe(const tagTRILINEAR_CASE& c) {
  return ::testing::Message() << c.nCount << " slices of " << c.nWidth << " x " << c.nHeight << ", ("
                              << c.ptStart.x << ", " << c.ptStart.y << ") to (" << c.ptEnd.x << ", "
                              << c.ptEnd.y << "), spacing " << c.dSpacing << ", pitch " << c.dPixelSize;
}

// Sizes around the fill's 64-column tiles, lines that run along the borders
// (where the neighbour repeats the edge pixel) and across, pitches above the
// spacing (slices skipped) and far below it (several rows per slice).
tagTRILINEAR_CASE RandomCase(std::mt19937& rng) {
  tagTRILINEAR_CASE c;
  c.nCount = std::uniform_int_distribution<int>(4, 20)(rng);
  c.nWidth = std::uniform_int_distribution<int>(1, 150)(rng);
  c.nHeight = std::uniform_int_distribution<int>(1, 100)(rng);
  std::uniform_int_distribution<int> x(0, c.nWidth - 1);
  std::uniform_int_distribution<int> y(0, c.nHeight - 1);
  c.ptStart = CPoint(x(rng), y(rng));
  c.ptEnd = CPoint(x(rng), y(rng));
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:  // along the last row
      c.ptStart.y = c.ptEnd.y = c.nHeight - 1;
      break;
    case 1:  // up the last column
      c.ptStart.x = c.ptEnd.x = c.nWidth - 1;
      break;
    case 2:  // corner to corner
      c.ptStart = CPoint(0, 0);
      c.ptEnd = CPoint(c.nWidth - 1, c.nHeight - 1);
      break;
    default:
      break;
  }
  c.dSpacing = std::uniform_real_distribution<double>(0.4, 3.0)(rng);
  c.dPixelSize = std::uniform_real_distribution<double>(0.05, 5.0)(rng);
  return c;
}

// nCount blocks of random samples over the whole 16-bit range.
std::vector<std::vector<std::uint16_t>> RandomBlocks(const tagTRILINEAR_CASE& c, std::mt19937& rng) {
  std::uniform_int_distribution<int> noise(0, 65535);
  std::vector<std::vector<std::uint16_t>> vBlocks(static_cast<std::size_t>(c.nCount));
  for (std::vector<std::uint16_t>& vBlock : vBlocks) {
    vBlock.resize(static_cast<std::size_t>(c.nWidth) * c.nHeight);
    for (std::uint16_t& n : vBlock) {
      n = static_cast<std::uint16_t>(noise(rng));
    }
  }
  return vBlocks;
}

}  // namespace

// For random stacks, lines and pitches, signed and unsigned, the tiled fill
// with the per-slice partial products gives the bits of the plain per-pixel
// form with every kernel this build and processor run.
TEST(TrilinearFastPath, EveryKernelMatchesThePlainForm) {
  std::mt19937 rng(8086);
  const std::vector<mpr::eKERNEL> vKernels = KernelsToTest();
  for (int nCase = 0; nCase < 120; ++nCase) {
    const tagTRILINEAR_CASE c = RandomCase(rng);
    SCOPED_TRACE(Describe(c));
    const std::vector<std::vector<std::uint16_t>> vBlocks = RandomBlocks(c, rng);
    std::vector<const char*> vBlockTable;
    for (const std::vector<std::uint16_t>& vBlock : vBlocks) {
      vBlockTable.push_back(reinterpret_cast<const char*>(vBlock.data()));
    }
    CMPR geometry;
    geometry.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.dPixelSize);
    const std::size_t nOut = static_cast<std::size_t>(geometry.m_nWidth) * geometry.m_nHeight;
    for (bool bSigned : {false, true}) {
      std::vector<unsigned short> vPlain(nOut, 0);
      if (bSigned) {
        PlainTrilinear16<std::int16_t>(vBlockTable.data(), c.nCount, c.nWidth, c.nHeight, c.ptStart, c.ptEnd,
                                       c.dSpacing, c.dPixelSize, geometry.m_nWidth, geometry.m_nHeight,
                                       vPlain.data());
      } else {
        PlainTrilinear16<std::uint16_t>(vBlockTable.data(), c.nCount, c.nWidth, c.nHeight, c.ptStart, c.ptEnd,
                                        c.dSpacing, c.dPixelSize, geometry.m_nWidth, geometry.m_nHeight,
                                        vPlain.data());
      }
      for (mpr::eKERNEL nKernel : vKernels) {
        SCOPED_TRACE(::testing::Message()
                     << (bSigned ? "signed" : "unsigned") << ", kernel " << static_cast<int>(nKernel));
        std::vector<unsigned short> vFast(nOut, 0xBEEF);
        if (bSigned) {
          mpr::FillTrilinear<std::int16_t>(vBlockTable.data(), c.nCount, c.nWidth, c.nHeight, c.ptStart,
                                           c.ptEnd, c.dSpacing, c.dPixelSize, geometry.m_nWidth,
                                           geometry.m_nHeight, vFast.data(), nKernel);
        } else {
          mpr::FillTrilinear<std::uint16_t>(vBlockTable.data(), c.nCount, c.nWidth, c.nHeight, c.ptStart,
                                            c.ptEnd, c.dSpacing, c.dPixelSize, geometry.m_nWidth,
                                            geometry.m_nHeight, vFast.data(), nKernel);
        }
        ASSERT_TRUE(vFast == vPlain);
      }
    }
  }
}

// Through the public entry, on matrices: a long float walk across the stack
// (279 slices at a pitch of 0.001, which carries z past the last slice in
// the final rows) and ordinary requests give the plain form's bits.
TEST(TrilinearFastPath, LineMPR16MatchesThePlainForm) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> noise(0, 65535);
  const tagTRILINEAR_CASE cases[] = {
      {279, 3, 2, CPoint(0, 0), CPoint(2, 1), 1.0, 0.001},
      {40, 200, 130, CPoint(3, 129), CPoint(199, 0), 1.25, 0.6},
      {12, 70, 70, CPoint(69, 69), CPoint(0, 5), 2.0, 0.15},
      {6, 129, 9, CPoint(128, 8), CPoint(128, 0), 0.8, 1.7},
  };
  for (const tagTRILINEAR_CASE& c : cases) {
    SCOPED_TRACE(Describe(c));
    for (int nPixelRepresentation : {0, 1}) {
      CTestStack stack(c.nCount, c.nWidth, c.nHeight, 16, nPixelRepresentation);
      std::vector<const char*> vBlockTable;
      for (int k = 0; k < c.nCount; ++k) {
        stack.Fill<std::uint16_t>(k, [&](int, int) { return noise(rng); });
        vBlockTable.push_back(stack.Matrix(k).GetPixelData());
      }
      CMPR mpr;
      const unsigned short* pOut =
          mpr.LineMPR16(c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize, c.nWidth, c.nHeight, stack.Get());
      ASSERT_NE(pOut, nullptr);
      const std::size_t nOut = static_cast<std::size_t>(mpr.m_nWidth) * mpr.m_nHeight;
      std::vector<unsigned short> vPlain(nOut, 0);
      if (nPixelRepresentation != 0) {
        PlainTrilinear16<std::int16_t>(vBlockTable.data(), c.nCount, c.nWidth, c.nHeight, c.ptStart, c.ptEnd,
                                       c.dSpacing, c.dPixelSize, mpr.m_nWidth, mpr.m_nHeight, vPlain.data());
      } else {
        PlainTrilinear16<std::uint16_t>(vBlockTable.data(), c.nCount, c.nWidth, c.nHeight, c.ptStart, c.ptEnd,
                                        c.dSpacing, c.dPixelSize, mpr.m_nWidth, mpr.m_nHeight, vPlain.data());
      }
      EXPECT_TRUE(std::vector<unsigned short>(pOut, pOut + nOut) == vPlain);
    }
  }
}
