/*
 * Replays stored fuzzer inputs as ordinary tests, one test per harness. The harness's name picks
 * its folders under MPR_FUZZ_DATA_DIR; their files are listed, read whole and passed to the
 * harness one after another in this process, seeds before regressions. An input passes when the
 * harness returns 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Harnesses.h"

namespace {

typedef int (*HARNESS)(const std::uint8_t*, std::size_t);

struct tagHARNESS_CASE {
  const char* pszName;  // the folder under corpus/ and regressions/
  HARNESS pfnHarness;
};

void PrintTo(const tagHARNESS_CASE& tc, std::ostream* pOs) { *pOs << tc.pszName; }

// A missing folder gives an empty list instead of an exception, so a harness without regressions
// needs no folder. Subfolders are not entered, and dot files such as .gitkeep are skipped.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> vFiles;
  if (std::filesystem::is_directory(dir)) {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
        vFiles.push_back(entry.path());
      }
    }
  }
  // Directory iteration has no specified order; sorting keeps the replay order stable between
  // runs.
  std::sort(vFiles.begin(), vFiles.end());
  return vFiles;
}

// A file that cannot be opened reads as empty: the harness then gets size 0.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::TestWithParam<tagHARNESS_CASE> {};

// Every seed and every input a fuzzer once failed on runs through the harness
// without a fault: a fault aborts the test program with the harness's report.
TEST_P(FuzzReplay, SeedsAndRegressionsRunClean) {
  const tagHARNESS_CASE& tc = GetParam();
  const std::filesystem::path root(MPR_FUZZ_DATA_DIR);
  const std::vector<std::filesystem::path> vSeeds = FilesIn(root / "corpus" / tc.pszName);
  // Without this check a missing or misplaced corpus would pass with no seed run.
  ASSERT_FALSE(vSeeds.empty()) << "no seed corpus for " << tc.pszName;
  std::vector<std::filesystem::path> vFiles = vSeeds;
  const std::vector<std::filesystem::path> vRegressions = FilesIn(root / "regressions" / tc.pszName);
  vFiles.insert(vFiles.end(), vRegressions.begin(), vRegressions.end());
  for (const std::filesystem::path& file : vFiles) {
    // Named before it runs: a fault ends the program without a test report.
    std::printf("replaying %s\n", file.string().c_str());
    // Buffered output would be lost in an abort, and with it the name of the failing file.
    std::fflush(stdout);
    const std::vector<std::uint8_t> vBytes = ReadBytes(file);
    EXPECT_EQ(tc.pfnHarness(vBytes.data(), vBytes.size()), 0) << file;
  }
}

// Each row needs a corpus folder of the same name holding at least one file.
const tagHARNESS_CASE kHarnesses[] = {
    {"rebuild", &mpr_fuzz::RebuildHarness},  {"matrix", &mpr_fuzz::MatrixHarness},
    {"curve", &mpr_fuzz::CurveHarness},      {"reformat", &mpr_fuzz::ReformatHarness},
    {"plane", &mpr_fuzz::PlaneHarness},
#ifdef MPR_FUZZ_SERIES_HARNESS
    {"series", &mpr_fuzz::SeriesHarness},    {"multipart", &mpr_fuzz::MultipartHarness},
#endif
#ifdef MPR_FUZZ_DICOM_HARNESS
    {"dicom", &mpr_fuzz::DicomBytesHarness},
#endif
#ifdef MPR_FUZZ_NIFTI_HARNESS
    {"nifti", &mpr_fuzz::NiftiBytesHarness},
#endif
};

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<tagHARNESS_CASE>& info) {
                           // gtest takes only letters, digits and underscores here, and the names
                           // must be unique.
                           return std::string(info.param.pszName);
                         });

}  // namespace
