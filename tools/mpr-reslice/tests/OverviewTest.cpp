#include "Overview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mprtool {
namespace {

bool IsColour(const std::vector<std::uint8_t>& rgb, int nWidth, int nX, int nY, const std::uint8_t* colour) {
  const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(nY) * nWidth + nX) * 3;
  return p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
}

// The line covers both ends and one pixel per step along its longer axis;
// the start carries the disc; everything else is the grey slice.
TEST(OverviewTest, DrawsLineAndStartOnGreySlice) {
  const int nWidth = 200;
  const int nHeight = 100;
  std::vector<std::uint8_t> vecGrey(static_cast<std::size_t>(nWidth) * nHeight);
  for (std::size_t i = 0; i < vecGrey.size(); ++i) {
    vecGrey[i] = static_cast<std::uint8_t>(i % 97);
  }
  const std::vector<std::uint8_t> rgb = DrawOverview(vecGrey.data(), nWidth, nHeight, 10, 20, 190, 80);
  ASSERT_EQ(rgb.size(), vecGrey.size() * 3);
  const int radius = StartMarkRadius(nWidth, nHeight);
  EXPECT_TRUE(IsColour(rgb, nWidth, 10, 20, kStartRgb));
  EXPECT_TRUE(IsColour(rgb, nWidth, 10 + radius, 20, kStartRgb));
  EXPECT_TRUE(IsColour(rgb, nWidth, 190, 80, kLineRgb));
  int linePixels = 0;
  for (int x = 10 + radius + 1; x <= 190; ++x) {
    int inColumn = 0;
    for (int y = 0; y < nHeight; ++y) {
      inColumn += IsColour(rgb, nWidth, x, y, kLineRgb) ? 1 : 0;
    }
    EXPECT_EQ(inColumn, 1) << "column " << x;
    linePixels += inColumn;
  }
  EXPECT_GT(linePixels, 0);
  // Away from the line and the disc the slice shows through unchanged.
  for (const auto& [nX, nY] : {std::pair{0, 0}, std::pair{199, 0}, std::pair{0, 99}, std::pair{100, 90}}) {
    const std::uint8_t grey = vecGrey[static_cast<std::size_t>(nY) * nWidth + nX];
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(nY) * nWidth + nX) * 3;
    EXPECT_EQ(p[0], grey);
    EXPECT_EQ(p[1], grey);
    EXPECT_EQ(p[2], grey);
  }
}

// A start in the corner clips the disc at the slice's edges; a line of one
// point is just the disc.
TEST(OverviewTest, ClipsAtEdges) {
  std::vector<std::uint8_t> vecGrey(256, 7);
  const std::vector<std::uint8_t> rgb = DrawOverview(vecGrey.data(), 16, 16, 15, 15, 15, 15);
  EXPECT_TRUE(IsColour(rgb, 16, 15, 15, kStartRgb));
  EXPECT_TRUE(IsColour(rgb, 16, 0, 0, std::vector<std::uint8_t>{7, 7, 7}.data()));
}

}  // namespace
}  // namespace mprtool
