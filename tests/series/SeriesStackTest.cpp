// The reformat API's view of a series: positions along the slices' normal,
// head-up order, the view's type and fill, and the way back to the patient.
#include <mpr/series/SeriesStack.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using mpr::series::IsEvenlySpaced;
using mpr::series::Series;
using mpr::series::SeriesStack;
namespace rf = mpr::reformat;

struct EvenCase {
  const char* name;
  std::vector<double> positions;
  bool even;
};

void PrintTo(const EvenCase& c, std::ostream* stream) { *stream << c.name; }

class EvenSpacingTest : public ::testing::TestWithParam<EvenCase> {};

// A slice may be a tenth of the mean spacing off the even grid, no more.
TEST_P(EvenSpacingTest, TenthOfTheSpacing) {
  EXPECT_EQ(IsEvenlySpaced(GetParam().positions), GetParam().even);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvenSpacingTest,
                         ::testing::Values(EvenCase{"Two", {0.0, 7.0}, true},
                                           EvenCase{"Even", {1.0, 3.0, 5.0, 7.0}, true},
                                           EvenCase{"WithinTolerance", {0.0, 2.19, 4.0, 6.0}, true},
                                           EvenCase{"BeyondTolerance", {0.0, 2.21, 4.0, 6.0}, false},
                                           EvenCase{"MissingSlice", {0.0, 2.0, 6.0, 8.0, 10.0}, false}),
                         [](const ::testing::TestParamInfo<EvenCase>& info) {
                           return std::string(info.param.name);
                         });

// An oblique series with rescales of its own: positions are the patient
// positions along the normal (uneven ones kept), the view samples rescaled
// floats, the fill is the darkest value, and a pixel maps back to where the
// middle slice's header puts it.
TEST(SeriesStackTest, ObliqueUnevenRescaledSeries) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  // Rows along x, columns down a tilted y: the normal (0, -s, c) has a
  // head-foot component to the head.
  const double orientation[6] = {1, 0, 0, 0, c, s};
  const double normal[3] = {0, -s, c};
  const double steps[] = {0.0, 2.0, 5.0};
  Series series;
  series.layout.width = 3;
  series.layout.height = 2;
  series.layout.columnSpacing = 0.5;
  series.layout.rowSpacing = 0.8;
  series.layout.sliceSpacing = 2.5;
  series.layout.commonRescale = false;
  for (int k = 0; k < 3; ++k) {
    mpr::series::Slice slice;
    slice.header.hasOrientation = slice.header.hasPosition = true;
    std::copy(orientation, orientation + 6, slice.header.orientation);
    for (int i = 0; i < 3; ++i) slice.header.position[i] = 10.0 * (i + 1) + steps[k] * normal[i];
    slice.header.slope = k + 1.0;
    slice.header.intercept = -5.0;
    slice.pixels.assign(6, static_cast<std::uint16_t>(k + 1));
    series.slices.push_back(slice);
  }
  const SeriesStack stack(series);
  ASSERT_TRUE(stack.HasPatientFrame());
  ASSERT_EQ(stack.Positions().size(), 3u);
  const double base = 10.0 * normal[0] + 20.0 * normal[1] + 30.0 * normal[2];
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(stack.Positions()[k] - base, steps[k], 1e-12);
  EXPECT_FALSE(IsEvenlySpaced(stack.Positions()));
  EXPECT_TRUE(stack.HeadUpIsLast());
  EXPECT_TRUE(stack.IsRescaled());
  EXPECT_EQ(stack.View().type, rf::PixelType::Float32);
  EXPECT_EQ(stack.View().slicePositions, stack.Positions().data());
  // Stored k + 1 with slope k + 1 and intercept -5: -4, -1, 4.
  EXPECT_DOUBLE_EQ(stack.Fill(), -4.0);
  double point[3];
  stack.PatientPoint(2.0, 1.0, stack.Positions()[1] + 1.5, point);
  const double* origin = series.slices[1].header.position;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(point[i],
                origin[i] + 2.0 * 0.5 * orientation[i] + 1.0 * 0.8 * orientation[3 + i] + 1.5 * normal[i],
                1e-12);
  }
}

// Head-up turns the rows round only for a stack whose normal runs mainly
// head-foot and points to the head: a sagittal or coronal stack tilted by
// 2 degrees either way keeps its stored order, as the untilted one does.
TEST(SeriesStackTest, HeadUpFollowsTheNormalsDominantAxis) {
  const double tilt = std::sin(2.0 * 3.14159265358979323846 / 180.0);
  const double across = std::cos(2.0 * 3.14159265358979323846 / 180.0);
  const struct {
    double normal[3];
    bool last;
  } kCases[] = {
      {{0, 0, 1}, true},          {{0, 0, -1}, false},          {{tilt, 0, across}, true},
      {{across, 0, tilt}, false}, {{across, 0, -tilt}, false},  {{1, 0, 0}, false},
      {{0, across, tilt}, false}, {{0, -across, -tilt}, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(mpr::series::HeadUpIsLastSlice(c.normal), c.last)
        << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
  }
}

}  // namespace
