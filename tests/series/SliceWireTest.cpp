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
  h.series_uid = "1.2.3";
  h.modality = "CT";
  h.series_description = "Head 5mm";
  h.patient_name = "DOE^JANE";
  h.study_date = "20240131";
  h.columns = 3;
  h.rows = 2;
  h.bits_stored = 12;
  h.pixel_representation = 1;
  h.photometric = "MONOCHROME1";
  h.has_position = true;
  h.position[2] = -12.5;
  h.has_orientation = true;
  h.orientation[0] = 1;
  h.orientation[4] = 1;
  h.slope = 2;
  h.intercept = std::nan("");
  h.has_window = true;
  h.window_width = 400;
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
  EXPECT_EQ(back.header.series_uid, "1.2.3");
  EXPECT_EQ(back.header.modality, "CT");
  EXPECT_EQ(back.header.series_description, "Head 5mm");
  EXPECT_EQ(back.header.patient_name, "DOE^JANE");
  EXPECT_EQ(back.header.study_date, "20240131");
  EXPECT_TRUE(back.header.patient_id.empty());
  EXPECT_EQ(back.header.columns, 3);
  EXPECT_EQ(back.header.bits_stored, 12);
  EXPECT_EQ(back.header.photometric, "MONOCHROME1");
  EXPECT_TRUE(back.header.has_position);
  EXPECT_DOUBLE_EQ(back.header.position[2], -12.5);
  EXPECT_FALSE(back.header.has_pixel_spacing);
  EXPECT_TRUE(std::isnan(back.header.intercept));
  EXPECT_DOUBLE_EQ(back.header.window_width, 400);
  EXPECT_EQ(back.pixels, slice.pixels);
}

// Names are written only when there are any, and an empty pair written
// anyway is refused: one slice, one encoding.
TEST(SliceWireTest, EmptyNamesAreNotWritten) {
  Slice slice = SampleSlice();
  slice.header.modality.clear();
  slice.header.series_description.clear();
  slice.header.patient_name.clear();
  slice.header.study_date.clear();
  std::string strBytes;
  EncodeSlice(slice, &strBytes);
  std::string strPadded = strBytes;
  strPadded.append(8, '\0');  // two empty texts
  Slice back;
  EXPECT_TRUE(DecodeSlice(strBytes.data(), strBytes.size(), &back));
  EXPECT_FALSE(DecodeSlice(strPadded.data(), strPadded.size(), &back));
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
// its names.
TEST(SliceWireTest, RefusesWrongLengths) {
  std::string strBytes;
  EncodeSlice(SampleSlice(), &strBytes);
  Slice bare = SampleSlice();
  bare.header.modality.clear();
  bare.header.series_description.clear();
  bare.header.patient_name.clear();
  bare.header.study_date.clear();
  std::string strBare;
  EncodeSlice(bare, &strBare);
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
