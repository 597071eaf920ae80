#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MPRAPI.h"
#include "TestStack.h"
#include "TrilinearAxis.h"

namespace {

// LineMPR16 over a stack whose matrices all have the first one's size.
unsigned short* Reslice16(CMPR& mpr, CTestStack& stack, CPoint ptStart, CPoint ptEnd, double dSpacing,
                          double dPixelSize) {
  const MetaMatrixData* pData = stack.Matrix(0).GetData();
  return mpr.LineMPR16(ptStart, ptEnd, dSpacing, dPixelSize, pData->Width, pData->Height, stack.Get());
}

std::vector<unsigned short> Copy(const CMPR& mpr) {
  return std::vector<unsigned short>(
      mpr.m_pBuffer16,
      mpr.m_pBuffer16 + static_cast<std::size_t>(mpr.m_nWidth) * static_cast<std::size_t>(mpr.m_nHeight));
}

// The sample a result element stands for, as the stack's signedness reads it.
int Decode(unsigned short nBits, bool bSigned) {
  return bSigned ? static_cast<int>(static_cast<std::int16_t>(nBits)) : static_cast<int>(nBits);
}

// With the row pitch equal to the spacing, row r is slice r alone: each
// slice is constant here, so every pixel of row r is slice r's value, for
// unsigned and signed stacks.
TEST(LineMPR16, RowRIsSliceRWhenThePitchEqualsTheSpacing) {
  for (int nPixelRepresentation : {0, 1}) {
    CTestStack stack(6, 12, 10, 16, nPixelRepresentation);
    for (int r = 0; r < 6; ++r) {
      stack.Fill<std::uint16_t>(r, [r](int, int) { return 5000 * r + 17; });
    }
    CMPR mpr;
    const unsigned short* pOut = Reslice16(mpr, stack, CPoint(1, 2), CPoint(10, 8), 2.5, 2.5);
    ASSERT_NE(pOut, nullptr);
    ASSERT_EQ(mpr.m_nHeight, 6);
    ASSERT_EQ(mpr.m_nWidth, 11);
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(pOut[r * 11 + c], 5000 * r + 17) << "row " << r << " col " << c;
      }
    }
  }
}

// Row 0 lies on the first slice (fz = 0): it does not change when every
// other slice does, while the rows below it do.
TEST(LineMPR16, RowZeroComesFromTheFirstSliceAlone) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grey(0, 65535);
  std::vector<unsigned short> results[2];
  std::size_t nColumns = 0;
  for (int nOthers = 0; nOthers < 2; ++nOthers) {
    std::mt19937 firstRng(11);
    CTestStack stack(7, 20, 16, 16);
    stack.Fill<std::uint16_t>(0, [&](int, int) { return grey(firstRng); });
    for (int r = 1; r < 7; ++r) {
      stack.Fill<std::uint16_t>(r, [&](int, int) { return nOthers == 0 ? 0 : grey(rng); });
    }
    CMPR mpr;
    ASSERT_NE(Reslice16(mpr, stack, CPoint(19, 0), CPoint(2, 15), 1.0, 0.3), nullptr);
    results[nOthers] = Copy(mpr);
    nColumns = static_cast<std::size_t>(mpr.m_nWidth);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_TRUE(std::equal(results[0].begin(), results[0].begin() + nColumns, results[1].begin()));
  EXPECT_FALSE(std::equal(results[0].begin() + nColumns, results[0].end(), results[1].begin() + nColumns));
}

struct tagROUNDING_CASE {
  const char* lpszName;
  int nPixelRepresentation;
  int nFirst;         // the pixel in slice 0
  int nSecond;        // the same pixel in slice 1
  double dPixelSize;  // slices 1.0 apart, so row 1 lies this far towards slice 1
  unsigned short nExpected;
};

void PrintTo(const tagROUNDING_CASE& c, std::ostream* pOut) { *pOut << c.lpszName; }

class LineMPR16Rounding : public ::testing::TestWithParam<tagROUNDING_CASE> {};

// The weighted sum gets + 0.5 and is truncated toward zero: 2.5 gives 3,
// -0.3 gives 0, -3.7 gives -3 (stored as its 16-bit pattern).
TEST_P(LineMPR16Rounding, AddsAHalfAndTruncatesTowardZero) {
  const tagROUNDING_CASE c = GetParam();
  CTestStack stack(4, 3, 3, 16, c.nPixelRepresentation);
  stack.Set<std::uint16_t>(0, 1, 1, static_cast<std::uint16_t>(c.nFirst));
  stack.Set<std::uint16_t>(1, 1, 1, static_cast<std::uint16_t>(c.nSecond));
  CMPR mpr;
  // One column on the pixel itself, so only the slice weights matter.
  const unsigned short* pOut = Reslice16(mpr, stack, CPoint(1, 1), CPoint(1, 1), 1.0, c.dPixelSize);
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 1);
  EXPECT_EQ(pOut[1], c.nExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, LineMPR16Rounding,
    ::testing::Values(tagROUNDING_CASE{"TwoPointFiveGivesThree", 1, 2, 3, 0.5, 3},
                      tagROUNDING_CASE{"UnsignedTwoPointFiveGivesThree", 0, 2, 3, 0.5, 3},
                      tagROUNDING_CASE{"MinusPointThreeGivesZero", 1, 0, -3, 0.1, 0},
                      tagROUNDING_CASE{"MinusThreePointSevenGivesMinusThree", 1, -4, -1, 0.1, 0xFFFD},
                      tagROUNDING_CASE{"FullScaleStaysFullScale", 0, 65535, 65535, 0.5, 65535}),
    [](const ::testing::TestParamInfo<tagROUNDING_CASE>& info) { return std::string(info.param.lpszName); });

// Signedness is the first matrix's word for the whole stack: 0xFFFF in a
// later "signed" matrix reads as 65535 after an unsigned first one, and
// 0xFFFE in a later "unsigned" matrix reads as -2 after a signed one.
TEST(LineMPR16, FirstMatrixDecidesSignednessForTheStack) {
  struct {
    int nFirstRepresentation;
    std::uint16_t nStored;
    unsigned short nExpected;
  } const cases[] = {{0, 0xFFFF, 65535}, {1, 0xFFFE, 0xFFFF}};
  for (const auto& c : cases) {
    CTestStack stack;
    stack.Append(2, 2, 16, c.nFirstRepresentation);
    for (int r = 1; r < 4; ++r) {
      stack.Append(2, 2, 16, 1 - c.nFirstRepresentation);
      stack.Fill<std::uint16_t>(r, [&](int, int) { return c.nStored; });
    }
    CMPR mpr;
    const unsigned short* pOut = Reslice16(mpr, stack, CPoint(0, 0), CPoint(0, 0), 1.0, 1.0);
    ASSERT_NE(pOut, nullptr);
    ASSERT_EQ(mpr.m_nHeight, 4);
    EXPECT_EQ(pOut[0], 0);
    for (int r = 1; r < 4; ++r) {
      EXPECT_EQ(pOut[r], c.nExpected) << "first representation " << c.nFirstRepresentation << " row " << r;
    }
  }
}

// At the right and bottom edges of the slice and on the last slice the
// missing neighbour is the pixel itself: a line starting in the bottom-right
// corner along the last column of the last slice reads nothing outside the
// blocks (the sanitizer build checks) and sees only that column.
TEST(LineMPR16, BordersRepeatTheEdgePixel) {
  CTestStack stack(4, 5, 4, 16);
  for (int r = 0; r < 4; ++r) {
    stack.Fill<std::uint16_t>(r, [r](int x, int) { return x == 4 ? 1000 * (r + 1) : 60000; });
  }
  CMPR mpr;
  const unsigned short* pOut = Reslice16(mpr, stack, CPoint(4, 3), CPoint(4, 0), 2.0, 2.0);
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 4);
  ASSERT_EQ(mpr.m_nHeight, 4);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(pOut[r * 4 + c], 1000 * (r + 1)) << "row " << r << " col " << c;
    }
  }
}

// The m_nWidth samples start on ptStart and lie one m_nWidth-th of the line
// apart, so the last falls one such step short of ptEnd: from (10, 20) to
// (110, 20) on a ramp of 100 per pixel, 101 columns from 1000 to about 10901.
TEST(LineMPR16, SamplesStopOneStepShortOfTheEnd) {
  CTestStack stack(4, 128, 24, 16);
  for (int r = 0; r < 4; ++r) {
    stack.Fill<std::uint16_t>(r, [](int x, int) { return 100 * x; });
  }
  CMPR mpr;
  const unsigned short* pOut = Reslice16(mpr, stack, CPoint(10, 20), CPoint(110, 20), 1.0, 1.0);
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nWidth, 101);
  EXPECT_EQ(pOut[0], 1000);
  EXPECT_NEAR(pOut[1], 1099, 1);
  EXPECT_NEAR(pOut[100], 10901, 1);
}

struct tagRESLICE16_CASE {
  int nCount;
  int nWidth;
  int nHeight;
  bool bSigned;
  CPoint ptStart;
  CPoint ptEnd;
  double dSpacing;
  double dPixelSize;
};

tagRESLICE16_CASE RandomCase(std::mt19937& rng) {
  tagRESLICE16_CASE c;
  c.nCount = std::uniform_int_distribution<int>(4, 9)(rng);
  c.nWidth = std::uniform_int_distribution<int>(8, 80)(rng);
  c.nHeight = std::uniform_int_distribution<int>(8, 80)(rng);
  c.bSigned = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
  std::uniform_int_distribution<int> x(0, c.nWidth - 1);
  std::uniform_int_distribution<int> y(0, c.nHeight - 1);
  c.ptStart = CPoint(x(rng), y(rng));
  c.ptEnd = CPoint(x(rng), y(rng));
  c.dSpacing = std::uniform_real_distribution<double>(0.5, 3.0)(rng);
  c.dPixelSize = std::uniform_real_distribution<double>(0.2, 2.0)(rng);
  return c;
}

::testing::Message Describe(const tagRESLICE16_CASE& c) {
  return ::testing::Message() << c.nCount << " slices of " << c.nWidth << " x " << c.nHeight
                              << (c.bSigned ? " signed" : " unsigned") << ", (" << c.ptStart.x << ", "
                              << c.ptStart.y << ") to (" << c.ptEnd.x << ", " << c.ptEnd.y << "), spacing "
                              << c.dSpacing << ", pitch " << c.dPixelSize;
}

// Plain trilinear interpolation in double at exact positions (no float
// walk), over the stored samples, with the edge neighbour repeated.
double ReferenceTrilinear(CTestStack& stack, bool bSigned, double x, double y, double z) {
  const MetaMatrixData* pData = stack.Matrix(0).GetData();
  auto sample = [&](int k, int j, int i) {
    const std::uint16_t n = stack.Get<std::uint16_t>(k, i, j);
    return bSigned ? static_cast<double>(static_cast<std::int16_t>(n)) : static_cast<double>(n);
  };
  auto split = [](double d, int nCount, int* p0, int* p1) {
    *p0 = std::min(static_cast<int>(d), nCount - 1);
    *p1 = std::min(*p0 + 1, nCount - 1);
    return d - *p0;
  };
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
  const double fx = split(x, pData->Width, &x0, &x1);
  const double fy = split(y, pData->Height, &y0, &y1);
  const double fz = split(z, stack.GetCount(), &z0, &z1);
  auto plane = [&](int k) {
    const double top = sample(k, y0, x0) * (1 - fx) + sample(k, y0, x1) * fx;
    const double bottom = sample(k, y1, x0) * (1 - fx) + sample(k, y1, x1) * fx;
    return top * (1 - fy) + bottom * fy;
  };
  return plane(z0) * (1 - fz) + plane(z1) * fz;
}

// On smooth random volumes, random lines and random stacks, every result
// pixel is within one grey level of double-precision trilinear
// interpolation at the same position, rounded the same way (+ 0.5, toward
// zero). Swapped weights or a wrong neighbour miss by hundreds.
TEST(LineMPR16, AgreesWithDoublePrecisionTrilinearOnSmoothVolumes) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int nCase = 0; nCase < 40; ++nCase) {
    const tagRESLICE16_CASE c = RandomCase(rng);
    SCOPED_TRACE(Describe(c));
    const double kx = 0.01 + 0.04 * unit(rng);
    const double ky = 0.01 + 0.04 * unit(rng);
    const double kz = 0.3 + 1.2 * unit(rng);
    const double dPhase = 6.0 * unit(rng);
    const double dBase = c.bSigned ? 0.0 : 33000.0;
    CTestStack stack(c.nCount, c.nWidth, c.nHeight, 16, c.bSigned ? 1 : 0);
    for (int k = 0; k < c.nCount; ++k) {
      stack.Fill<std::uint16_t>(k, [&](int x, int y) {
        const double f =
            dBase + 12000.0 * std::sin(kx * x + ky * y + dPhase) + 10000.0 * std::cos(kz * k + dPhase);
        return static_cast<std::uint16_t>(static_cast<std::int32_t>(std::lround(f)));
      });
    }
    CMPR mpr;
    const unsigned short* pOut = Reslice16(mpr, stack, c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize);
    ASSERT_NE(pOut, nullptr);
    const double dStepX = static_cast<double>(c.ptEnd.x - c.ptStart.x) / mpr.m_nWidth;
    const double dStepY = static_cast<double>(c.ptEnd.y - c.ptStart.y) / mpr.m_nWidth;
    int nWorst = 0;
    for (int r = 0; r < mpr.m_nHeight; ++r) {
      for (int col = 0; col < mpr.m_nWidth; ++col) {
        const double v = ReferenceTrilinear(stack, c.bSigned, c.ptStart.x + col * dStepX,
                                            c.ptStart.y + col * dStepY, r * c.dPixelSize / c.dSpacing);
        // The library's own rounding rule, not round-to-nearest.
        const long long nExpected = static_cast<long long>(v + 0.5);  // NOLINT(bugprone-incorrect-roundings)
        const int nGot = Decode(pOut[r * mpr.m_nWidth + col], c.bSigned);
        nWorst = std::max(nWorst, static_cast<int>(std::llabs(nGot - nExpected)));
      }
    }
    EXPECT_LE(nWorst, 1);
  }
}

// A literal transcription of the 16-bit reslice arithmetic (float walk,
// float weights, double products left to right, + 0.5, truncation), kept
// naive on purpose: any faster formulation must reproduce it to the bit.
// Valid while positions stay inside the stack, which it checks.
std::vector<unsigned short> LiteralLineMPR16(CTestStack& stack, const tagRESLICE16_CASE& c) {
  const int N = stack.GetCount();
  const int W = c.nWidth;
  const int H = c.nHeight;
  const int dx = std::abs(c.ptStart.x - c.ptEnd.x);
  const int dy = std::abs(c.ptStart.y - c.ptEnd.y);
  const int nOutW = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) + 1;
  const int nOutH = static_cast<int>((N - 1) * c.dSpacing / c.dPixelSize) + 1;
  const bool bSigned = stack.Matrix(0).GetData()->PixelRepresentation != 0;
  auto S = [&](int k, int j, int i) {
    const std::uint16_t n = stack.Get<std::uint16_t>(k, i, j);
    return bSigned ? static_cast<double>(static_cast<std::int16_t>(n)) : static_cast<double>(n);
  };
  std::vector<unsigned short> out(static_cast<std::size_t>(nOutW) * nOutH, 0);
  const float stepX = static_cast<float>(static_cast<double>(c.ptEnd.x - c.ptStart.x) / nOutW);
  const float stepY = static_cast<float>(static_cast<double>(c.ptEnd.y - c.ptStart.y) / nOutW);
  const float stepZ = static_cast<float>(c.dPixelSize / c.dSpacing);
  float z = 0;
  for (int r = 0; r < nOutH; ++r) {
    const int z0 = static_cast<int>(z);
    const int z1 = z0 + 1 < N ? z0 + 1 : z0;
    const float fz = z - static_cast<float>(z0);
    const float wz = 1 - fz;
    float x = static_cast<float>(c.ptStart.x);
    float y = static_cast<float>(c.ptStart.y);
    for (int col = 0; col < nOutW; ++col) {
      const int x0 = static_cast<int>(x);
      const int y0 = static_cast<int>(y);
      EXPECT_TRUE(x0 >= 0 && x0 < W && y0 >= 0 && y0 < H && z0 < N) << "position left the stack";
      const int x1 = x0 + 1 < W ? x0 + 1 : x0;
      const int y1 = y0 + 1 < H ? y0 + 1 : y0;
      const float fx = x - static_cast<float>(x0);
      const float fy = y - static_cast<float>(y0);
      const float wx = 1 - fx;
      const float wy = 1 - fy;
      const double v = S(z0, y0, x0) * wx * wy * wz + S(z0, y0, x1) * fx * wy * wz +
                       S(z0, y1, x0) * wx * fy * wz + S(z0, y1, x1) * fx * fy * wz +
                       S(z1, y0, x0) * wx * wy * fz + S(z1, y0, x1) * fx * wy * fz +
                       S(z1, y1, x0) * wx * fy * fz + S(z1, y1, x1) * fx * fy * fz + 0.5;
      out[static_cast<std::size_t>(r) * nOutW + col] =
          static_cast<unsigned short>(static_cast<long long>(v) & 0xFFFF);
      x = x + stepX;
      y = y + stepY;
    }
    z = z + stepZ;
  }
  return out;
}

// On random noise the result equals the literal arithmetic bit for bit:
// size and every pixel. A change in the rounding of one weight product
// moves about one pixel in 10^4 across a rounding boundary, so the cases
// are large enough (about 10^6 pixels) to show it.
TEST(LineMPR16, ReproducesTheStatedArithmeticBitForBit) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> noise(0, 65535);
  std::uniform_real_distribution<double> pitch(0.02, 0.15);
  for (int nCase = 0; nCase < 60; ++nCase) {
    tagRESLICE16_CASE c = RandomCase(rng);
    // Long lines from one half of larger slices to the other, many rows per
    // slice.
    c.nWidth = std::uniform_int_distribution<int>(64, 160)(rng);
    c.nHeight = std::uniform_int_distribution<int>(64, 160)(rng);
    std::uniform_int_distribution<int> x(0, c.nWidth / 2 - 1);
    std::uniform_int_distribution<int> y(0, c.nHeight / 2 - 1);
    c.ptStart = CPoint(x(rng), y(rng));
    c.ptEnd = CPoint(c.nWidth - 1 - x(rng), c.nHeight - 1 - y(rng));
    if (nCase % 2 == 1) {
      std::swap(c.ptStart.x, c.ptEnd.x);
    }
    c.dPixelSize = pitch(rng);
    SCOPED_TRACE(Describe(c));
    CTestStack stack(c.nCount, c.nWidth, c.nHeight, 16, c.bSigned ? 1 : 0);
    for (int k = 0; k < c.nCount; ++k) {
      stack.Fill<std::uint16_t>(k, [&](int, int) { return noise(rng); });
    }
    CMPR mpr;
    ASSERT_NE(Reslice16(mpr, stack, c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize), nullptr);
    const std::vector<unsigned short> expected = LiteralLineMPR16(stack, c);
    const std::vector<unsigned short> got = Copy(mpr);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

// Long float walks drift: here 279 slices 1.0 apart at a pitch of 0.001 carry
// the accumulated z a whole slice past the last one in the final rows. Those
// rows repeat the last slice, as the last slice's own row does, and the block
// table is never read past its end.
TEST(LineMPR16, DriftPastTheLastSliceRepeatsTheLastSlice) {
  const int nCount = 279;
  const double dPixelSize = 0.001;
  const int nRows = static_cast<int>((nCount - 1) / dPixelSize) + 1;
  int nFirstBeyond = -1;
  float z = 0.0f;
  for (int r = 0; r < nRows; ++r, z += static_cast<float>(dPixelSize)) {
    if (static_cast<int>(z) >= nCount && nFirstBeyond < 0) {
      nFirstBeyond = r;
    }
  }
  ASSERT_GE(nFirstBeyond, 0) << "the premise: the walk leaves the stack";

  CTestStack stack(nCount, 1, 1, 16);
  for (int k = 0; k < nCount; ++k) {
    stack.Set<std::uint16_t>(k, 0, 0, static_cast<std::uint16_t>(200 + 100 * k));
  }
  CMPR mpr;
  const unsigned short* pOut = Reslice16(mpr, stack, CPoint(0, 0), CPoint(0, 0), 1.0, dPixelSize);
  ASSERT_NE(pOut, nullptr);
  ASSERT_EQ(mpr.m_nHeight, nRows);
  for (int r = nFirstBeyond; r < nRows; ++r) {
    EXPECT_EQ(pOut[r], 200 + 100 * (nCount - 1)) << "row " << r;
  }
}

struct tagAXIS_CASE {
  float fPos;
  int nCount;
  int n0;
  int n1;
  float fFraction;
};

// Inside the indices a position splits by plain truncation toward zero;
// once truncation leaves them the position is held on the nearest end with
// fraction 0, and the neighbour never passes the last index.
TEST(TrilinearAxis, SplitsByTruncationAndHoldsDriftOnTheEnds) {
  const tagAXIS_CASE cases[] = {
      {2.25f, 5, 2, 3, 0.25f},   {0.0f, 5, 0, 1, 0.0f},  {3.5f, 5, 3, 4, 0.5f},  {4.75f, 5, 4, 4, 0.75f},
      {-0.25f, 5, 0, 1, -0.25f}, {-1.0f, 5, 0, 1, 0.0f}, {-7.5f, 5, 0, 1, 0.0f}, {5.0f, 5, 4, 4, 0.0f},
      {1e9f, 5, 4, 4, 0.0f},     {0.5f, 1, 0, 0, 0.5f},  {3.0f, 1, 0, 0, 0.0f},
  };
  for (const tagAXIS_CASE& c : cases) {
    const mpr::tagAXIS_NEIGHBOURS axis = mpr::AxisNeighbours(c.fPos, c.nCount);
    EXPECT_EQ(axis.n0, c.n0) << c.fPos << " of " << c.nCount;
    EXPECT_EQ(axis.n1, c.n1) << c.fPos << " of " << c.nCount;
    EXPECT_EQ(axis.fFraction, c.fFraction) << c.fPos << " of " << c.nCount;
  }
}

struct tagRESLICE16_REFUSAL {
  const char* lpszName;
  int nCount;  // -1 passes a null array
  CPoint ptStart;
  CPoint ptEnd;
  double dSpacing;
  double dPixelSize;
  int nOddWidth;  // size and bits of the last matrix; the others are 16 x 12 x 16
  int nOddHeight;
  int nOddBits;
  bool bNullLast;  // the last entry is a null matrix
};

void PrintTo(const tagRESLICE16_REFUSAL& c, std::ostream* pOut) { *pOut << c.lpszName; }

class LineMPR16Refusal : public ::testing::TestWithParam<tagRESLICE16_REFUSAL> {};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A refused call returns null and changes nothing: the previous result, its
// contents and the output size stay as they were; the next accepted call
// then replaces the result.
TEST_P(LineMPR16Refusal, ReturnsNullAndKeepsThePreviousResult) {
  const tagRESLICE16_REFUSAL c = GetParam();
  CTestStack good(4, 16, 12, 16);
  for (int k = 0; k < 4; ++k) {
    good.Fill<std::uint16_t>(k, [k](int x, int y) { return 1000 * k + 40 * y + x; });
  }
  CMPR mpr;
  unsigned short* pFirst = Reslice16(mpr, good, CPoint(2, 1), CPoint(13, 9), 1.5, 0.7);
  ASSERT_NE(pFirst, nullptr);
  const std::vector<unsigned short> contents = Copy(mpr);
  const int nWidth = mpr.m_nWidth;
  const int nHeight = mpr.m_nHeight;

  CTestStack stack;
  for (int k = 0; k + 1 < c.nCount; ++k) {
    stack.Append(16, 12, 16);
  }
  if (c.nCount > 0) {
    if (c.bNullLast) {
      stack.AppendNull();
    } else {
      stack.Append(c.nOddWidth, c.nOddHeight, c.nOddBits);
    }
  }
  EXPECT_EQ(mpr.LineMPR16(c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize, 16, 12,
                          c.nCount < 0 ? nullptr : stack.Get()),
            nullptr);
  EXPECT_EQ(mpr.m_pBuffer16, pFirst);
  EXPECT_EQ(mpr.m_nWidth, nWidth);
  EXPECT_EQ(mpr.m_nHeight, nHeight);
  EXPECT_EQ(Copy(mpr), contents);

  ASSERT_NE(Reslice16(mpr, good, CPoint(0, 0), CPoint(15, 0), 1.0, 1.0), nullptr);
  EXPECT_EQ(mpr.m_nWidth, 16);
  EXPECT_EQ(mpr.m_nHeight, 4);
}

const tagRESLICE16_REFUSAL kRefusals16[] = {
    {"NullArray", -1, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 16, false},
    {"NoMatrix", 0, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 16, false},
    {"ThreeMatrices", 3, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 16, false},
    {"StartLeftOfTheSlice", 4, CPoint(-1, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 16, false},
    {"StartAboveTheSlice", 4, CPoint(0, -1), CPoint(5, 5), 1.0, 1.0, 16, 12, 16, false},
    {"EndRightOfTheSlice", 4, CPoint(0, 0), CPoint(16, 5), 1.0, 1.0, 16, 12, 16, false},
    {"EndBelowTheSlice", 4, CPoint(0, 0), CPoint(5, 12), 1.0, 1.0, 16, 12, 16, false},
    {"SpacingZero", 4, CPoint(0, 0), CPoint(5, 5), 0.0, 1.0, 16, 12, 16, false},
    {"SpacingNegative", 4, CPoint(0, 0), CPoint(5, 5), -1.0, 1.0, 16, 12, 16, false},
    {"SpacingNaN", 4, CPoint(0, 0), CPoint(5, 5), kNaN, 1.0, 16, 12, 16, false},
    {"SpacingInfinite", 4, CPoint(0, 0), CPoint(5, 5), kInf, 1.0, 16, 12, 16, false},
    {"PitchZero", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 0.0, 16, 12, 16, false},
    {"PitchNegative", 4, CPoint(0, 0), CPoint(5, 5), 1.0, -0.5, 16, 12, 16, false},
    {"PitchNaN", 4, CPoint(0, 0), CPoint(5, 5), 1.0, kNaN, 16, 12, 16, false},
    {"PitchInfinite", 4, CPoint(0, 0), CPoint(5, 5), 1.0, kInf, 16, 12, 16, false},
    {"NullMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 16, true},
    {"NarrowerMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 15, 12, 16, false},
    {"ShorterMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 11, 16, false},
    {"WiderMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 17, 12, 16, false},
    {"TallerMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 13, 16, false},
    {"EmptyMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 0, 0, 16, false},
    {"EightBitMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 8, false},
    {"ThirtyTwoBitMatrix", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1.0, 16, 12, 32, false},
    {"RowsBeyondTheIntRange", 4, CPoint(0, 0), CPoint(5, 5), 1.0, 1e-300, 16, 12, 16, false},
    {"OutputBeyondAnIntBuffer", 4, CPoint(0, 0), CPoint(15, 0), 1.0, 1e-8, 16, 12, 16, false},
};

INSTANTIATE_TEST_SUITE_P(Refusals, LineMPR16Refusal, ::testing::ValuesIn(kRefusals16),
                         [](const ::testing::TestParamInfo<tagRESLICE16_REFUSAL>& info) {
                           return std::string(info.param.lpszName);
                         });

// The object owns its result: a second call releases the first, and the
// destructor the last (the leak checker of the sanitizer build watches).
TEST(LineMPR16, ResultBelongsToTheObject) {
  CTestStack stack(4, 8, 8, 16);
  CMPR* pMpr = new CMPR;
  ASSERT_NE(Reslice16(*pMpr, stack, CPoint(0, 0), CPoint(7, 7), 1.0, 0.5), nullptr);
  unsigned short* pSecond = Reslice16(*pMpr, stack, CPoint(7, 0), CPoint(0, 3), 1.0, 0.25);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pMpr->m_pBuffer16, pSecond);
  EXPECT_EQ(pMpr->m_nWidth, 8);
  EXPECT_EQ(pMpr->m_nHeight, 13);
  delete pMpr;
}

}  // namespace
