// Slabs: thickness 0 is the section; max >= mean >= min everywhere; a slab
// that leaves the slice takes the fill for its outside samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ReformatStack.h"

namespace {

using namespace reformat_test;

const rf::Point2 kCurve[] = {{3.0, 25.0}, {12.0, 6.0}, {30.0, 8.0}, {37.0, 27.0}};

// The sines swing the value between 200 and 1400. The tests divide by 8, which leaves 25 to 175,
// so even the 8-bit type holds every pixel without clamping.
double Bumps(int x, int y, int k) { return 800.0 + 600.0 * std::sin(0.7 * x + k) * std::sin(0.45 * y - k); }

template <class T>
class ReformatSlabTypedTest : public ::testing::Test {};
using PixelTypes = ::testing::Types<std::uint8_t, std::int16_t, std::uint16_t, float>;
TYPED_TEST_SUITE(ReformatSlabTypedTest, PixelTypes);

TYPED_TEST(ReformatSlabTypedTest, ThicknessZeroIsTheSection) {
  CStack<TypeParam> stack(40, 32, {0.0, 1.0, 2.5, 3.0}, 0.9, 0.9,
                          [](int x, int y, int k) { return Bumps(x, y, k) / 8.0; });
  rf::SectionOptions options;
  rf::SectionResult plain;
  // Runs before the loop sets any slab field, so the reference comes from the default options and
  // is compared with an explicit thickness of 0.
  ASSERT_TRUE(rf::Section(stack.View(), {kCurve, 4, rf::PathShape::Smooth}, options, &plain).ok());
  for (rf::SlabMode mode : {rf::SlabMode::Max, rf::SlabMode::Min, rf::SlabMode::Mean}) {
    options.slabThickness = 0.0;
    options.slabMode = mode;
    rf::SectionResult slab;
    ASSERT_TRUE(rf::Section(stack.View(), {kCurve, 4, rf::PathShape::Smooth}, options, &slab).ok());
    // One offset at 0 means one sample per pixel, on the path itself. Max, min and mean of a
    // single value are that value, so the bytes can be compared exactly, float included.
    EXPECT_EQ(slab.slabOffsets, std::vector<double>{0.0});
    EXPECT_EQ(slab.image.bytes, plain.image.bytes);
  }
}

// The three reductions of one slab bracket each other at every pixel, and
// each matches the reference over its samples.
TYPED_TEST(ReformatSlabTypedTest, MaxAboveMeanAboveMin) {
  CStack<TypeParam> stack(40, 32, {0.0, 1.0, 2.5, 3.0}, 0.9, 0.9,
                          [](int x, int y, int k) { return Bumps(x, y, k) / 8.0; });
  rf::SectionOptions options;
  options.slabThickness = 5.0;
  // Below the stack's lowest value of 25, so a sample outside the slice pulls the min and the mean
  // down and never sets the max unless all samples are outside.
  options.fill = 10.0;
  rf::SectionResult results[3];
  const rf::SlabMode modes[3] = {rf::SlabMode::Max, rf::SlabMode::Mean, rf::SlabMode::Min};
  for (int m = 0; m < 3; ++m) {
    options.slabMode = modes[m];
    ASSERT_TRUE(rf::Section(stack.View(), {kCurve, 4, rf::PathShape::Smooth}, options, &results[m]).ok());
  }
  // The three runs differ only in the mode, so the columns and offsets of the first serve for all.
  const rf::SectionResult& s = results[0];
  ASSERT_EQ(s.slabOffsets.size(), 6u);  // floor(5 / 0.9) + 1
  EXPECT_NEAR(s.slabOffsets.front(), -s.slabOffsets.back(), 1e-12);
  for (int r = 0; r < s.image.height; ++r) {
    for (int c = 0; c < s.image.width; ++c) {
      const double dMax = At<TypeParam>(results[0].image, c, r);
      const double dMean = At<TypeParam>(results[1].image, c, r);
      const double dMin = At<TypeParam>(results[2].image, c, r);
      // No tolerance is needed here: rounding to the pixel type never reverses an order.
      ASSERT_GE(dMax, dMean);
      ASSERT_GE(dMean, dMin);
      const auto src = s.SourceOf(c, r);
      const rf::Column& col = s.columns[static_cast<std::size_t>(c)];
      double hi = -1e300, lo = 1e300, sum = 0.0;
      for (double t : s.slabOffsets) {
        // Offsets are in mm and the normal has unit length, so dividing by the 0.9 spacing gives
        // pixels: t = 1.8 moves 2 pixels.
        double v = stack.Sample(src.x + t * col.normalX / 0.9, src.y + t * col.normalY / 0.9, src.z, true);
        // NaN marks a position outside the stack. Left in, it would spoil the sum, while the max
        // and min would silently pass over it.
        v = std::isnan(v) ? options.fill : v;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
        sum += v;
      }
      // A tiny difference next to a half can round to the neighbouring integer, hence one grey
      // level for integer types.
      const double tol = std::is_floating_point_v<TypeParam> ? 1e-3 : 1.0;
      ASSERT_NEAR(dMax, Quantize<TypeParam>(hi), tol);
      ASSERT_NEAR(dMin, Quantize<TypeParam>(lo), tol);
      ASSERT_NEAR(dMean, Quantize<TypeParam>(sum / 6.0), tol);
    }
  }
}

// A slab far wider than the stack reads nothing outside it: the outside
// samples are the fill, which the max then shows.
TEST(ReformatSlabTest, HugeSlabTakesTheFillOutside) {
  CStack<std::int16_t> stack(10, 10, {0.0, 1.0}, 1.0, 1.0, [](int, int, int) { return -50; });
  const rf::Point2 points[] = {{0.0, 5.0}, {9.0, 5.0}};
  rf::SectionOptions options;
  options.slabThickness = 4000.0;
  // Lies above the constant -50, so it wins the max, and rounds to 13 in the 16-bit type.
  options.fill = 12.6;
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &result).ok());
  for (int c = 0; c < result.image.width; ++c) {
    EXPECT_EQ(At<std::int16_t>(result.image, c, 0), 13.0);
  }
  // With the min, the samples inside the slice win instead, since -50 is below the fill.
  options.slabMode = rf::SlabMode::Min;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &result).ok());
  EXPECT_EQ(At<std::int16_t>(result.image, 4, 1), -50.0);
}

}  // namespace
