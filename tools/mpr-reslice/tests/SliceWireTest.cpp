/*
 * Tests the byte record that carries one slice, header and pixels, by encoding a sample and
 * decoding it into a fresh slice. SampleSlice supplies the same filled slice to each test, which
 * then compares the decoded fields, drops the pixels first, or changes the record's length.
 * Decoding must accept exactly the length that encoding produced.
 */
#include "SliceWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mprtool {
namespace {

tagSlice SampleSlice() {
  tagSlice slice;
  tagSliceHeader& h = slice.header;
  h.strSource = "IM0001";
  h.strSeriesUid = "1.2.3";
  h.nColumns = 3;
  h.nRows = 2;
  h.nBitsStored = 12;
  h.nPixelRepresentation = 1;
  h.strPhotometric = "MONOCHROME1";
  h.bHasPosition = true;
  h.adPosition[2] = -12.5;
  h.bHasOrientation = true;
  h.adOrientation[0] = 1;
  h.adOrientation[4] = 1;
  h.dSlope = 2;
  // Has no equal, so a decoder that changed or dropped it shows up only through isnan, not through
  // a comparison.
  h.dIntercept = std::nan("");
  h.bHasWindow = true;
  h.dWindowWidth = 400;
  // Six values for 3 columns by 2 rows; 0xFFFF sets both bytes of a sample.
  slice.vecPixels = {1, 2, 3, 0xFFFF, 0, 7};
  return slice;
}

// A slice comes back field for field, a NaN included.
TEST(SliceWireTest, RoundTrip) {
  const tagSlice slice = SampleSlice();
  std::string strBytes;
  EncodeSlice(slice, &strBytes);
  tagSlice back;
  ASSERT_TRUE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
  EXPECT_EQ(back.header.strSource, "IM0001");
  EXPECT_EQ(back.header.strSeriesUid, "1.2.3");
  EXPECT_EQ(back.header.nColumns, 3);
  EXPECT_EQ(back.header.nBitsStored, 12);
  EXPECT_EQ(back.header.strPhotometric, "MONOCHROME1");
  EXPECT_TRUE(back.header.bHasPosition);
  EXPECT_DOUBLE_EQ(back.header.adPosition[2], -12.5);
  // SampleSlice leaves this flag alone, so an unset flag is checked next to the set ones.
  EXPECT_FALSE(back.header.bHasPixelSpacing);
  EXPECT_TRUE(std::isnan(back.header.dIntercept));
  EXPECT_DOUBLE_EQ(back.header.dWindowWidth, 400);
  EXPECT_EQ(back.vecPixels, slice.vecPixels);
}

// A slice without pixels comes back without pixels, decoded into a vector
// that has no storage yet.
TEST(SliceWireTest, RoundTripWithoutPixels) {
  tagSlice slice = SampleSlice();
  slice.vecPixels.clear();
  // clear alone keeps the capacity; this asks for the storage to be given up too.
  slice.vecPixels.shrink_to_fit();
  std::string strBytes;
  EncodeSlice(slice, &strBytes);
  tagSlice back;
  ASSERT_TRUE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
  EXPECT_TRUE(back.vecPixels.empty());
  EXPECT_EQ(back.header.strSource, "IM0001");
}

// Every shortened or lengthened record is refused, none read past its end.
TEST(SliceWireTest, RefusesWrongLengths) {
  std::string strBytes;
  EncodeSlice(SampleSlice(), &strBytes);
  // Stops one short of the full length, which RoundTrip shows to be accepted; n = 0 is the empty
  // record.
  for (std::size_t n = 0; n < strBytes.size(); ++n) {
    tagSlice back;
    EXPECT_FALSE(DecodeSlice(strBytes.data(), n, &back)) << n;
  }
  // The record is complete here, so the single extra byte is the only reason to refuse it.
  strBytes.push_back('\0');
  tagSlice back;
  EXPECT_FALSE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
}

}  // namespace
}  // namespace mprtool
