// The order of a section's rows: head up by default, the first or the last
// slice at the top when asked.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DicomSeriesWriter.h"
#include "PngDecoding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;

struct RowCase {
  const char* pszName;
  double adOrientation[6];
  const char* pszRows;  // nullptr: the default
  bool lastAtTop;       // the last slice (highest along the normal) on the top row
};

void PrintTo(const RowCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class HeadUpTest : public ::testing::TestWithParam<RowCase> {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-rows-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    fs::create_directories(root_ / "series");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Six slices stepping 2 mm along the normal of the case's orientation,
  // each slice a value of its own.
  void WriteStack(const double* pOrientation) {
    const double* r = pOrientation;
    const double normal[3] = {r[1] * r[5] - r[2] * r[4], r[2] * r[3] - r[0] * r[5],
                              r[0] * r[4] - r[1] * r[3]};
    for (int k = 0; k < 6; ++k) {
      tagTestSlice slice;
      slice.nWidth = 12;
      slice.nHeight = 10;
      slice.vecPixels.assign(120, static_cast<std::uint16_t>(20 + 40 * k));
      std::copy(pOrientation, pOrientation + 6, slice.adOrientation);
      for (int i = 0; i < 3; ++i) {
        slice.adPosition[i] = 2.0 * k * normal[i];
      }
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((root_ / "series" / ("s" + std::to_string(k) + ".dcm")).string(), slice));
    }
  }

  tagDecodedPng Section(const std::vector<std::string>& more, const std::string& nameText) {
    std::vector<std::string> args = {(root_ / "series").string(), "--window", "128,256", "-o", nameText};
    args.insert(args.end(), more.begin(), more.end());
    const ToolRun run = RunTool(args, root_.string());
    EXPECT_EQ(run.status, 0) << run.err;
    tagDecodedPng png;
    EXPECT_TRUE(ReadPng((root_ / nameText).string(), &png));
    return png;
  }

  // Against the library's order (--rows first), the section is the same or
  // turned upside down, as the row says.
  void ExpectOrder(const std::vector<std::string>& mode) {
    const RowCase& c = GetParam();
    WriteStack(c.adOrientation);
    std::vector<std::string> vecFirst = mode;
    vecFirst.insert(vecFirst.end(), {"--rows", "first"});
    std::vector<std::string> vecAsked = mode;
    if (c.pszRows != nullptr) vecAsked.insert(vecAsked.end(), {"--rows", c.pszRows});
    const tagDecodedPng first = Section(vecFirst, "first.png");
    const tagDecodedPng asked = Section(vecAsked, "asked.png");
    ASSERT_GT(first.nHeight, 1);
    ASSERT_EQ(asked.nWidth, first.nWidth);
    ASSERT_EQ(asked.nHeight, first.nHeight);
    // The first slice's value fills the library's top row.
    EXPECT_EQ(first.vecSamples.front(), 20);
    std::vector<std::uint16_t> expected = first.vecSamples;
    if (c.lastAtTop) {
      const auto nWidth = static_cast<std::ptrdiff_t>(first.nWidth);
      for (int y = 0; y < first.nHeight / 2; ++y) {
        std::swap_ranges(expected.begin() + y * nWidth, expected.begin() + (y + 1) * nWidth,
                         expected.begin() + (first.nHeight - 1 - y) * nWidth);
      }
    }
    EXPECT_EQ(asked.vecSamples, expected);
  }

  fs::path root_;
};

TEST_P(HeadUpTest, TopRowShowsTheExpectedEnd) { ExpectOrder({}); }

// The reformat API's rows follow the same rule.
TEST_P(HeadUpTest, ReformatTopRowShowsTheExpectedEnd) { ExpectOrder({"--mode", "reformat"}); }

INSTANTIATE_TEST_SUITE_P(Cases, HeadUpTest,
                         ::testing::Values(
                             // Normal (0, 0, 1): the last slice is the most superior.
                             RowCase{"AxialNormalToHead", {1, 0, 0, 0, 1, 0}, nullptr, true},
                             // Normal (0, 0, -1): the first slice is.
                             RowCase{"AxialNormalToFeet", {1, 0, 0, 0, -1, 0}, nullptr, false},
                             // Normal (0, 0.6, 0.8): still a head-foot component.
                             RowCase{"ObliqueToHead", {1, 0, 0, 0, 0.8, -0.6}, nullptr, true},
                             // No head-foot component: from the first slice.
                             RowCase{"Coronal", {1, 0, 0, 0, 0, -1}, nullptr, false},
                             RowCase{"Sagittal", {0, 1, 0, 0, 0, -1}, nullptr, false},
                             RowCase{"HeadUpAsked", {1, 0, 0, 0, 1, 0}, "head-up", true},
                             RowCase{"FirstAsked", {1, 0, 0, 0, 1, 0}, "first", false},
                             RowCase{"LastAsked", {1, 0, 0, 0, -1, 0}, "last", true}),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                           return std::string(info.param.pszName);
                         });

}  // namespace
