#include <mpr/series/Windowing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace mpr::series {
namespace {

struct WindowCase {
  double center, width, value;
  int expected;
};

void PrintTo(const WindowCase& c, std::ostream* pStream) {
  *pStream << "c=" << c.center << " w=" << c.width << " v=" << c.value;
}

class WindowToByteTest : public ::testing::TestWithParam<WindowCase> {};

// The DICOM linear window: black at or below c - 0.5 - (w - 1) / 2, white
// above c - 0.5 + (w - 1) / 2, a rounded ramp in between.
TEST_P(WindowToByteTest, FollowsLinearFunction) {
  const WindowCase& c = GetParam();
  EXPECT_EQ(WindowToByte(c.value, {c.center, c.width}), c.expected)
      << "c=" << c.center << " w=" << c.width << " v=" << c.value;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowToByteTest,
                         ::testing::Values(WindowCase{40, 400, -160, 0},     // lower edge itself is black
                                           WindowCase{40, 400, -159.4, 0},   // 0.38 rounds down
                                           WindowCase{40, 400, -159, 1},     // first grey step
                                           WindowCase{40, 400, 39.5, 128},   // centre - 0.5 is mid-grey
                                           WindowCase{40, 400, 239, 255},    // upper edge itself
                                           WindowCase{40, 400, 239.1, 255},  // above it
                                           WindowCase{40, 400, -3000, 0},    //
                                           WindowCase{0, 1, -0.5, 0},        // width 1: a threshold
                                           WindowCase{0, 1, -0.49, 255},     //
                                           WindowCase{128, 256, 200, 200}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });  // the identity window

// With centre 128 and width 256 every byte value maps to itself, and any
// window's grey never falls as the value rises.
TEST(WindowToByteTest, IdentityWindowAndMonotonic) {
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(WindowToByte(n, {128, 256}), n);
  }
  int previous = 0;
  for (int n = -12000; n < 12000; n += 37) {
    const int grey = WindowToByte(n / 10.0, {-300, 1500});
    EXPECT_GE(grey, previous);
    previous = grey;
  }
}

// The range window puts the lowest value on black and the highest on white.
TEST(WindowForRangeTest, SpansTheRange) {
  const Window window = WindowForRange(-1000, 1100);
  EXPECT_EQ(WindowToByte(-1000, window), 0);
  EXPECT_EQ(WindowToByte(1100, window), 255);
  EXPECT_EQ(WindowToByte(-999, window), 0);
  EXPECT_EQ(WindowToByte(50, window), 128);
}

// Rescaled values spanning more than a double holds (huge slopes or
// intercepts) still get a finite window: its ends black and white, every
// value in between a defined grey.
TEST(WindowForRangeTest, RangeBeyondADoubleStaysFinite) {
  const double max = std::numeric_limits<double>::max();
  const Window window = WindowForRange(-max, 0.9 * max);
  EXPECT_TRUE(std::isfinite(window.center));
  EXPECT_TRUE(std::isfinite(window.width));
  EXPECT_EQ(WindowToByte(-max, window), 0);
  EXPECT_EQ(WindowToByte(0.9 * max, window), 255);
  EXPECT_EQ(WindowToByte(std::numeric_limits<double>::infinity(), window), 255);
  EXPECT_EQ(WindowToByte(window.center - 0.5, window), 128);
}

// Stored patterns are read signed or unsigned, then rescaled.
TEST(RescaledValueTest, ReadsSignAndRescales) {
  EXPECT_DOUBLE_EQ(RescaledValue(0xFC18, true, 1, 0), -1000);
  EXPECT_DOUBLE_EQ(RescaledValue(0xFC18, false, 1, 0), 64536);
  EXPECT_DOUBLE_EQ(RescaledValue(1000, false, 0.5, -1024), -524);
}

Series TwoSliceSeries(bool bSigned, std::vector<std::uint16_t> first, std::vector<std::uint16_t> second) {
  Series series;
  series.layout.isSigned = bSigned;
  series.slices.resize(2);
  series.slices[0].pixels = std::move(first);
  series.slices[1].pixels = std::move(second);
  return series;
}

// Without a window of its own the series is shown over its whole rescaled
// range, each slice with its own slope and intercept (a negative slope too).
TEST(DefaultWindowTest, FallsBackToRescaledRange) {
  Series series = TwoSliceSeries(true, {static_cast<std::uint16_t>(-20), 5}, {7, 30});
  series.slices[1].header.slope = -2;
  series.slices[1].header.intercept = 100;  // 7 -> 86, 30 -> 40
  const Window window = DefaultWindow(series);
  EXPECT_EQ(WindowToByte(-20, window), 0);
  EXPECT_EQ(WindowToByte(86, window), 255);

  series.layout.hasWindow = true;
  series.layout.windowCenter = 40;
  series.layout.windowWidth = 80;
  const Window own = DefaultWindow(series);
  EXPECT_DOUBLE_EQ(own.center, 40);
  EXPECT_DOUBLE_EQ(own.width, 80);
}

// A slice is windowed with its own rescale, and MONOCHROME1 turns the grey
// scale round.
TEST(WindowSliceTest, UsesSliceRescaleAndInverts) {
  Slice slice;
  slice.header.slope = 2;
  slice.header.intercept = -10;
  slice.pixels = {5, 10, 69, static_cast<std::uint16_t>(-3)};
  std::uint8_t grey[4];
  WindowSlice(slice, true, {128, 256}, false, grey);
  EXPECT_EQ(std::vector<int>(grey, grey + 4), (std::vector<int>{0, 10, 128, 0}));
  WindowSlice(slice, true, {128, 256}, true, grey);
  EXPECT_EQ(std::vector<int>(grey, grey + 4), (std::vector<int>{255, 245, 127, 255}));
}

}  // namespace
}  // namespace mpr::series
