// Whole runs on a folder as a PACS export leaves it: a DICOMDIR, a file GDCM
// cannot read, a series with a scout among its slices, and a second series
// in a subfolder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DicomSeriesWriter.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeadUid = "1.2.826.0.1.3680043.9.7777.21";
const std::string kNeckUid = "1.2.826.0.1.3680043.9.7777.22";

struct ExportCase {
  const char* pszName;
  std::vector<std::string> args;  // after the folder
  std::vector<std::string> out;   // each on standard output
  std::vector<std::string> err;   // each on standard error
  int outLines;                   // lines on standard output
  bool writesSection;
};

void PrintTo(const ExportCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class ExportFolderTest : public ::testing::TestWithParam<ExportCase> {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-export-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    export_ = root_ / "export";
    out_ = root_ / "out";
    fs::create_directories(export_ / "sub");
    fs::create_directories(out_);
    WriteStack(export_, "head", kHeadUid, "Head", 6, 40, 30);
    WriteStack(export_ / "sub", "neck", kNeckUid, "Neck", 4, 32, 24);
    // A coronal scout of the head series, through the middle of the stack.
    tagTestSlice scout = Slice(40, 30, kHeadUid, "Head");
    scout.adOrientation[4] = 0;
    scout.adOrientation[5] = -1;
    scout.adPosition[2] = 6;
    ASSERT_TRUE(WriteDicomSlice((export_ / "scout.dcm").string(), scout));
    // A DICOM file that is no image, as a DICOMDIR is.
    ASSERT_TRUE(WriteDicomSlice((export_ / "DICOMDIR").string(), Slice(4, 4, "1.2.3", "")));
    ASSERT_TRUE(RemoveDicomValue((export_ / "DICOMDIR").string(), 0x7FE0, 0x0010));
    // A file that starts as DICOM and then holds nothing GDCM can parse.
    std::ofstream broken(export_ / "broken.dcm", std::ios::binary);
    broken << std::string(128, '\0') << "DICM" << std::string(64, '\xFF');
  }
  void TearDown() override { fs::remove_all(root_); }

  static tagTestSlice Slice(int nWidth, int nHeight, const std::string& uid,
                            const std::string& strDescription) {
    tagTestSlice slice;
    slice.nWidth = nWidth;
    slice.nHeight = nHeight;
    slice.vecPixels.assign(static_cast<std::size_t>(nWidth) * nHeight, 100);
    slice.strSeriesUid = uid;
    slice.strDescription = strDescription;
    return slice;
  }
  static void WriteStack(const fs::path& folder, const std::string& prefix, const std::string& uid,
                         const std::string& strDescription, int nCount, int nWidth, int nHeight) {
    for (int k = 0; k < nCount; ++k) {
      tagTestSlice slice = Slice(nWidth, nHeight, uid, strDescription);
      for (std::size_t i = 0; i < slice.vecPixels.size(); ++i) {
        slice.vecPixels[i] = static_cast<std::uint16_t>((i + static_cast<std::size_t>(k) * 5) % 200);
      }
      slice.adPosition[2] = 2.0 * k;
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((folder / (prefix + std::to_string(k) + ".dcm")).string(), slice));
    }
  }

  fs::path root_;
  fs::path export_;
  fs::path out_;
};

// Each run finds what its row says, skips what is no image, and writes the
// section only when it reslices.
TEST_P(ExportFolderTest, FindsTheSeries) {
  const ExportCase& c = GetParam();
  std::vector<std::string> args = {export_.string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ToolRun run = RunTool(args, out_.string());
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& strText : c.out) {
    EXPECT_NE(run.out.find(strText), std::string::npos) << "wanted: " << strText << "\n" << run.out;
  }
  for (const std::string& strText : c.err) {
    EXPECT_NE(run.err.find(strText), std::string::npos) << "wanted: " << strText << "\n" << run.err;
  }
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.outLines) << run.out;
  EXPECT_EQ(fs::exists(out_ / "section.png"), c.writesSection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFolderTest,
    ::testing::Values(
        // The folder alone: the head series, its scout left out by name, the
        // DICOMDIR counted, the unreadable file named.
        ExportCase{"FolderOnly",
                   {},
                   {"6 slices of 40x30, 2 mm apart", "1 other files skipped", "1 unreadable files skipped"},
                   {"warning: left out 1 slice off the stack's line (a scout or localizer?): scout.dcm",
                    "warning: skipped: broken.dcm"},
                   1,
                   true},
        ExportCase{"RecursiveTakesLargest",
                   {"--recursive"},
                   {"(series 1 of 2 (" + kHeadUid + ", 7 images), the largest; 1 other (--list, --series)",
                    "6 slices of 40x30"},
                   {"scout.dcm"},
                   1,
                   true},
        ExportCase{
            "RecursiveList",
            {"--recursive", "--list"},
            // A line per study (each file here names a study of its own
            // making), a line per series with the folder it lies in.
            {"  1  " + kHeadUid +
                 "  CT  #-  \"Head\"  7 images (1 off the stack)  40x30  pixels 1 x 1 mm, "
                 "slices 2 mm apart  folder .\n",
             "  2  " + kNeckUid +
                 "  CT  #-  \"Neck\"  4 images  32x24  pixels 1 x 1 mm, slices 2 mm apart  folder sub\n",
             "\nstudy "},
            {},
            4,
            false},
        ExportCase{"SeriesByNumber",
                   {"--recursive", "--series", "2"},
                   {"series 2 of 2 (" + kNeckUid + ", 4 images)", "4 slices of 32x24"},
                   {},
                   1,
                   true},
        // Only the series taken is decoded, so only it counts against the
        // bound: the neck takes 6 KiB, the head 14 KiB more.
        ExportCase{"OnlyTheSeriesTakenIsDecoded",
                   {"--recursive", "--series", "2", "--max-memory", "7K"},
                   {"4 slices of 32x24"},
                   {},
                   1,
                   true},
        ExportCase{"SeriesByUid",
                   {"--recursive", "--series", kNeckUid},
                   {"series 2 of 2", "4 slices of 32x24"},
                   {},
                   1,
                   true}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.pszName); });

}  // namespace
