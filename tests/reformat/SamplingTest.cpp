// Sampling of the reformat against the plain reference: ramps, content,
// strides, and the legacy 16-bit reslice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "MPRAPI.h"
#include "ReformatStack.h"
#include "TestStack.h"

namespace {

using namespace reformat_test;

const std::vector<double> kUnevenPositions = {-3.0, -1.75, 0.5, 1.0, 4.25, 5.0, 8.5};

rf::Point2 kArch[] = {{3.2, 20.5}, {8.0, 9.1}, {17.4, 4.3}, {27.9, 9.6}, {31.1, 21.7}};

template <class T>
class ReformatTypedTest : public ::testing::Test {};
using PixelTypes = ::testing::Types<std::uint8_t, std::int16_t, std::uint16_t, float>;
TYPED_TEST_SUITE(ReformatTypedTest, PixelTypes);

// A linear ramp in x, y and z over an uneven, anisotropic stack comes back
// exactly (after the type's rounding) at every source position, curved path
// included.
TYPED_TEST(ReformatTypedTest, LinearRampIsReproducedOnUnevenSlices) {
  auto ramp = [](double x, double y, double z) { return 20.0 + 3.0 * x + 2.0 * y + 4.0 * z; };
  CStack<TypeParam> stack(36, 28, kUnevenPositions, 0.8, 1.1,
                          [&](int x, int y, int k) { return ramp(x, y, kUnevenPositions[k]); });
  for (rf::PathShape shape : {rf::PathShape::Straight, rf::PathShape::Smooth}) {
    rf::SectionOptions options;
    options.rowPitch = 0.3;
    rf::SectionResult result;
    const rf::Status status = rf::Section(stack.View(), {kArch, 5, shape}, options, &result);
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_EQ(result.image.type, TypeOf<TypeParam>());
    for (int r = 0; r < result.image.height; ++r) {
      for (int c = 0; c < result.image.width; ++c) {
        const auto src = result.SourceOf(c, r);
        const double expected = Quantize<TypeParam>(ramp(src.x, src.y, src.z));
        if (std::is_floating_point_v<TypeParam>) {
          ASSERT_FLOAT_EQ(At<TypeParam>(result.image, c, r), expected) << c << "," << r;
        } else {
          ASSERT_EQ(At<TypeParam>(result.image, c, r), expected) << c << "," << r;
        }
      }
    }
  }
}

struct tagSAMPLING_CASE {
  const char* pszName;
  rf::Sampling sampling;
  rf::PathShape shape;
  rf::RowOrder order;
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const tagSAMPLING_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatReferenceTest : public ::testing::TestWithParam<tagSAMPLING_CASE> {};

// Noise content, every output pixel against the reference at its reported
// source position; the path leaves the slice, where the fill must appear.
TEST_P(ReformatReferenceTest, EveryPixelMatchesThePlainReference) {
  const tagSAMPLING_CASE& param = GetParam();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-2000, 3000);
  CStack<float> stack(40, 30, kUnevenPositions, 1.0, 0.7, [&](int, int, int) { return noise(rng); });
  const rf::Point2 points[] = {{-6.0, 12.0}, {10.5, 3.25}, {25.0, 14.0}, {45.0, 26.0}};
  rf::SectionOptions options;
  options.sampling = param.sampling;
  options.rowOrder = param.order;
  options.fill = -777.0;
  options.rowPitch = 0.45;
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 4, param.shape}, options, &result).ok());
  int nOutside = 0;
  for (int r = 0; r < result.image.height; ++r) {
    for (int c = 0; c < result.image.width; ++c) {
      const auto src = result.SourceOf(c, r);
      double expected = stack.Sample(src.x, src.y, src.z, param.sampling == rf::Sampling::Linear);
      if (std::isnan(expected)) {
        expected = options.fill;
        ++nOutside;
      }
      ASSERT_NEAR(At<float>(result.image, c, r), expected, 1e-3) << c << "," << r;
    }
  }
  EXPECT_GT(nOutside, 0);
  EXPECT_LT(nOutside, result.image.width * result.image.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReformatReferenceTest,
    ::testing::Values(tagSAMPLING_CASE{"LinearStraight", rf::Sampling::Linear, rf::PathShape::Straight,
                                       rf::RowOrder::FirstSliceFirst},
                      tagSAMPLING_CASE{"LinearSmoothHeadUp", rf::Sampling::Linear, rf::PathShape::Smooth,
                                       rf::RowOrder::LastSliceFirst},
                      tagSAMPLING_CASE{"NearestStraight", rf::Sampling::Nearest, rf::PathShape::Straight,
                                       rf::RowOrder::FirstSliceFirst},
                      tagSAMPLING_CASE{"NearestSmooth", rf::Sampling::Nearest, rf::PathShape::Smooth,
                                       rf::RowOrder::LastSliceFirst}),
    [](const ::testing::TestParamInfo<tagSAMPLING_CASE>& info) { return std::string(info.param.pszName); });

// Rows at slice positions return the stored pixels: nothing is squeezed, and
// the last row lies on the last slice.
TEST(ReformatRowsTest, RowsOnSlicesAreTheStoredPixels) {
  CStack<std::int16_t> stack(12, 9, {0.0, 2.0, 4.0, 6.0}, 1.0, 1.0,
                             [](int x, int y, int k) { return 100 * k + 10 * y + x; });
  const rf::Point2 points[] = {{1.0, 4.0}, {11.0, 4.0}};
  rf::SectionOptions options;
  options.rowPitch = 1.0;
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &result).ok());
  ASSERT_EQ(result.image.width, 11);
  ASSERT_EQ(result.image.height, 7);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(result.rowPositions[static_cast<std::size_t>(2 * k)], 2.0 * k);
    for (int c = 0; c < 11; ++c) {
      EXPECT_EQ(At<std::int16_t>(result.image, c, 2 * k), stack.Pixel(c + 1, 4, k));
    }
  }
}

// A padded block with a negative slice stride reads the same pixels as the
// per-slice pointers.
TEST(ReformatViewTest, StridedBlockEqualsSlicePointers) {
  CStack<std::uint16_t> stack(20, 15, {0.0, 1.0, 2.5, 3.0}, 1.0, 1.0,
                              [](int x, int y, int k) { return 1000 + 37 * x + 11 * y * y + 300 * k; });
  // The block holds the slices last first, each row padded by 7 pixels and
  // every pixel followed by a pad element.
  const int nRowPixels = 20 + 7;
  std::vector<std::uint16_t> block(static_cast<std::size_t>(4 * 15 * nRowPixels * 2), 0xDEAD);
  for (int k = 0; k < 4; ++k) {
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 20; ++x) {
        block[static_cast<std::size_t>(((3 - k) * 15 + y) * nRowPixels * 2 + 2 * x)] =
            static_cast<std::uint16_t>(stack.Pixel(x, y, k));
      }
    }
  }
  rf::StackView view = stack.View();
  view.slices = nullptr;
  view.pixelStride = 4;
  view.rowStride = nRowPixels * 4;
  view.sliceStride = -15 * view.rowStride;
  view.block = block.data() + static_cast<std::size_t>(3 * 15 * nRowPixels * 2);
  const rf::Point2 points[] = {{0.5, 1.5}, {9.0, 13.0}, {19.0, 2.0}};
  rf::SectionOptions options;
  options.slabThickness = 2.0;
  options.slabMode = rf::SlabMode::Mean;
  rf::SectionResult fromPointers;
  rf::SectionResult fromBlock;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 3, rf::PathShape::Smooth}, options, &fromPointers).ok());
  ASSERT_TRUE(rf::Section(view, {points, 3, rf::PathShape::Smooth}, options, &fromBlock).ok());
  EXPECT_EQ(fromPointers.image.bytes, fromBlock.image.bytes);
}

// The straight two-point path in linear agrees with LineMPR16 within one
// grey level wherever both sample: same line, columns and rows.
TEST(ReformatLegacyTest, StraightLinearAgreesWithLineMPR16) {
  const int nWidth = 64;
  const int nHeight = 48;
  const int nCount = 9;
  const double dSpacing = 1.25;
  const double dPitch = 0.6;
  CTestStack legacy(nCount, nWidth, nHeight, 16, 0);
  std::vector<double> positions;
  for (int k = 0; k < nCount; ++k) {
    positions.push_back(k * dSpacing);
    legacy.Fill<std::uint16_t>(k, [&](int x, int y) {
      return 3000 + 900 * std::sin(0.21 * x + 0.4 * k) + 700 * std::cos(0.17 * y - 0.3 * k);
    });
  }
  CStack<std::uint16_t> stack(nWidth, nHeight, positions, 1.0, 1.0,
                              [&](int x, int y, int k) { return legacy.Get<std::uint16_t>(k, x, y); });
  const CPoint ptStart(3, 5);
  const CPoint ptEnd(58, 41);
  CMPR mpr;
  const unsigned short* pLegacy =
      mpr.LineMPR16(ptStart, ptEnd, dSpacing, dPitch, nWidth, nHeight, legacy.Get());
  ASSERT_NE(pLegacy, nullptr);
  // LineMPR16 puts its columns |line| / width apart from the start.
  const double dLength = std::hypot(ptEnd.x - ptStart.x, ptEnd.y - ptStart.y);
  const rf::Point2 points[] = {{3.0, 5.0}, {58.0, 41.0}};
  rf::SectionOptions options;
  options.columnStep = dLength / mpr.m_nWidth;
  options.rowPitch = dPitch;
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &result).ok());
  ASSERT_GE(result.image.width, mpr.m_nWidth);
  ASSERT_EQ(result.image.height, mpr.m_nHeight);
  EXPECT_NEAR(result.columns[0].x, 3.0, 1e-9);
  EXPECT_NEAR(result.columns[0].y, 5.0, 1e-9);
  int nWorst = 0;
  for (int r = 0; r < mpr.m_nHeight; ++r) {
    for (int c = 0; c < mpr.m_nWidth; ++c) {
      const int nOld = pLegacy[static_cast<std::size_t>(r) * mpr.m_nWidth + c];
      const int nNew = static_cast<int>(At<std::uint16_t>(result.image, c, r));
      nWorst = std::max(nWorst, std::abs(nOld - nNew));
    }
  }
  EXPECT_LE(nWorst, 1);
}

}  // namespace

namespace {

using namespace reformat_test;

// Halfway values round away from zero, in the vector store (pairs of
// columns) and in its scalar tail (the odd last column) alike, and values
// beyond the type clamp to its ends.
TEST(ReformatRoundingTest, HalvesGoAwayFromZeroAndExtremesClamp) {
  // Slice 0 holds a, slice 1 holds a + 1: the row halfway reads a + 0.5.
  const std::int16_t kBase[] = {-32768, -3, -2, -1, 0, 1, 2, 32766, 32767};
  const int nWidth = 9;
  CStack<std::int16_t> stack(nWidth, 1, {0.0, 1.0}, 1.0, 1.0, [&](int x, int, int k) {
    const int v = kBase[x] + k;
    return v > 32767 ? 32767 : v;
  });
  const rf::Point2 points[] = {{0.0, 0.0}, {8.0, 0.0}};
  rf::SectionOptions options;
  options.rowPitch = 0.5;
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &result).ok());
  ASSERT_EQ(result.image.width, nWidth);
  ASSERT_EQ(result.image.height, 3);
  for (int c = 0; c < nWidth; ++c) {
    const double dHalf = 0.5 * (stack.Pixel(c, 0, 0) + stack.Pixel(c, 0, 1));
    const double dExpected = dHalf < 0 ? -std::floor(-dHalf + 0.5) : std::floor(dHalf + 0.5);
    EXPECT_EQ(At<std::int16_t>(result.image, c, 1), std::min(dExpected, 32767.0)) << c;
  }
  // A fill far beyond the type clamps to its ends on both sides.
  const rf::Point2 off[] = {{-50.0, 5.0}, {-40.0, 5.0}};
  for (double dFill : {1e9, -1e9}) {
    options.fill = dFill;
    ASSERT_TRUE(rf::Section(stack.View(), {off, 2}, options, &result).ok());
    EXPECT_EQ(At<std::int16_t>(result.image, 3, 1), dFill > 0 ? 32767.0 : -32768.0);
  }
}

}  // namespace
