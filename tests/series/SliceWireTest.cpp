#include "SliceWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mpr::series {
namespace {

Slice SampleSlice() {
  Slice slice;
  SliceHeader& h = slice.header;
  h.source = "IM0001";
  h.seriesUid = "1.2.3";
  h.modality = "CT";
  h.seriesDescription = "Head 5mm";
  h.columns = 3;
  h.rows = 2;
  h.bitsStored = 12;
  h.pixelRepresentation = 1;
  h.photometric = "MONOCHROME1";
  h.hasPosition = true;
  h.position[2] = -12.5;
  h.hasOrientation = true;
  h.orientation[0] = 1;
  h.orientation[4] = 1;
  h.slope = 2;
  h.intercept = std::nan("");
  h.hasWindow = true;
  h.windowWidth = 400;
  h.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
  h.sopInstanceUid = "1.2.4";
  h.identity = {{0x0010, 0x0010, "PN", "Doe^Jo"}, {0x0020, 0x000D, "UI", std::string("1.2.5\0", 6)}};
  slice.pixels = {1, 2, 3, 0xFFFF, 0, 7};
  return slice;
}

// A slice comes back field for field, a NaN included.
TEST(SliceWireTest, RoundTrip) {
  const Slice slice = SampleSlice();
  std::string strBytes;
  EncodeSlice(slice, &strBytes);
  Slice back;
  ASSERT_TRUE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
  EXPECT_EQ(back.header.source, "IM0001");
  EXPECT_EQ(back.header.seriesUid, "1.2.3");
  EXPECT_EQ(back.header.modality, "CT");
  EXPECT_EQ(back.header.seriesDescription, "Head 5mm");
  EXPECT_EQ(back.header.columns, 3);
  EXPECT_EQ(back.header.bitsStored, 12);
  EXPECT_EQ(back.header.photometric, "MONOCHROME1");
  EXPECT_TRUE(back.header.hasPosition);
  EXPECT_DOUBLE_EQ(back.header.position[2], -12.5);
  EXPECT_FALSE(back.header.hasPixelSpacing);
  EXPECT_TRUE(std::isnan(back.header.intercept));
  EXPECT_DOUBLE_EQ(back.header.windowWidth, 400);
  EXPECT_EQ(back.header.sopClassUid, "1.2.840.10008.5.1.4.1.1.2");
  EXPECT_EQ(back.header.sopInstanceUid, "1.2.4");
  ASSERT_EQ(back.header.identity.size(), 2u);
  EXPECT_EQ(back.header.identity[1].element, 0x000D);
  EXPECT_EQ(back.header.identity[1].vr, "UI");
  EXPECT_EQ(back.header.identity[1].value, std::string("1.2.5\0", 6));
  EXPECT_EQ(back.pixels, slice.pixels);
}

// The header without its names, UIDs and identity.
Slice BareSlice() {
  Slice slice = SampleSlice();
  slice.header.modality.clear();
  slice.header.seriesDescription.clear();
  slice.header.sopClassUid.clear();
  slice.header.sopInstanceUid.clear();
  slice.header.identity.clear();
  return slice;
}

// Names and identity are written only when there are any, and empty ones
// written anyway are refused: one slice, one encoding.
TEST(SliceWireTest, EmptyNamesAreNotWritten) {
  std::string strBytes;
  EncodeSlice(BareSlice(), &strBytes);
  std::string padded = strBytes;
  padded.append(20, '\0');  // four empty texts and no attributes
  Slice back;
  EXPECT_TRUE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
  EXPECT_FALSE(DecodeSlice(padded.data(), padded.size(), &back));
}

// A slice without pixels comes back without pixels, decoded into a vector
// that has no storage yet.
TEST(SliceWireTest, RoundTripWithoutPixels) {
  Slice slice = SampleSlice();
  slice.pixels.clear();
  slice.pixels.shrink_to_fit();
  std::string strBytes;
  EncodeSlice(slice, &strBytes);
  Slice back;
  ASSERT_TRUE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
  EXPECT_TRUE(back.pixels.empty());
  EXPECT_EQ(back.header.source, "IM0001");
}

// Every shortened or lengthened record is refused, none read past its end;
// the one exception ends where the names begin, and is the slice without
// its names and identity.
TEST(SliceWireTest, RefusesWrongLengths) {
  std::string strBytes;
  EncodeSlice(SampleSlice(), &strBytes);
  std::string strBare;
  EncodeSlice(BareSlice(), &strBare);
  ASSERT_LT(strBare.size(), strBytes.size());
  EXPECT_EQ(strBytes.compare(0, strBare.size(), strBare), 0);
  for (std::size_t n = 0; n < strBytes.size(); ++n) {
    Slice back;
    EXPECT_EQ(DecodeSlice(strBytes.data(), n, &back), n == strBare.size()) << n;
  }
  strBytes.push_back('\0');
  Slice back;
  EXPECT_FALSE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
}

}  // namespace
}  // namespace mpr::series
