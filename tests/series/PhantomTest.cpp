#include <mpr/series/Phantom.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <mpr/series/Assembly.h>

namespace mpr::series {
namespace {

std::int16_t At(const Series& series, int nSlice, int nX, int nY) {
  const Slice& slice = series.slices[static_cast<std::size_t>(nSlice)];
  return static_cast<std::int16_t>(slice.pixels[static_cast<std::size_t>(nY) * slice.header.columns + nX]);
}

// The default phantom passes the series checks as a real series would: 100
// signed 320x320 slices 2.25 mm apart with 0.75 mm pixels and its own window.
TEST(PhantomTest, AssemblesAsOneSeries) {
  Series series;
  std::string error;
  ASSERT_TRUE(AssembleSlices(MakeHeadPhantom(), "phantom", &series, &error)) << error;
  const SeriesLayout& layout = series.layout;
  EXPECT_EQ(series.slices.size(), 100u);
  EXPECT_EQ(layout.width, 320);
  EXPECT_EQ(layout.height, 320);
  EXPECT_DOUBLE_EQ(layout.sliceSpacing, 2.25);
  EXPECT_DOUBLE_EQ(layout.rowSpacing, 0.75);
  EXPECT_TRUE(layout.isSigned);
  EXPECT_TRUE(layout.hasWindow);
  EXPECT_TRUE(layout.warnings.empty());

  // Air in the corners, brain in the middle, bone on the way out along the
  // middle row, air again above the head.
  EXPECT_EQ(At(series, 50, 0, 0), -1000);
  EXPECT_EQ(At(series, 50, 319, 319), -1000);
  const std::int16_t centre = At(series, 50, 160, 160);
  EXPECT_GE(centre, 0);
  EXPECT_LE(centre, 80);
  bool bone = false;
  for (int x = 160; x < 320; ++x) {
    bone = bone || At(series, 50, x, 160) >= 1000;
  }
  EXPECT_TRUE(bone);
  EXPECT_EQ(At(series, 99, 160, 160), -1000);
}

// A smaller shape gives a smaller head of the same kind.
TEST(PhantomTest, ScalesWithShape) {
  PhantomShape shape;
  shape.size = 64;
  shape.slices = 12;
  shape.pixelMm = 3.75;
  shape.sliceMm = 18;
  const std::vector<Slice> slices = MakeHeadPhantom(shape);
  ASSERT_EQ(slices.size(), 12u);
  ASSERT_EQ(slices[6].pixels.size(), 64u * 64u);
  EXPECT_EQ(static_cast<std::int16_t>(slices[6].pixels[0]), -1000);
  EXPECT_NE(static_cast<std::int16_t>(slices[6].pixels[32 * 64 + 32]), -1000);
}

}  // namespace
}  // namespace mpr::series
