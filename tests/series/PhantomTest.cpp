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
  std::string strError;
  ASSERT_TRUE(AssembleSlices(MakeHeadPhantom(), "phantom", &series, &strError)) << strError;
  const SeriesLayout& layout = series.layout;
  EXPECT_EQ(series.slices.size(), 100u);
  EXPECT_EQ(layout.width, 320);
  EXPECT_EQ(layout.height, 320);
  EXPECT_DOUBLE_EQ(layout.slice_spacing, 2.25);
  EXPECT_DOUBLE_EQ(layout.row_spacing, 0.75);
  EXPECT_TRUE(layout.is_signed);
  EXPECT_TRUE(layout.has_window);
  EXPECT_TRUE(layout.warnings.empty());

  // Air in the corners, brain in the middle, bone on the way out along the
  // middle row, air again above the head.
  EXPECT_EQ(At(series, 50, 0, 0), -1000);
  EXPECT_EQ(At(series, 50, 319, 319), -1000);
  const std::int16_t nCentre = At(series, 50, 160, 160);
  EXPECT_GE(nCentre, 0);
  EXPECT_LE(nCentre, 80);
  bool bBone = false;
  for (int x = 160; x < 320; ++x) {
    bBone = bBone || At(series, 50, x, 160) >= 1000;
  }
  EXPECT_TRUE(bBone);
  EXPECT_EQ(At(series, 99, 160, 160), -1000);
}

// A smaller shape gives a smaller head of the same kind.
TEST(PhantomTest, ScalesWithShape) {
  PhantomShape shape;
  shape.size = 64;
  shape.slices = 12;
  shape.pixel_mm = 3.75;
  shape.slice_mm = 18;
  const std::vector<Slice> vecSlices = MakeHeadPhantom(shape);
  ASSERT_EQ(vecSlices.size(), 12u);
  ASSERT_EQ(vecSlices[6].pixels.size(), 64u * 64u);
  EXPECT_EQ(static_cast<std::int16_t>(vecSlices[6].pixels[0]), -1000);
  EXPECT_NE(static_cast<std::int16_t>(vecSlices[6].pixels[32 * 64 + 32]), -1000);
}

}  // namespace
}  // namespace mpr::series
