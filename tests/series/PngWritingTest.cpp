// PNG pictures encoded and decoded again with libpng.
#include <mpr/series/PngWriting.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PngDecoding.h"

namespace mpr::series {
namespace {

tagDecodedPng RoundTrip(const PngPicture& picture) {
  std::string bytes;
  std::string error;
  EXPECT_TRUE(EncodePng(picture, &bytes, &error)) << error;
  tagDecodedPng png;
  EXPECT_TRUE(DecodePng(bytes, &png));
  return png;
}

// 8-bit grey samples come back as written, with the pixel size and
// comment, at either effort.
TEST(PngWriting, GreyRoundTrip) {
  const std::vector<std::uint8_t> grey = {0, 1, 2, 127, 128, 255};
  for (const PngEffort effort : {PngEffort::kSmall, PngEffort::kFast}) {
    PngPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.samples = grey.data();
    picture.pixelWidthMm = 0.5;
    picture.pixelHeightMm = 0.25;
    picture.comment = "stored values";
    picture.effort = effort;
    const tagDecodedPng png = RoundTrip(picture);
    EXPECT_EQ(png.nWidth, 3);
    EXPECT_EQ(png.nHeight, 2);
    EXPECT_EQ(png.nChannels, 1);
    EXPECT_EQ(png.nBitDepth, 8);
    EXPECT_EQ(png.vecSamples, (std::vector<std::uint16_t>{0, 1, 2, 127, 128, 255}));
    EXPECT_DOUBLE_EQ(png.dPixelWidthMm, 0.5);
    EXPECT_DOUBLE_EQ(png.dPixelHeightMm, 0.25);
    EXPECT_EQ(png.strComment, "stored values");
  }
}

// 16-bit samples keep both bytes in the right order; RGB keeps its channels.
TEST(PngWriting, SixteenBitAndRgbRoundTrip) {
  const std::vector<std::uint16_t> wideSamples = {0x1234, 0xFC18, 0x0001, 0xFFFF};
  PngPicture wide;
  wide.width = 2;
  wide.height = 2;
  wide.bitDepth = 16;
  wide.samples = wideSamples.data();
  EXPECT_EQ(RoundTrip(wide).vecSamples, wideSamples);

  const std::vector<std::uint8_t> rgbSamples = {255, 0, 0, 0, 255, 0};
  PngPicture rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.channels = 3;
  rgb.samples = rgbSamples.data();
  const tagDecodedPng png = RoundTrip(rgb);
  EXPECT_EQ(png.nChannels, 3);
  EXPECT_EQ(png.vecSamples, (std::vector<std::uint16_t>{255, 0, 0, 0, 255, 0}));
}

// A picture libpng cannot take is refused before it is reached, and no
// bytes are left.
TEST(PngWriting, RefusesWhatPngCannotHold) {
  const std::vector<std::uint8_t> grey(4, 0);
  struct Case {
    int width, height, channels, bitDepth;
    const void* samples;
  };
  for (const Case& c :
       {Case{0, 2, 1, 8, grey.data()}, Case{2, 2, 1, 8, nullptr}, Case{2, 2, 2, 8, grey.data()},
        Case{2, 2, 1, 4, grey.data()}, Case{1000001, 1, 1, 8, grey.data()}}) {
    PngPicture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.channels = c.channels;
    picture.bitDepth = c.bitDepth;
    picture.samples = c.samples;
    std::string bytes = "old";
    std::string error;
    EXPECT_FALSE(EncodePng(picture, &bytes, &error)) << c.width << " " << c.channels << " " << c.bitDepth;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
}  // namespace mpr::series
