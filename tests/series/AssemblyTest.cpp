#include <mpr/series/Assembly.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace mpr::series {
namespace {

// An axial series of nCount 4x3 slices, dSpacing mm apart from z = 10,
// listed in the order given by places (slice indices along the normal).
std::vector<SliceHeader> AxialSeries(const std::vector<int>& places, double dSpacing = 2.5) {
  std::vector<SliceHeader> headers;
  for (int place : places) {
    SliceHeader h;
    h.source = "IM" + std::to_string(place);
    h.seriesUid = "1.2.3";
    h.columns = 4;
    h.rows = 3;
    h.hasPosition = true;
    h.position[0] = -20;
    h.position[1] = -15;
    h.position[2] = 10 + place * dSpacing;
    h.hasOrientation = true;
    const double axial[6] = {1, 0, 0, 0, 1, 0};
    std::copy(axial, axial + 6, h.orientation);
    h.hasPixelSpacing = true;
    h.pixelSpacing[0] = 0.8;
    h.pixelSpacing[1] = 0.7;
    headers.push_back(h);
  }
  return headers;
}

std::vector<std::string> SourcesInOrder(const std::vector<SliceHeader>& headers, const SeriesLayout& layout) {
  std::vector<std::string> names;
  for (std::size_t index : layout.order) {
    names.push_back(headers[index].source);
  }
  return names;
}

// Slices listed out of order come out sorted by position, with their spacing
// and the shared size, format and pixel spacing.
TEST(SeriesAssemblyTest, SortsShuffledSlicesAlongNormal) {
  const std::vector<SliceHeader> headers = AxialSeries({3, 0, 4, 1, 2});
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error)) << error;
  EXPECT_EQ(SourcesInOrder(headers, layout), (std::vector<std::string>{"IM0", "IM1", "IM2", "IM3", "IM4"}));
  EXPECT_DOUBLE_EQ(layout.sliceSpacing, 2.5);
  EXPECT_EQ(layout.width, 4);
  EXPECT_EQ(layout.height, 3);
  EXPECT_DOUBLE_EQ(layout.rowSpacing, 0.8);
  EXPECT_DOUBLE_EQ(layout.columnSpacing, 0.7);
  EXPECT_FALSE(layout.isSigned);
  EXPECT_FALSE(layout.inverted);
  EXPECT_TRUE(layout.warnings.empty());
}

// The order follows the normal (row x column direction), not z: an oblique
// series whose slices step along (0.6, 0, 0.8) while z falls.
TEST(SeriesAssemblyTest, SortsObliqueSeriesByProjectionOnNormal) {
  // Row along y, column along (0.8, 0, -0.6): the normal is (-0.6, 0, -0.8).
  std::vector<SliceHeader> headers = AxialSeries({0, 1, 2, 3});
  const double oblique[6] = {0, 1, 0, 0.8, 0, -0.6};
  for (std::size_t i = 0; i < headers.size(); ++i) {
    std::copy(oblique, oblique + 6, headers[i].orientation);
    const double step = 3.0 * static_cast<double>(i);
    headers[i].position[0] = 0.6 * step;
    headers[i].position[1] = 0.0;
    headers[i].position[2] = 0.8 * step;
  }
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error)) << error;
  // Along the normal the last slice listed comes first.
  EXPECT_EQ(SourcesInOrder(headers, layout), (std::vector<std::string>{"IM3", "IM2", "IM1", "IM0"}));
  EXPECT_NEAR(layout.sliceSpacing, 3.0, 1e-12);
}

// Positions written with one decimal on a 0.625 mm series are still even.
TEST(SeriesAssemblyTest, AcceptsRoundedPositions) {
  std::vector<SliceHeader> headers = AxialSeries({0, 1, 2, 3, 4, 5, 6, 7}, 0.625);
  for (SliceHeader& h : headers) {
    h.position[2] = std::round(h.position[2] * 10.0) / 10.0;
  }
  SeriesLayout layout;
  std::string error;
  EXPECT_TRUE(AssembleSeries(headers, &layout, &error)) << error;
}

// Without PixelSpacing the slices are taken as 1 mm pixels, with a warning;
// slices moved within their plane are stacked but reported.
TEST(SeriesAssemblyTest, WarnsAboutMissingPixelSpacingAndInPlaneShift) {
  std::vector<SliceHeader> headers = AxialSeries({0, 1, 2});
  for (std::size_t i = 0; i < headers.size(); ++i) {
    headers[i].hasPixelSpacing = false;
    headers[i].position[1] += 2.0 * static_cast<double>(i);
  }
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error)) << error;
  EXPECT_DOUBLE_EQ(layout.rowSpacing, 1.0);
  EXPECT_DOUBLE_EQ(layout.columnSpacing, 1.0);
  ASSERT_EQ(layout.warnings.size(), 2u);
  EXPECT_NE(layout.warnings[0].find("PixelSpacing"), std::string::npos);
  EXPECT_NE(layout.warnings[1].find("shifted within their plane by up to 4 mm"), std::string::npos);
}

// The window comes from the middle slice of the stack; a differing rescale
// is noted, not refused.
TEST(SeriesAssemblyTest, TakesMiddleWindowAndNotesRescale) {
  std::vector<SliceHeader> headers = AxialSeries({2, 0, 1});
  headers[0].hasWindow = true;  // IM2, the last slice
  headers[0].windowCenter = 1;
  headers[0].windowWidth = 10;
  headers[2].hasWindow = true;  // IM1, the middle one
  headers[2].windowCenter = 40;
  headers[2].windowWidth = 400;
  headers[1].intercept = -1024;  // IM0, the first
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error)) << error;
  EXPECT_TRUE(layout.hasWindow);
  EXPECT_DOUBLE_EQ(layout.windowCenter, 40);
  EXPECT_DOUBLE_EQ(layout.windowWidth, 400);
  EXPECT_FALSE(layout.commonRescale);
  EXPECT_DOUBLE_EQ(layout.intercept, -1024);

  headers[2].windowWidth = 0.5;  // no window DICOM allows
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error)) << error;
  EXPECT_FALSE(layout.hasWindow);
}

struct RejectCase {
  const char* pszName;
  std::function<void(std::vector<SliceHeader>*)> spoil;
  const char* pszExpected;
};

void PrintTo(const RejectCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class SeriesRejectTest : public ::testing::TestWithParam<RejectCase> {};

// Each way a folder fails to be one stack is refused with a message that
// names the problem (and the slices concerned); the layout is left as it was.
TEST_P(SeriesRejectTest, RefusesWithMessage) {
  std::vector<SliceHeader> headers = AxialSeries({0, 1, 2, 3, 4});
  GetParam().spoil(&headers);
  SeriesLayout layout;
  layout.width = -7;
  std::string error;
  EXPECT_FALSE(AssembleSeries(headers, &layout, &error));
  EXPECT_NE(error.find(GetParam().pszExpected), std::string::npos) << error;
  EXPECT_EQ(layout.width, -7);
}

using Headers = std::vector<SliceHeader>;

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesRejectTest,
    ::testing::Values(
        RejectCase{"Empty", [](Headers* p) { p->clear(); }, "no images"},
        RejectCase{"SingleImage", [](Headers* p) { p->resize(1); }, "only one image (IM0)"},
        RejectCase{"MixedSizes", [](Headers* p) { (*p)[3].rows = 4; },
                   "slices of different sizes: IM0 is 4x3, IM3 is 4x4"},
        RejectCase{"GapInSpacing", [](Headers* p) { p->erase(p->begin() + 2); },
                   "not evenly spaced: IM1 and IM3 are 5 mm apart, most neighbours 2.5 mm"},
        RejectCase{"SliceOffGrid", [](Headers* p) { (*p)[2].position[2] += 0.5; }, "not evenly spaced"},
        RejectCase{"SamePosition", [](Headers* p) { (*p)[4].position[2] = (*p)[3].position[2]; },
                   "two slices at one position: IM3 and IM4"},
        RejectCase{"AllOnePosition",
                   [](Headers* p) {
                     for (SliceHeader& h : *p) h.position[2] = 5;
                   },
                   "all 5 slices lie at one position"},
        RejectCase{"NotParallel",
                   [](Headers* p) {
                     (*p)[1].orientation[2] = 0.05;
                     (*p)[1].orientation[0] = std::sqrt(1 - 0.05 * 0.05);
                   },
                   "not parallel: IM0 and IM1"},
        RejectCase{"TurnedInPlane",
                   [](Headers* p) {
                     const double ad[6] = {0, 1, 0, -1, 0, 0};
                     std::copy(ad, ad + 6, (*p)[2].orientation);
                   },
                   "turned against each other within their plane: IM0 and IM2"},
        RejectCase{"NoPosition", [](Headers* p) { (*p)[2].hasPosition = false; },
                   "IM2 has no ImagePositionPatient"},
        RejectCase{"NoOrientation", [](Headers* p) { (*p)[0].hasOrientation = false; },
                   "IM0 has no ImageOrientationPatient"},
        RejectCase{"ZeroOrientation",
                   [](Headers* p) {
                     for (double& d : (*p)[1].orientation) d = 0;
                   },
                   "not two perpendicular unit vectors"},
        RejectCase{"SkewOrientation", [](Headers* p) { (*p)[1].orientation[3] = 1; },
                   "not two perpendicular unit vectors"},
        RejectCase{"NanOrientation", [](Headers* p) { (*p)[1].orientation[4] = std::nan(""); },
                   "not two perpendicular unit vectors"},
        RejectCase{"InfinitePosition", [](Headers* p) { (*p)[4].position[0] = INFINITY; },
                   "IM4 has an ImagePositionPatient that is not three finite numbers"},
        RejectCase{"HugePositions",
                   [](Headers* p) {
                     (*p)[0].position[2] = -1.7e308;
                     (*p)[4].position[2] = 1.7e308;
                   },
                   "too far apart to be one stack"},
        RejectCase{"Colour", [](Headers* p) { (*p)[1].samplesPerPixel = 3; }, "IM1 is a colour image"},
        RejectCase{"Palette", [](Headers* p) { (*p)[1].photometric = "PALETTE COLOR"; },
                   "\"PALETTE COLOR\"; only MONOCHROME1 and MONOCHROME2"},
        RejectCase{"MultiFrame", [](Headers* p) { (*p)[0].frames = 40; }, "IM0 holds 40 frames"},
        RejectCase{"TwelveBitsAllocated", [](Headers* p) { (*p)[0].bitsAllocated = 12; },
                   "12 bits per pixel"},
        RejectCase{"ThirtyTwoBits", [](Headers* p) { (*p)[0].bitsAllocated = 32; }, "32 bits per pixel"},
        RejectCase{"StoredBeyondAllocated", [](Headers* p) { (*p)[2].bitsStored = 17; },
                   "stores 17 bits in 16-bit pixels"},
        RejectCase{"OddRepresentation", [](Headers* p) { (*p)[2].pixelRepresentation = 2; },
                   "pixel representation 2"},
        RejectCase{"NoPixels", [](Headers* p) { (*p)[3].columns = 0; }, "IM3 has no pixels"},
        RejectCase{"NanSlope", [](Headers* p) { (*p)[3].slope = std::nan(""); },
                   "rescale slope or intercept"},
        RejectCase{"TwoSeries", [](Headers* p) { (*p)[4].seriesUid = "9.9"; },
                   "more than one series (IM0 and IM4"},
        RejectCase{"MixedSignedness", [](Headers* p) { (*p)[2].pixelRepresentation = 1; },
                   "different pixel formats: IM0 is 16-bit unsigned MONOCHROME2, IM2 is 16-bit signed"},
        RejectCase{"MixedPhotometric", [](Headers* p) { (*p)[2].photometric = "MONOCHROME1"; },
                   "different pixel formats"},
        RejectCase{"MixedPixelSpacing", [](Headers* p) { (*p)[2].pixelSpacing[1] = 0.75; },
                   "different pixel spacings: IM0 has 0.8 x 0.7 mm, IM2 has 0.8 x 0.75 mm"},
        RejectCase{"PixelSpacingOnSomeOnly", [](Headers* p) { (*p)[2].hasPixelSpacing = false; },
                   "IM0 has a PixelSpacing and IM2 has none"},
        RejectCase{"ZeroPixelSpacing",
                   [](Headers* p) {
                     for (SliceHeader& h : *p) h.pixelSpacing[0] = 0;
                   },
                   "not two positive numbers"},
        // A PixelSpacing that is there but unreadable on one slice is that
        // slice's fault, not a difference between slices.
        RejectCase{"UnreadablePixelSpacingOnOneSlice",
                   [](Headers* p) { (*p)[3].pixelSpacing[1] = std::nan(""); },
                   "IM3 has a PixelSpacing that is not two positive numbers"}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.pszName); });

// The slices follow their headers into stack order.
// Under SpacingRule::kUneven a stack with a gap is taken: the layout keeps
// each slice's own position in stack order, flags the unevenness and names
// the gap, which the even rule refuses with that same text.
TEST(SeriesAssemblyTest, UnevenStackKeepsRealPositions) {
  std::vector<SliceHeader> headers = AxialSeries({4, 0, 1, 3});
  headers[0].position[2] += 0.25;  // IM4 off the grid as well
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error, SpacingRule::kUneven)) << error;
  EXPECT_FALSE(layout.evenlySpaced);
  EXPECT_EQ(SourcesInOrder(headers, layout), (std::vector<std::string>{"IM0", "IM1", "IM3", "IM4"}));
  ASSERT_EQ(layout.slicePositions.size(), 4u);
  const double expected[] = {10.0, 12.5, 17.5, 20.25};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(layout.slicePositions[i], expected[i]) << i;
  }
  EXPECT_DOUBLE_EQ(layout.sliceSpacing, 10.25 / 3);
  EXPECT_NE(layout.spacingNote.find("IM1 and IM3 are 5 mm apart"), std::string::npos) << layout.spacingNote;
  ASSERT_FALSE(layout.warnings.empty());
  EXPECT_NE(layout.warnings.back().find(layout.spacingNote), std::string::npos);

  SeriesLayout even;
  EXPECT_FALSE(AssembleSeries(headers, &even, &error));
  EXPECT_EQ(error, layout.spacingNote);
}

// Slices at one position are refused under either rule, even where the
// spacing is so small (subnormal) that a tenth of it is zero.
TEST(SeriesAssemblyTest, SlicesAtOnePositionRefusedUnderEitherRule) {
  for (const double last : {2.5, 1e-323}) {
    std::vector<SliceHeader> headers = AxialSeries({0, 0, 0, 0});
    for (SliceHeader& h : headers) {
      h.position[2] = 0.0;
    }
    headers[3].position[2] = last;
    headers[1].source = "IM1";
    for (const SpacingRule rule : {SpacingRule::kEven, SpacingRule::kUneven}) {
      SeriesLayout layout;
      std::string error;
      EXPECT_FALSE(AssembleSeries(headers, &layout, &error, rule)) << last;
      EXPECT_NE(error.find("two slices at one position"), std::string::npos) << error;
    }
  }
}

// One position is an absolute tolerance: a slice far off the stack makes
// the mean gap large, and true neighbours stay neighbours; slices within
// micrometres of each other are still one position.
TEST(SeriesAssemblyTest, OnePositionIsAnAbsoluteTolerance) {
  std::vector<SliceHeader> headers = AxialSeries({0, 1, 2, 3, 4}, 1.25);
  headers[4].position[2] = 212.0;
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error, SpacingRule::kUneven)) << error;
  EXPECT_FALSE(layout.evenlySpaced);
  EXPECT_TRUE(layout.hasGap);
  EXPECT_NE(layout.spacingNote.find("IM3 and IM4 are 198.2 mm apart, most neighbours 1.25 mm"),
            std::string::npos)
      << layout.spacingNote;
  headers[4].position[2] = headers[3].position[2] + 0.002;
  EXPECT_FALSE(AssembleSeries(headers, &layout, &error, SpacingRule::kUneven));
  EXPECT_NE(error.find("two slices at one position: IM3 and IM4"), std::string::npos) << error;
}

// A gap of whole spacings says where the missing slices would lie.
TEST(SeriesAssemblyTest, MissingSlicesAreNamedWithTheirPosition) {
  const struct {
    std::vector<int> slices;
    const char* said;
  } kCases[] = {
      {{0, 1, 3, 4}, "(a slice missing at 15 mm along the normal)"},
      {{0, 1, 4, 5, 6}, "(2 slices missing from 15 mm along the normal)"},
  };
  for (const auto& c : kCases) {
    SeriesLayout layout;
    std::string error;
    ASSERT_TRUE(AssembleSeries(AxialSeries(c.slices), &layout, &error, SpacingRule::kUneven)) << error;
    EXPECT_TRUE(layout.hasGap);
    EXPECT_NE(layout.spacingNote.find(c.said), std::string::npos) << layout.spacingNote;
  }
}

// An even stack, oblique or not, carries its positions too: they step by
// the spacing along the normal, whatever order the headers came in.
TEST(SeriesAssemblyTest, EvenStackPositionsStepBySpacing) {
  const std::vector<SliceHeader> headers = AxialSeries({2, 0, 1}, 1.5);
  SeriesLayout layout;
  std::string error;
  ASSERT_TRUE(AssembleSeries(headers, &layout, &error, SpacingRule::kUneven)) << error;
  EXPECT_TRUE(layout.evenlySpaced);
  EXPECT_TRUE(layout.spacingNote.empty());
  ASSERT_EQ(layout.slicePositions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(layout.slicePositions[i], 10.0 + 1.5 * static_cast<double>(i));
  }
}

TEST(AssembleSlicesTest, MovesPixelsWithHeaders) {
  std::vector<Slice> slices;
  for (const SliceHeader& h : AxialSeries({2, 0, 1})) {
    Slice slice;
    slice.header = h;
    slice.pixels.assign(12, static_cast<std::uint16_t>(h.position[2]));
    slices.push_back(slice);
  }
  Series series;
  std::string error;
  ASSERT_TRUE(AssembleSlices(slices, "folder", &series, &error)) << error;
  ASSERT_EQ(series.slices.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(series.slices[k].header.source, "IM" + std::to_string(k));
    EXPECT_EQ(series.slices[k].pixels[0], static_cast<std::uint16_t>(10 + 2.5 * static_cast<double>(k)));
    EXPECT_EQ(series.layout.order[k], k);
  }
  EXPECT_EQ(series.input, "folder");
}

// A slice whose pixels do not fill its size is refused, not read past.
TEST(AssembleSlicesTest, RefusesShortPixelData) {
  std::vector<Slice> slices;
  for (const SliceHeader& h : AxialSeries({0, 1})) {
    slices.push_back(Slice{h, std::vector<std::uint16_t>(12)});
  }
  slices[1].pixels.resize(11);
  Series series;
  std::string error;
  EXPECT_FALSE(AssembleSlices(slices, "folder", &series, &error));
  EXPECT_NE(error.find("IM1 holds 11 pixels, not 4 x 3"), std::string::npos) << error;
}

}  // namespace
}  // namespace mpr::series
