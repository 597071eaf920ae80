/*
 * Writes small pictures with WritePng into a temporary folder, reads them back through ReadPng and
 * compares samples, layout and metadata. Each test gets a folder of its own from the fixture, and
 * pictures within a test share one file name, so a later one replaces the earlier.
 */
#include "PngWriting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PngReading.h"

namespace mprtool {
namespace {

class PngWritingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char acTemplate[] = "/tmp/mpr-png-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_strFolder = acTemplate;
  }
  void TearDown() override {
    // The picture goes first, since remove deletes a folder only when it is empty.
    std::remove(Path().c_str());
    std::remove(m_strFolder.c_str());
  }
  std::string Path() const { return m_strFolder + "/picture.png"; }

  // Writes the picture and decodes it again.
  tagDecodedPng RoundTrip(const tagPngPicture& picture) {
    std::FILE* pFile = std::fopen(Path().c_str(), "wb");
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_NE(pFile, nullptr);
    std::string strError;
    EXPECT_TRUE(WritePng(pFile, picture, &strError)) << strError;
    // Closing flushes the buffered bytes, without which ReadPng could see a truncated file.
    std::fclose(pFile);
    tagDecodedPng png;
    EXPECT_TRUE(ReadPng(Path(), &png));
    return png;
  }

  std::string m_strFolder;
};

// 8-bit grey samples come back as written, with the pixel size and comment.
TEST_F(PngWritingTest, GreyRoundTrip) {
  std::vector<std::uint8_t> vecGrey = {0, 1, 2, 127, 128, 255};
  tagPngPicture picture;
  picture.nWidth = 3;
  picture.nHeight = 2;
  picture.pSamples = vecGrey.data();
  // 0.5 and 0.25 mm are 2000 and 4000 pixels per metre, whole numbers that pHYs holds exactly.
  picture.dPixelWidthMm = 0.5;
  picture.dPixelHeightMm = 0.25;
  picture.strComment = "stored values";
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

// 16-bit samples keep both bytes in the right order; RGB keeps its channels.
TEST_F(PngWritingTest, SixteenBitAndRgbRoundTrip) {
  // Unequal bytes expose a swap: 0x1234 would return as 0x3412.
  std::vector<std::uint16_t> vecWide = {0x1234, 0xFC18, 0x0001, 0xFFFF};
  tagPngPicture wide;
  wide.nWidth = 2;
  wide.nHeight = 2;
  wide.nBitDepth = 16;
  wide.pSamples = vecWide.data();
  EXPECT_EQ(RoundTrip(wide).vecSamples, vecWide);

  std::vector<std::uint8_t> vecRgb = {255, 0, 0, 0, 255, 0};
  tagPngPicture rgb;
  rgb.nWidth = 2;
  rgb.nHeight = 1;
  rgb.nChannels = 3;
  rgb.pSamples = vecRgb.data();
  const tagDecodedPng png = RoundTrip(rgb);
  EXPECT_EQ(png.nChannels, 3);
  EXPECT_EQ(png.vecSamples, (std::vector<std::uint16_t>{255, 0, 0, 0, 255, 0}));
}

// A picture without pixels is refused before libpng is reached.
TEST_F(PngWritingTest, RefusesEmptyPicture) {
  std::FILE* pFile = std::fopen(Path().c_str(), "wb");
  ASSERT_NE(pFile, nullptr);
  tagPngPicture picture;
  std::string strError;
  EXPECT_FALSE(WritePng(pFile, picture, &strError));
  EXPECT_FALSE(strError.empty());
  // WritePng leaves the stream open even when it refuses, so the caller closes it.
  std::fclose(pFile);
}

}  // namespace
}  // namespace mprtool
