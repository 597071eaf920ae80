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

struct tagExportCase {
  const char* pszName;
  std::vector<std::string> vecArgs;  // after the folder
  std::vector<std::string> vecOut;   // each on standard output
  std::vector<std::string> vecErr;   // each on standard error
  int nOutLines;                     // lines on standard output
  bool bWritesSection;
};

void PrintTo(const tagExportCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class ExportFolderTest : public ::testing::TestWithParam<tagExportCase> {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-export-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_root = acTemplate;
    m_export = m_root / "export";
    m_out = m_root / "out";
    fs::create_directories(m_export / "sub");
    fs::create_directories(m_out);
    WriteStack(m_export, "head", kHeadUid, "Head", 6, 40, 30);
    WriteStack(m_export / "sub", "neck", kNeckUid, "Neck", 4, 32, 24);
    // A coronal scout of the head series, through the middle of the stack.
    tagTestSlice scout = Slice(40, 30, kHeadUid, "Head");
    scout.adOrientation[4] = 0;
    scout.adOrientation[5] = -1;
    scout.adPosition[2] = 6;
    ASSERT_TRUE(WriteDicomSlice((m_export / "scout.dcm").string(), scout));
    // A DICOM file that is no image, as a DICOMDIR is.
    ASSERT_TRUE(WriteDicomSlice((m_export / "DICOMDIR").string(), Slice(4, 4, "1.2.3", "")));
    ASSERT_TRUE(RemoveDicomValue((m_export / "DICOMDIR").string(), 0x7FE0, 0x0010));
    // A file that starts as DICOM and then holds nothing GDCM can parse.
    std::ofstream broken(m_export / "broken.dcm", std::ios::binary);
    broken << std::string(128, '\0') << "DICM" << std::string(64, '\xFF');
  }
  void TearDown() override { fs::remove_all(m_root); }

  static tagTestSlice Slice(int nWidth, int nHeight, const std::string& strUid,
                            const std::string& strDescription) {
    tagTestSlice slice;
    slice.nWidth = nWidth;
    slice.nHeight = nHeight;
    slice.vecPixels.assign(static_cast<std::size_t>(nWidth) * nHeight, 100);
    slice.strSeriesUid = strUid;
    slice.strDescription = strDescription;
    return slice;
  }
  static void WriteStack(const fs::path& folder, const std::string& strPrefix, const std::string& strUid,
                         const std::string& strDescription, int nCount, int nWidth, int nHeight) {
    for (int k = 0; k < nCount; ++k) {
      tagTestSlice slice = Slice(nWidth, nHeight, strUid, strDescription);
      for (std::size_t i = 0; i < slice.vecPixels.size(); ++i) {
        slice.vecPixels[i] = static_cast<std::uint16_t>((i + static_cast<std::size_t>(k) * 5) % 200);
      }
      slice.adPosition[2] = 2.0 * k;
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((folder / (strPrefix + std::to_string(k) + ".dcm")).string(), slice));
    }
  }

  fs::path m_root;
  fs::path m_export;
  fs::path m_out;
};

// Each run finds what its row says, skips what is no image, and writes the
// section only when it reslices.
TEST_P(ExportFolderTest, FindsTheSeries) {
  const tagExportCase& c = GetParam();
  std::vector<std::string> vecArgs = {m_export.string()};
  vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
  const tagToolRun run = RunTool(vecArgs, m_out.string());
  ASSERT_TRUE(run.bExited);
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  for (const std::string& strText : c.vecOut) {
    EXPECT_NE(run.strOut.find(strText), std::string::npos) << "wanted: " << strText << "\n" << run.strOut;
  }
  for (const std::string& strText : c.vecErr) {
    EXPECT_NE(run.strErr.find(strText), std::string::npos) << "wanted: " << strText << "\n" << run.strErr;
  }
  EXPECT_EQ(std::count(run.strOut.begin(), run.strOut.end(), '\n'), c.nOutLines) << run.strOut;
  EXPECT_EQ(fs::exists(m_out / "section.png"), c.bWritesSection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFolderTest,
    ::testing::Values(
        // The folder alone: the head series, its scout left out by name, the
        // DICOMDIR counted, the unreadable file named.
        tagExportCase{
            "FolderOnly",
            {},
            {"6 slices of 40x30, 2 mm apart", "1 other files skipped", "1 unreadable files skipped"},
            {"warning: left out 1 slice off the stack's line (a scout or localizer?): scout.dcm",
             "warning: skipped: broken.dcm"},
            1,
            true},
        tagExportCase{"RecursiveTakesLargest",
                      {"--recursive"},
                      {"(series 1 of 2 (" + kHeadUid + ", 7 images), the largest; 1 other (--list, --series)",
                       "6 slices of 40x30"},
                      {"scout.dcm"},
                      1,
                      true},
        tagExportCase{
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
        tagExportCase{"SeriesByNumber",
                      {"--recursive", "--series", "2"},
                      {"series 2 of 2 (" + kNeckUid + ", 4 images)", "4 slices of 32x24"},
                      {},
                      1,
                      true},
        // Only the series taken is decoded, so only it counts against the
        // bound: the neck takes 6 KiB, the head 14 KiB more.
        tagExportCase{"OnlyTheSeriesTakenIsDecoded",
                      {"--recursive", "--series", "2", "--max-memory", "7K"},
                      {"4 slices of 32x24"},
                      {},
                      1,
                      true},
        tagExportCase{"SeriesByUid",
                      {"--recursive", "--series", kNeckUid},
                      {"series 2 of 2", "4 slices of 32x24"},
                      {},
                      1,
                      true}),
    [](const ::testing::TestParamInfo<tagExportCase>& info) { return std::string(info.param.pszName); });

}  // namespace
