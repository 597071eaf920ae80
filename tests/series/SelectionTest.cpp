#include <mpr/series/Selection.h>

#include <mpr/series/Choice.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mpr::series {
namespace {

// Ten axial 100 x 80 slices of 0.5 mm pixels (a 50 mm field), 2 mm apart.
std::vector<SliceHeader> Axial(int count = 10) {
  std::vector<SliceHeader> headers(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    SliceHeader& h = headers[static_cast<std::size_t>(k)];
    h.source = "IM" + std::to_string(k);
    h.seriesUid = "1.2.3";
    h.columns = 100;
    h.rows = 80;
    h.hasOrientation = true;
    const double axial[6] = {1, 0, 0, 0, 1, 0};
    std::copy(axial, axial + 6, h.orientation);
    h.hasPosition = true;
    h.position[2] = 2.0 * k;
    h.hasPixelSpacing = true;
    h.pixelSpacing[0] = h.pixelSpacing[1] = 0.5;
  }
  return headers;
}

void Coronal(SliceHeader* h) {
  h->orientation[4] = 0;
  h->orientation[5] = -1;
}

struct StrayCase {
  const char* name;
  std::function<void(std::vector<SliceHeader>*)> change;
  std::vector<std::size_t> strays;
};

void PrintTo(const StrayCase& c, std::ostream* stream) { *stream << c.name; }

class FindStraysTest : public ::testing::TestWithParam<StrayCase> {};

// Slices off the stack's plane or far off its line are named; a stack
// shifted within its plane as a tilt shifts it, and a stack without a
// majority plane, keep every slice.
TEST_P(FindStraysTest, NamesSlicesOffTheStack) {
  std::vector<SliceHeader> headers = Axial();
  GetParam().change(&headers);
  EXPECT_EQ(FindStrays(headers), GetParam().strays);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindStraysTest,
    ::testing::Values(
        StrayCase{"CleanStack", [](std::vector<SliceHeader>*) {}, {}},
        StrayCase{"CoronalScout", [](std::vector<SliceHeader>* h) { Coronal(&(*h)[4]); }, {4}},
        StrayCase{"TwoLocalizers",
                  [](std::vector<SliceHeader>* h) {
                    Coronal(&(*h)[0]);
                    Coronal(&(*h)[9]);
                  },
                  {0, 9}},
        // 30 mm within the plane is more than half the 50 mm field.
        StrayCase{"FarWithinPlane", [](std::vector<SliceHeader>* h) { (*h)[6].position[0] += 30; }, {6}},
        StrayCase{"TiltedStack",
                  [](std::vector<SliceHeader>* h) {
                    for (std::size_t k = 0; k < h->size(); ++k) (*h)[k].position[1] = 1.5 * k;
                  },
                  {}},
        StrayCase{"HalfTurned",
                  [](std::vector<SliceHeader>* h) {
                    for (std::size_t k = 5; k < h->size(); ++k) Coronal(&(*h)[k]);
                  },
                  {}},
        StrayCase{"NoPositionLeftToAssembly",
                  [](std::vector<SliceHeader>* h) { (*h)[2].hasPosition = false; },
                  {}}),
    [](const ::testing::TestParamInfo<StrayCase>& info) { return std::string(info.param.name); });

// Groups follow the first slice of each series; the default pick is the
// largest, a number counts from 1, and anything else is a UID.
TEST(SelectSeriesTest, PicksLargestNumberOrUid) {
  std::vector<SliceHeader> headers = Axial(5);
  headers[0].seriesUid = "9.9";
  headers[3].seriesUid = "9.9";
  const std::vector<SeriesGroup> groups = GroupSeries(headers);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].uid, "9.9");
  EXPECT_EQ(groups[0].members, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(groups[1].members, (std::vector<std::size_t>{1, 2, 4}));
  std::size_t index = 99;
  std::string error;
  ASSERT_TRUE(SelectSeries(groups, "", &index, &error));
  EXPECT_EQ(index, 1u);
  ASSERT_TRUE(SelectSeries(groups, "1", &index, &error));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(SelectSeries(groups, "1.2.3", &index, &error));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(SelectSeries(groups, "3", &index, &error));
  EXPECT_NE(error.find("there is no series 3: the folder holds 2"), std::string::npos) << error;
  EXPECT_FALSE(SelectSeries(groups, "0", &index, &error));
  EXPECT_FALSE(SelectSeries(groups, "1.2", &index, &error));
  EXPECT_NE(error.find("no series has the UID 1.2"), std::string::npos) << error;
}

// The largest series is taken without its scout, the note names the caller's
// way to pick another, and a selector naming nothing changes nothing.
TEST(ChooseSeriesTest, TakesTheLargestWithoutItsScout) {
  std::vector<SliceHeader> headers = Axial(9);
  headers[0].seriesUid = headers[1].seriesUid = "9.9";
  Coronal(&headers[8]);
  std::vector<std::size_t> chosen;
  std::string note;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(ChooseSeries(headers, "", {"list_series", "series="}, &chosen, &note, &warnings, &error))
      << error;
  EXPECT_EQ(chosen, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(note, "series 2 of 2 (1.2.3, 7 images), the largest; 1 other (list_series, series=)");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("left out 1 slice off the stack's line (a scout or localizer?): IM8"),
            std::string::npos)
      << warnings[0];
  // One study (their UIDs are empty alike), then its two series.
  const std::vector<std::string> lines = ListSeries(headers);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "study -  \"\"  patient \"\" (ID -)  (no UID)");
  EXPECT_NE(lines[2].find("  2  1.2.3  "), std::string::npos) << lines[2];
  EXPECT_NE(
      lines[2].find("7 images (1 off the stack)  100x80  pixels 0.5 x 0.5 mm, slices 2 mm apart  folder ."),
      std::string::npos)
      << lines[2];

  ASSERT_TRUE(ChooseSeries(headers, "9.9", {}, &chosen, &note, &warnings, &error)) << error;
  EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(note, "series 1 of 2 (9.9, 2 images)");
  EXPECT_FALSE(ChooseSeries(headers, "9.8", {"list_series", "series="}, &chosen, &note, &warnings, &error));
  EXPECT_NE(error.find("no series has the UID 9.8 (the folder holds 2; list_series shows them)"),
            std::string::npos)
      << error;
  EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace mpr::series
