// A caller done with the 16-bit slices may let the section free them as it
// copies them into image matrices; the section stays the same.
#include "Section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>

namespace mprtool {
namespace {

Series SmallPhantom(int slices) {
  mpr::series::PhantomShape shape;
  shape.size = 64;
  shape.slices = slices;
  shape.pixelMm = 3.0;
  shape.sliceMm = 3.0;
  Series series;
  std::string errorText;
  EXPECT_TRUE(
      mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(shape), "phantom", &series, &errorText))
      << errorText;
  return series;
}

SectionRequest Request(SectionMode mode) {
  SectionRequest request;
  request.x0 = 3;
  request.y0 = 60;
  request.x1 = 61;
  request.y1 = 9;
  request.mode = mode;
  request.window = Window{40.0, 400.0};
  return request;
}

bool AllReleased(const Series& series) {
  for (const auto& slice : series.slices) {
    if (slice.pixels.capacity() != 0) {
      return false;
    }
  }
  return true;
}

// Trilinear: the same section as from the kept series, every slice's pixels
// given back, the headers and layout left for what follows.
TEST(SectionReleaseTest, TrilinearFreesTheSlicesAndKeepsTheSection) {
  const Series kept = SmallPhantom(12);
  Series released = kept;
  const SectionRequest request = Request(SectionMode::Trilinear);
  Section expected, section;
  std::string errorText;
  ASSERT_TRUE(ComputeSection(kept, nullptr, request, &expected, &errorText)) << errorText;
  ASSERT_TRUE(ComputeSectionReleasing(&released, nullptr, request, &section, &errorText)) << errorText;
  EXPECT_EQ(section.nWidth, expected.nWidth);
  EXPECT_EQ(section.nHeight, expected.nHeight);
  EXPECT_EQ(section.raw, expected.raw);
  EXPECT_EQ(section.vecGrey, expected.vecGrey);
  ASSERT_EQ(released.slices.size(), kept.slices.size());
  EXPECT_TRUE(AllReleased(released));
  EXPECT_EQ(released.layout.width, kept.layout.width);
  EXPECT_EQ(released.slices.back().header.position[2], kept.slices.back().header.position[2]);
}

// A refused request and the 8-bit modes, which read the windowed stack,
// leave the slices as they were.
TEST(SectionReleaseTest, RefusalsAndEightBitModesKeepTheSlices) {
  Series tooFew = SmallPhantom(3);
  Section section;
  std::string errorText;
  EXPECT_FALSE(
      ComputeSectionReleasing(&tooFew, nullptr, Request(SectionMode::Trilinear), &section, &errorText));
  EXPECT_NE(errorText.find("at least 4 slices"), std::string::npos) << errorText;
  for (const auto& slice : tooFew.slices) {
    EXPECT_EQ(slice.pixels.size(), 64u * 64u);
  }

  Series series = SmallPhantom(12);
  const SectionRequest request = Request(SectionMode::Linear);
  const std::vector<std::vector<std::uint8_t>> stack = WindowStack(series, request.window);
  ASSERT_TRUE(ComputeSectionReleasing(&series, &stack, request, &section, &errorText)) << errorText;
  for (const auto& slice : series.slices) {
    EXPECT_EQ(slice.pixels.size(), 64u * 64u);
  }
}

}  // namespace
}  // namespace mprtool
