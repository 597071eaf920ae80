#include "Phantom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SeriesAssembly.h"

namespace mprtool {
namespace {

std::int16_t At(const tagSeries& series, int nSlice, int nX, int nY) {
  const tagSlice& slice = series.vecSlices[static_cast<std::size_t>(nSlice)];
  return static_cast<std::int16_t>(
      slice.vecPixels[static_cast<std::size_t>(nY) * slice.header.nColumns + nX]);
}

// The default phantom passes the series checks as a real series would: 100
// signed 320x320 slices 2.25 mm apart with 0.75 mm pixels and its own window.
TEST(PhantomTest, AssemblesAsOneSeries) {
  tagSeries series;
  std::string strError;
  ASSERT_TRUE(AssembleSlices(MakeHeadPhantom(), "phantom", &series, &strError)) << strError;
  const tagSeriesLayout& layout = series.layout;
  EXPECT_EQ(series.vecSlices.size(), 100u);
  EXPECT_EQ(layout.nWidth, 320);
  EXPECT_EQ(layout.nHeight, 320);
  EXPECT_DOUBLE_EQ(layout.dSliceSpacing, 2.25);
  EXPECT_DOUBLE_EQ(layout.dRowSpacing, 0.75);
  EXPECT_TRUE(layout.bSigned);
  EXPECT_TRUE(layout.bHasWindow);
  EXPECT_TRUE(layout.vecWarnings.empty());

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
  tagPhantomShape shape;
  shape.nSize = 64;
  shape.nSlices = 12;
  shape.dPixelMm = 3.75;
  shape.dSliceMm = 18;
  const std::vector<tagSlice> vecSlices = MakeHeadPhantom(shape);
  ASSERT_EQ(vecSlices.size(), 12u);
  ASSERT_EQ(vecSlices[6].vecPixels.size(), 64u * 64u);
  EXPECT_EQ(static_cast<std::int16_t>(vecSlices[6].vecPixels[0]), -1000);
  EXPECT_NE(static_cast<std::int16_t>(vecSlices[6].vecPixels[32 * 64 + 32]), -1000);
}

}  // namespace
}  // namespace mprtool
