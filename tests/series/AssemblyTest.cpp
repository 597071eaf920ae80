#include <mpr/series/Assembly.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace mpr::series {
namespace {

// An axial series of nCount 4x3 slices, dSpacing mm apart from z = 10,
// listed in the order given by vecPlaces (slice indices along the normal).
std::vector<SliceHeader> AxialSeries(const std::vector<int>& vecPlaces, double dSpacing = 2.5) {
  std::vector<SliceHeader> vecHeaders;
  for (int nPlace : vecPlaces) {
    SliceHeader h;
    h.source = "IM" + std::to_string(nPlace);
    h.series_uid = "1.2.3";
    h.columns = 4;
    h.rows = 3;
    h.has_position = true;
    h.position[0] = -20;
    h.position[1] = -15;
    h.position[2] = 10 + nPlace * dSpacing;
    h.has_orientation = true;
    const double adAxial[6] = {1, 0, 0, 0, 1, 0};
    std::copy(adAxial, adAxial + 6, h.orientation);
    h.has_pixel_spacing = true;
    h.pixel_spacing[0] = 0.8;
    h.pixel_spacing[1] = 0.7;
    vecHeaders.push_back(h);
  }
  return vecHeaders;
}

std::vector<std::string> SourcesInOrder(const std::vector<SliceHeader>& vecHeaders,
                                        const SeriesLayout& layout) {
  std::vector<std::string> vecNames;
  for (std::size_t nIndex : layout.order) {
    vecNames.push_back(vecHeaders[nIndex].source);
  }
  return vecNames;
}

// Slices listed out of order come out sorted by position, with their spacing
// and the shared size, format and pixel spacing.
TEST(SeriesAssemblyTest, SortsShuffledSlicesAlongNormal) {
  const std::vector<SliceHeader> vecHeaders = AxialSeries({3, 0, 4, 1, 2});
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError)) << strError;
  EXPECT_EQ(SourcesInOrder(vecHeaders, layout),
            (std::vector<std::string>{"IM0", "IM1", "IM2", "IM3", "IM4"}));
  EXPECT_DOUBLE_EQ(layout.slice_spacing, 2.5);
  EXPECT_EQ(layout.width, 4);
  EXPECT_EQ(layout.height, 3);
  EXPECT_DOUBLE_EQ(layout.row_spacing, 0.8);
  EXPECT_DOUBLE_EQ(layout.column_spacing, 0.7);
  EXPECT_FALSE(layout.is_signed);
  EXPECT_FALSE(layout.inverted);
  EXPECT_TRUE(layout.warnings.empty());
}

// The order follows the normal (row x column direction), not z: an oblique
// series whose slices step along (0.6, 0, 0.8) while z falls.
TEST(SeriesAssemblyTest, SortsObliqueSeriesByProjectionOnNormal) {
  // Row along y, column along (0.8, 0, -0.6): the normal is (-0.6, 0, -0.8).
  std::vector<SliceHeader> vecHeaders = AxialSeries({0, 1, 2, 3});
  const double adOblique[6] = {0, 1, 0, 0.8, 0, -0.6};
  for (std::size_t i = 0; i < vecHeaders.size(); ++i) {
    std::copy(adOblique, adOblique + 6, vecHeaders[i].orientation);
    const double dStep = 3.0 * static_cast<double>(i);
    vecHeaders[i].position[0] = 0.6 * dStep;
    vecHeaders[i].position[1] = 0.0;
    vecHeaders[i].position[2] = 0.8 * dStep;
  }
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError)) << strError;
  // Along the normal the last slice listed comes first.
  EXPECT_EQ(SourcesInOrder(vecHeaders, layout), (std::vector<std::string>{"IM3", "IM2", "IM1", "IM0"}));
  EXPECT_NEAR(layout.slice_spacing, 3.0, 1e-12);
}

// Positions written with one decimal on a 0.625 mm series are still even.
TEST(SeriesAssemblyTest, AcceptsRoundedPositions) {
  std::vector<SliceHeader> vecHeaders = AxialSeries({0, 1, 2, 3, 4, 5, 6, 7}, 0.625);
  for (SliceHeader& h : vecHeaders) {
    h.position[2] = std::round(h.position[2] * 10.0) / 10.0;
  }
  SeriesLayout layout;
  std::string strError;
  EXPECT_TRUE(AssembleSeries(vecHeaders, &layout, &strError)) << strError;
}

// Without PixelSpacing the slices are taken as 1 mm pixels, with a warning;
// slices moved within their plane are stacked but reported.
TEST(SeriesAssemblyTest, WarnsAboutMissingPixelSpacingAndInPlaneShift) {
  std::vector<SliceHeader> vecHeaders = AxialSeries({0, 1, 2});
  for (std::size_t i = 0; i < vecHeaders.size(); ++i) {
    vecHeaders[i].has_pixel_spacing = false;
    vecHeaders[i].position[1] += 2.0 * static_cast<double>(i);
  }
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError)) << strError;
  EXPECT_DOUBLE_EQ(layout.row_spacing, 1.0);
  EXPECT_DOUBLE_EQ(layout.column_spacing, 1.0);
  ASSERT_EQ(layout.warnings.size(), 2u);
  EXPECT_NE(layout.warnings[0].find("PixelSpacing"), std::string::npos);
  EXPECT_NE(layout.warnings[1].find("shifted within their plane by up to 4 mm"), std::string::npos);
}

// The window comes from the middle slice of the stack; a differing rescale
// is noted, not refused.
TEST(SeriesAssemblyTest, TakesMiddleWindowAndNotesRescale) {
  std::vector<SliceHeader> vecHeaders = AxialSeries({2, 0, 1});
  vecHeaders[0].has_window = true;  // IM2, the last slice
  vecHeaders[0].window_center = 1;
  vecHeaders[0].window_width = 10;
  vecHeaders[2].has_window = true;  // IM1, the middle one
  vecHeaders[2].window_center = 40;
  vecHeaders[2].window_width = 400;
  vecHeaders[1].intercept = -1024;  // IM0, the first
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError)) << strError;
  EXPECT_TRUE(layout.has_window);
  EXPECT_DOUBLE_EQ(layout.window_center, 40);
  EXPECT_DOUBLE_EQ(layout.window_width, 400);
  EXPECT_FALSE(layout.common_rescale);
  EXPECT_DOUBLE_EQ(layout.intercept, -1024);

  vecHeaders[2].window_width = 0.5;  // no window DICOM allows
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError)) << strError;
  EXPECT_FALSE(layout.has_window);
}

struct tagRejectCase {
  const char* pszName;
  std::function<void(std::vector<SliceHeader>*)> fnSpoil;
  const char* pszExpected;
};

void PrintTo(const tagRejectCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class SeriesRejectTest : public ::testing::TestWithParam<tagRejectCase> {};

// Each way a folder fails to be one stack is refused with a message that
// names the problem (and the slices concerned); the layout is left as it was.
TEST_P(SeriesRejectTest, RefusesWithMessage) {
  std::vector<SliceHeader> vecHeaders = AxialSeries({0, 1, 2, 3, 4});
  GetParam().fnSpoil(&vecHeaders);
  SeriesLayout layout;
  layout.width = -7;
  std::string strError;
  EXPECT_FALSE(AssembleSeries(vecHeaders, &layout, &strError));
  EXPECT_NE(strError.find(GetParam().pszExpected), std::string::npos) << strError;
  EXPECT_EQ(layout.width, -7);
}

using Headers = std::vector<SliceHeader>;

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesRejectTest,
    ::testing::Values(
        tagRejectCase{"Empty", [](Headers* p) { p->clear(); }, "no images"},
        tagRejectCase{"SingleImage", [](Headers* p) { p->resize(1); }, "only one image (IM0)"},
        tagRejectCase{"MixedSizes", [](Headers* p) { (*p)[3].rows = 4; },
                      "slices of different sizes: IM0 is 4x3, IM3 is 4x4"},
        tagRejectCase{"GapInSpacing", [](Headers* p) { p->erase(p->begin() + 2); },
                      "not evenly spaced: IM1 and IM3 are 5 mm apart, most neighbours 2.5 mm"},
        tagRejectCase{"SliceOffGrid", [](Headers* p) { (*p)[2].position[2] += 0.5; }, "not evenly spaced"},
        tagRejectCase{"SamePosition", [](Headers* p) { (*p)[4].position[2] = (*p)[3].position[2]; },
                      "two slices at one position: IM3 and IM4"},
        tagRejectCase{"AllOnePosition",
                      [](Headers* p) {
                        for (SliceHeader& h : *p) h.position[2] = 5;
                      },
                      "all 5 slices lie at one position"},
        tagRejectCase{"NotParallel",
                      [](Headers* p) {
                        (*p)[1].orientation[2] = 0.05;
                        (*p)[1].orientation[0] = std::sqrt(1 - 0.05 * 0.05);
                      },
                      "not parallel: IM0 and IM1"},
        tagRejectCase{"TurnedInPlane",
                      [](Headers* p) {
                        const double ad[6] = {0, 1, 0, -1, 0, 0};
                        std::copy(ad, ad + 6, (*p)[2].orientation);
                      },
                      "turned against each other within their plane: IM0 and IM2"},
        tagRejectCase{"NoPosition", [](Headers* p) { (*p)[2].has_position = false; },
                      "IM2 has no ImagePositionPatient"},
        tagRejectCase{"NoOrientation", [](Headers* p) { (*p)[0].has_orientation = false; },
                      "IM0 has no ImageOrientationPatient"},
        tagRejectCase{"ZeroOrientation",
                      [](Headers* p) {
                        for (double& d : (*p)[1].orientation) d = 0;
                      },
                      "not two perpendicular unit vectors"},
        tagRejectCase{"SkewOrientation", [](Headers* p) { (*p)[1].orientation[3] = 1; },
                      "not two perpendicular unit vectors"},
        tagRejectCase{"NanOrientation", [](Headers* p) { (*p)[1].orientation[4] = std::nan(""); },
                      "not two perpendicular unit vectors"},
        tagRejectCase{"InfinitePosition", [](Headers* p) { (*p)[4].position[0] = INFINITY; },
                      "IM4 has an ImagePositionPatient that is not three finite numbers"},
        tagRejectCase{"HugePositions",
                      [](Headers* p) {
                        (*p)[0].position[2] = -1.7e308;
                        (*p)[4].position[2] = 1.7e308;
                      },
                      "too far apart to be one stack"},
        tagRejectCase{"Colour", [](Headers* p) { (*p)[1].samples_per_pixel = 3; }, "IM1 is a colour image"},
        tagRejectCase{"Palette", [](Headers* p) { (*p)[1].photometric = "PALETTE COLOR"; },
                      "\"PALETTE COLOR\"; only MONOCHROME1 and MONOCHROME2"},
        tagRejectCase{"MultiFrame", [](Headers* p) { (*p)[0].frames = 40; }, "IM0 holds 40 frames"},
        tagRejectCase{"TwelveBitsAllocated", [](Headers* p) { (*p)[0].bits_allocated = 12; },
                      "12 bits per pixel"},
        tagRejectCase{"ThirtyTwoBits", [](Headers* p) { (*p)[0].bits_allocated = 32; }, "32 bits per pixel"},
        tagRejectCase{"StoredBeyondAllocated", [](Headers* p) { (*p)[2].bits_stored = 17; },
                      "stores 17 bits in 16-bit pixels"},
        tagRejectCase{"OddRepresentation", [](Headers* p) { (*p)[2].pixel_representation = 2; },
                      "pixel representation 2"},
        tagRejectCase{"NoPixels", [](Headers* p) { (*p)[3].columns = 0; }, "IM3 has no pixels"},
        tagRejectCase{"NanSlope", [](Headers* p) { (*p)[3].slope = std::nan(""); },
                      "rescale slope or intercept"},
        tagRejectCase{"TwoSeries", [](Headers* p) { (*p)[4].series_uid = "9.9"; },
                      "more than one series (IM0 and IM4"},
        tagRejectCase{"MixedSignedness", [](Headers* p) { (*p)[2].pixel_representation = 1; },
                      "different pixel formats: IM0 is 16-bit unsigned MONOCHROME2, IM2 is 16-bit signed"},
        tagRejectCase{"MixedPhotometric", [](Headers* p) { (*p)[2].photometric = "MONOCHROME1"; },
                      "different pixel formats"},
        tagRejectCase{"MixedPixelSpacing", [](Headers* p) { (*p)[2].pixel_spacing[1] = 0.75; },
                      "different pixel spacings: IM0 has 0.8 x 0.7 mm, IM2 has 0.8 x 0.75 mm"},
        tagRejectCase{"PixelSpacingOnSomeOnly", [](Headers* p) { (*p)[2].has_pixel_spacing = false; },
                      "IM0 has a PixelSpacing and IM2 has none"},
        tagRejectCase{"ZeroPixelSpacing",
                      [](Headers* p) {
                        for (SliceHeader& h : *p) h.pixel_spacing[0] = 0;
                      },
                      "not two positive numbers"},
        // A PixelSpacing that is there but unreadable on one slice is that
        // slice's fault, not a difference between slices.
        tagRejectCase{"UnreadablePixelSpacingOnOneSlice",
                      [](Headers* p) { (*p)[3].pixel_spacing[1] = std::nan(""); },
                      "IM3 has a PixelSpacing that is not two positive numbers"}),
    [](const ::testing::TestParamInfo<tagRejectCase>& info) { return std::string(info.param.pszName); });

// The slices follow their headers into stack order.
// Under SpacingRule::kUneven a stack with a gap is taken: the layout keeps
// each slice's own position in stack order, flags the unevenness and names
// the gap, which the even rule refuses with that same text.
TEST(SeriesAssemblyTest, UnevenStackKeepsRealPositions) {
  std::vector<SliceHeader> vecHeaders = AxialSeries({4, 0, 1, 3});
  vecHeaders[0].position[2] += 0.25;  // IM4 off the grid as well
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError, SpacingRule::kUneven)) << strError;
  EXPECT_FALSE(layout.evenly_spaced);
  EXPECT_EQ(SourcesInOrder(vecHeaders, layout), (std::vector<std::string>{"IM0", "IM1", "IM3", "IM4"}));
  ASSERT_EQ(layout.slice_positions.size(), 4u);
  const double adExpected[] = {10.0, 12.5, 17.5, 20.25};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(layout.slice_positions[i], adExpected[i]) << i;
  }
  EXPECT_DOUBLE_EQ(layout.slice_spacing, 10.25 / 3);
  EXPECT_NE(layout.spacing_note.find("IM1 and IM3 are 5 mm apart"), std::string::npos) << layout.spacing_note;
  ASSERT_FALSE(layout.warnings.empty());
  EXPECT_NE(layout.warnings.back().find(layout.spacing_note), std::string::npos);

  SeriesLayout even;
  EXPECT_FALSE(AssembleSeries(vecHeaders, &even, &strError));
  EXPECT_EQ(strError, layout.spacing_note);
}

// Slices at one position are refused under either rule, even where the
// spacing is so small (subnormal) that a tenth of it is zero.
TEST(SeriesAssemblyTest, SlicesAtOnePositionRefusedUnderEitherRule) {
  for (const double dLast : {2.5, 1e-323}) {
    std::vector<SliceHeader> vecHeaders = AxialSeries({0, 0, 0, 0});
    for (SliceHeader& h : vecHeaders) {
      h.position[2] = 0.0;
    }
    vecHeaders[3].position[2] = dLast;
    vecHeaders[1].source = "IM1";
    for (const SpacingRule nRule : {SpacingRule::kEven, SpacingRule::kUneven}) {
      SeriesLayout layout;
      std::string strError;
      EXPECT_FALSE(AssembleSeries(vecHeaders, &layout, &strError, nRule)) << dLast;
      EXPECT_NE(strError.find("two slices at one position"), std::string::npos) << strError;
    }
  }
}

// One position is an absolute tolerance: a slice far off the stack makes
// the mean gap large, and true neighbours stay neighbours; slices within
// micrometres of each other are still one position.
TEST(SeriesAssemblyTest, OnePositionIsAnAbsoluteTolerance) {
  std::vector<SliceHeader> vecHeaders = AxialSeries({0, 1, 2, 3, 4}, 1.25);
  vecHeaders[4].position[2] = 212.0;
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError, SpacingRule::kUneven)) << strError;
  EXPECT_FALSE(layout.evenly_spaced);
  EXPECT_TRUE(layout.has_gap);
  EXPECT_NE(layout.spacing_note.find("IM3 and IM4 are 198.2 mm apart, most neighbours 1.25 mm"),
            std::string::npos)
      << layout.spacing_note;
  vecHeaders[4].position[2] = vecHeaders[3].position[2] + 0.002;
  EXPECT_FALSE(AssembleSeries(vecHeaders, &layout, &strError, SpacingRule::kUneven));
  EXPECT_NE(strError.find("two slices at one position: IM3 and IM4"), std::string::npos) << strError;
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
    std::string strError;
    ASSERT_TRUE(AssembleSeries(AxialSeries(c.slices), &layout, &strError, SpacingRule::kUneven)) << strError;
    EXPECT_TRUE(layout.has_gap);
    EXPECT_NE(layout.spacing_note.find(c.said), std::string::npos) << layout.spacing_note;
  }
}

// An even stack, oblique or not, carries its positions too: they step by
// the spacing along the normal, whatever order the headers came in.
TEST(SeriesAssemblyTest, EvenStackPositionsStepBySpacing) {
  const std::vector<SliceHeader> vecHeaders = AxialSeries({2, 0, 1}, 1.5);
  SeriesLayout layout;
  std::string strError;
  ASSERT_TRUE(AssembleSeries(vecHeaders, &layout, &strError, SpacingRule::kUneven)) << strError;
  EXPECT_TRUE(layout.evenly_spaced);
  EXPECT_TRUE(layout.spacing_note.empty());
  ASSERT_EQ(layout.slice_positions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(layout.slice_positions[i], 10.0 + 1.5 * static_cast<double>(i));
  }
}

TEST(AssembleSlicesTest, MovesPixelsWithHeaders) {
  std::vector<Slice> vecSlices;
  for (const SliceHeader& h : AxialSeries({2, 0, 1})) {
    Slice slice;
    slice.header = h;
    slice.pixels.assign(12, static_cast<std::uint16_t>(h.position[2]));
    vecSlices.push_back(slice);
  }
  Series series;
  std::string strError;
  ASSERT_TRUE(AssembleSlices(vecSlices, "folder", &series, &strError)) << strError;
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
  std::vector<Slice> vecSlices;
  for (const SliceHeader& h : AxialSeries({0, 1})) {
    vecSlices.push_back(Slice{h, std::vector<std::uint16_t>(12)});
  }
  vecSlices[1].pixels.resize(11);
  Series series;
  std::string strError;
  EXPECT_FALSE(AssembleSlices(vecSlices, "folder", &series, &strError));
  EXPECT_NE(strError.find("IM1 holds 11 pixels, not 4 x 3"), std::string::npos) << strError;
}

}  // namespace
}  // namespace mpr::series
