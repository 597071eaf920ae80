// Derived DICOM of every output kind, made from a single-frame CT series
// with patient data and from an enhanced multi-frame MR file, read back
// with GDCM: it files into the source's study and frame of reference,
// numbers and names its own series, says how it was made and which source
// instances went in, and passes dciodvfy.
#include <gtest/gtest.h>

#include <gdcmDataSet.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmUIDGenerator.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GdcmBuilding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using mpr::series::testing::GetText;
using mpr::series::testing::PutMacro;
using mpr::series::testing::PutSequence;
using mpr::series::testing::PutText;
using mpr::series::testing::PutUnsignedLong;
using mpr::series::testing::PutUnsignedShort;

// Columns and rows differ in number, so an output or reader that exchanges the two gets another
// image shape. With 1 mm pixels the slices span pixel centres from x = -8 to 7 and y = -7 to 6.
constexpr int kWidth = 16;
constexpr int kHeight = 14;
constexpr int kSlices = 6;
constexpr char kCtImage[] = "1.2.840.10008.5.1.4.1.1.2";
constexpr char kMrImage[] = "1.2.840.10008.5.1.4.1.1.4";
constexpr char kEnhancedMrImage[] = "1.2.840.10008.5.1.4.1.1.4.1";
constexpr char kSecondaryCapture[] = "1.2.840.10008.5.1.4.1.1.7";
// Ends in a dot, so a suffix is appended directly. Taken so far: 1 study, 2 frame of reference,
// 10.1 to 10.6 CT instances, 11 CT series, 20 MR instance, 21 MR series. A new object needs a
// suffix of its own.
constexpr char kUidRoot[] = "1.2.826.0.1.3680043.9.7777.60.";

// What the derived images take over unchanged, with the source's values.
struct tagCopied {
  std::uint16_t nGroup;
  std::uint16_t nElement;
  const char* pszVr;
  const char* pszValue;
};

// Read from two sides: PutIdentity writes each row into both sources, and the test then demands
// the same text of each output. A row added here is therefore also a new requirement on the tool.
const tagCopied kCopied[] = {
    {0x0010, 0x0010, "PN", "Doe^Jane"},
    {0x0010, 0x0020, "LO", "PID-17"},
    {0x0010, 0x0030, "DA", "19700215"},
    {0x0010, 0x0040, "CS", "F"},
    {0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.9.7777.60.1"},
    {0x0008, 0x0020, "DA", "20260102"},
    {0x0008, 0x0030, "TM", "101500"},
    {0x0008, 0x0050, "SH", "ACC-9"},
    {0x0008, 0x0090, "PN", "House^Greg"},
    {0x0020, 0x0010, "SH", "ST4"},
    {0x0008, 0x1030, "LO", "Head and neck"},
    {0x0008, 0x0070, "LO", "Acme Imaging"},
    {0x0008, 0x0080, "LO", "General Hospital"},
    {0x0008, 0x1090, "LO", "Scanner 9"},
    {0x0018, 0x1000, "LO", "SN-44"},
};
// Kept out of kCopied because not every output carries it: the test expects it to be absent or
// empty on a panoramic image.
constexpr char kFrameOfReference[] = "1.2.826.0.1.3680043.9.7777.60.2";

// Joins the numbers with the backslash that separates DICOM values, so the position of slice 0
// becomes "-8\-7\20".
std::string Decimals(const double* adValues, int nCount) {
  std::string strText;
  for (int i = 0; i < nCount; ++i) {
    char acNumber[40];
    std::snprintf(acNumber, sizeof(acNumber), "%.10g", adValues[i]);
    // The number is wrapped in a std::string because two C strings cannot be joined with +.
    strText += (i > 0 ? "\\" : "") + std::string(acNumber);
  }
  return strText;
}

// Axial slices 2 mm apart, pixels 1 mm.
std::array<double, 3> Position(int k) { return {-8.0, -7.0, 20.0 + 2.0 * k}; }
// Rows run along +x and columns along +y, so the slice normal is +z and Position(k) climbs along
// it from z = 20 to z = 30. Stack order is thus the order of k.
const double kOrientation[6] = {1, 0, 0, 0, 1, 0};

// Writes what both sources have in common; what differs between them, such as class, instance and
// geometry, is left to the callers.
void PutIdentity(gdcm::DataSet* pDs) {
  for (const tagCopied& c : kCopied) {
    PutText(pDs, c.nGroup, c.nElement, gdcm::VR::GetVRType(c.pszVr), c.pszValue);
  }
  PutText(pDs, 0x0020, 0x0052, gdcm::VR::UI, kFrameOfReference);
  PutText(pDs, 0x0020, 0x1040, gdcm::VR::LO, "");
  PutText(pDs, 0x0018, 0x5100, gdcm::VR::CS, "HFS");
  PutText(pDs, 0x0018, 0x0015, gdcm::VR::CS, "HEAD");
  PutUnsignedShort(pDs, 0x0028, 0x0002, 1);
  PutText(pDs, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  PutUnsignedShort(pDs, 0x0028, 0x0010, kHeight);
  PutUnsignedShort(pDs, 0x0028, 0x0011, kWidth);
  // 16 bits allocated, 16 stored, high bit 15 and unsigned: this has to agree with the two bytes
  // per pixel that SlicePixels produces.
  PutUnsignedShort(pDs, 0x0028, 0x0100, 16);
  PutUnsignedShort(pDs, 0x0028, 0x0101, 16);
  PutUnsignedShort(pDs, 0x0028, 0x0102, 15);
  PutUnsignedShort(pDs, 0x0028, 0x0103, 0);
}

// The byte count must equal columns x rows x 2 x frames: 448 for one CT slice, 2688 for the six
// frames of the MR file.
void PutPixels(gdcm::DataSet* pDs, const std::vector<char>& vecPixels) {
  gdcm::DataElement pixels(gdcm::Tag(0x7FE0, 0x0010));
  pixels.SetVR(gdcm::VR::OW);
  pixels.SetByteValue(vecPixels.data(), static_cast<std::uint32_t>(vecPixels.size()));
  pDs->Replace(pixels);
}

// A ramp that differs along x, y and k. Its largest value is 100 + 75 + 39 + 200 = 414, beyond one
// byte, so the high byte matters.
std::vector<char> SlicePixels(int k) {
  std::vector<char> vecPixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int nValue = 100 + 5 * x + 3 * y + 40 * k;
      // Low byte first, the little-endian order: 414 is 0x019E and is stored as 9E 01.
      vecPixels.push_back(static_cast<char>(nValue & 0xFF));
      vecPixels.push_back(static_cast<char>(nValue >> 8));
    }
  }
  return vecPixels;
}

// UIDs count from 1 while k counts from 0, so slice 0 ends in 10.1. The writer and the expected
// reference list both call this, which keeps them in step.
std::string CtInstanceUid(int k) { return kUidRoot + std::string("10.") + std::to_string(k + 1); }
const std::string kMrInstanceUid = kUidRoot + std::string("20");

// One CT Image file per slice, SeriesNumber 7.
bool WriteCtSeries(const fs::path& folder) {
  for (int k = 0; k < kSlices; ++k) {
    gdcm::DataSet ds;
    PutIdentity(&ds);
    PutText(&ds, 0x0008, 0x0008, gdcm::VR::CS, "ORIGINAL\\PRIMARY\\AXIAL");
    PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI, kCtImage);
    PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, CtInstanceUid(k));
    PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, "CT");
    PutText(&ds, 0x0018, 0x0060, gdcm::VR::DS, "120");
    PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, kUidRoot + std::string("11"));
    PutText(&ds, 0x0020, 0x0011, gdcm::VR::IS, "7");
    PutText(&ds, 0x0020, 0x0013, gdcm::VR::IS, std::to_string(k + 1));
    const std::array<double, 3> p = Position(k);
    PutText(&ds, 0x0020, 0x0032, gdcm::VR::DS, Decimals(p.data(), 3));
    PutText(&ds, 0x0020, 0x0037, gdcm::VR::DS, Decimals(kOrientation, 6));
    PutText(&ds, 0x0028, 0x0030, gdcm::VR::DS, "1\\1");
    // With intercept -1024 and slope 1 the stored 100 to 414 stand for -924 to -610.
    PutText(&ds, 0x0028, 0x1052, gdcm::VR::DS, "-1024");
    PutText(&ds, 0x0028, 0x1053, gdcm::VR::DS, "1");
    PutPixels(&ds, SlicePixels(k));
    if (!mpr::series::testing::WriteDataSet(ds, (folder / ("ct" + std::to_string(k) + ".dcm")).string())) {
      return false;
    }
  }
  return true;
}

// The frames stored out of stack order, so that the references must follow
// the file's frame numbers, not the stack's.
constexpr std::array<int, kSlices> kSliceOfFrame = {2, 0, 5, 1, 4, 3};

// One Enhanced MR Image file of the stack, SeriesNumber 12, its timing in
// the shared functional groups.
bool WriteEnhancedMr(const fs::path& file) {
  gdcm::DataSet ds;
  PutIdentity(&ds);
  PutText(&ds, 0x0008, 0x0008, gdcm::VR::CS, "ORIGINAL\\PRIMARY\\M\\NONE");
  PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI, kEnhancedMrImage);
  PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, kMrInstanceUid);
  PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, "MR");
  PutText(&ds, 0x0018, 0x0023, gdcm::VR::CS, "2D");
  // The classic MR outputs are later checked for "GR" and "SP" in their own scanning attributes,
  // which this enhanced file does not have in that form.
  PutText(&ds, 0x0018, 0x9008, gdcm::VR::CS, "GRADIENT");
  PutText(&ds, 0x0018, 0x9016, gdcm::VR::CS, "RF");
  PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, kUidRoot + std::string("21"));
  PutText(&ds, 0x0020, 0x0011, gdcm::VR::IS, "12");
  PutText(&ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(kSlices));
  // Spacing, orientation and timing hold for all frames and go in the shared groups once; only
  // position and frame content are written per frame.
  gdcm::DataSet shared;
  gdcm::DataSet measures;
  PutText(&measures, 0x0028, 0x0030, gdcm::VR::DS, "1\\1");
  PutMacro(&shared, 0x0028, 0x9110, measures);
  gdcm::DataSet orientation;
  PutText(&orientation, 0x0020, 0x0037, gdcm::VR::DS, Decimals(kOrientation, 6));
  PutMacro(&shared, 0x0020, 0x9116, orientation);
  gdcm::DataSet timing;
  // The repetition time sits inside a nested sequence here, yet the test looks for 8.5 at the top
  // level of the MR outputs, so the tool has to find it in the functional groups.
  PutText(&timing, 0x0018, 0x0080, gdcm::VR::DS, "8.5");
  PutText(&timing, 0x0018, 0x0091, gdcm::VR::IS, "1");
  PutMacro(&shared, 0x0018, 0x9112, timing);
  PutMacro(&ds, 0x5200, 0x9229, shared);
  std::vector<gdcm::DataSet> vecFrames;
  std::vector<char> vecPixels;
  // Here k is the slice, not the frame number. Position, stack position and pixels are all taken
  // from the same k, so the first frame is slice 2 at z = 24 with stack position 3.
  for (const int k : kSliceOfFrame) {
    gdcm::DataSet frame;
    gdcm::DataSet position;
    const std::array<double, 3> p = Position(k);
    PutText(&position, 0x0020, 0x0032, gdcm::VR::DS, Decimals(p.data(), 3));
    PutMacro(&frame, 0x0020, 0x9113, position);
    gdcm::DataSet content;
    PutUnsignedLong(&content, 0x0020, 0x9057, static_cast<std::uint32_t>(k + 1));
    PutMacro(&frame, 0x0020, 0x9111, content);
    vecFrames.push_back(frame);
    const std::vector<char> slice = SlicePixels(k);
    vecPixels.insert(vecPixels.end(), slice.begin(), slice.end());
  }
  // DICOM pairs the per-frame items with the frames in the pixel data by order alone, so both
  // lists must come from the same loop.
  PutSequence(&ds, 0x5200, 0x9230, vecFrames);
  PutPixels(&ds, vecPixels);
  return mpr::series::testing::WriteDataSet(ds, file.string());
}

enum ESource { SOURCE_CT, SOURCE_MR };

struct tagCase {
  // Serves as the test's name and as the output's file or folder name, so it must be unique and
  // hold only letters, digits and underscores, as GoogleTest asks of parameter names.
  const char* pszName;
  ESource nSource;
  // The first argument has a meaning for the test: "--mode" in front marks a secondary capture as
  // still lying on a plane.
  std::vector<std::string> args;  // besides the input and -o
  bool toFolder;                  // cross-sections: a folder of cuts
  const char* pszClass;           // the SOP class of every image
  const char* pszSlabMode;        // ImageType's fourth value; "" for none
  double dThickness;              // SliceThickness
  int nSeriesNumber;
  const char* pszDescription;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in messages;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const tagCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class DerivedDicomTest : public ::testing::TestWithParam<tagCase> {
 protected:
  // Runs once for all cases, which then share the two inputs and only read them. mkdtemp writes
  // the final name into its argument, so the template has to be a writable array.
  static void SetUpTestSuite() {
    char acTemplate[] = "/tmp/mpr-derived-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    s_root = acTemplate;
    fs::create_directories(s_root / "ct");
    ASSERT_TRUE(WriteCtSeries(s_root / "ct"));
    ASSERT_TRUE(WriteEnhancedMr(s_root / "mr.dcm"));
  }
  static void TearDownTestSuite() { fs::remove_all(s_root); }

  // The data set is returned by value because the reader that owns it ends with this call. A
  // failed read is recorded but does not stop the caller.
  static gdcm::DataSet Read(const fs::path& path) {
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    EXPECT_TRUE(reader.Read()) << path;
    return reader.GetFile().GetDataSet();
  }

  // The items' nested data sets of a sequence, none when ds has none.
  static std::vector<gdcm::DataSet> Items(const gdcm::DataSet& ds, std::uint16_t nGroup,
                                          std::uint16_t nElement) {
    std::vector<gdcm::DataSet> vecItems;
    const gdcm::Tag tag(nGroup, nElement);
    if (!ds.FindDataElement(tag)) {
      return vecItems;
    }
    gdcm::SmartPointer<gdcm::SequenceOfItems> items = ds.GetDataElement(tag).GetValueAsSQ();
    // GDCM counts items from 1, so the loop includes the last number. The test of items covers an
    // element whose value is not a sequence, where GetValueAsSQ gives a null pointer.
    for (gdcm::SequenceOfItems::SizeType i = 1; items && i <= items->GetNumberOfItems(); ++i) {
      vecItems.push_back(items->GetItem(i).GetNestedDataSet());
    }
    return vecItems;
  }

  static fs::path s_root;
};

fs::path DerivedDicomTest::s_root;

// Each image keeps the source's patient, study, frame of reference and
// equipment, numbers a new series, names the reformat, says its slab and
// thickness, references every source instance (of the multi-frame file with
// its frames), takes the IOD that fits, and passes dciodvfy.
TEST_P(DerivedDicomTest, FilesWithTheSource) {
  const tagCase& c = GetParam();
  const fs::path out = s_root / (std::string(c.pszName) + (c.toFolder ? "" : ".dcm"));
  std::vector<std::string> args = {(c.nSource == SOURCE_CT ? s_root / "ct" : s_root / "mr.dcm").string(),
                                   "-o", out.string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ToolRun run = RunTool(args, s_root.string());
  ASSERT_TRUE(run.exited && run.status == 0) << run.err;
  // A run can exit with 0 and still warn, so the error output is checked too: these complete
  // sources should give no cause for one.
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;

  std::vector<fs::path> files;
  if (c.toFolder) {
    for (const auto& entry : fs::directory_iterator(out)) {
      files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes the checks run in the same order
    // each time.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 2u);
  } else {
    files.push_back(out);
  }
  // Collects the series UID of each image; a single entry at the end proves that all cuts of one
  // run belong to one series.
  std::set<std::string> setSeries;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const gdcm::DataSet ds = Read(file);
    for (const tagCopied& copied : kCopied) {
      EXPECT_EQ(GetText(ds, copied.nGroup, copied.nElement), copied.pszValue)
          << std::hex << copied.nGroup << "," << copied.nElement;
    }
    // Secondary capture alone does not tell whether a plane exists. ct_linear starts with "--mode"
    // and must keep the frame of reference; ct_panoramic starts with "--curve" and must not have
    // one; ct_cuts has the CT class and keeps it.
    const bool bPlanar = std::string(c.pszClass) != kSecondaryCapture || c.args.front() == "--mode";
    EXPECT_EQ(GetText(ds, 0x0020, 0x0052), bPlanar ? kFrameOfReference : "");
    EXPECT_EQ(GetText(ds, 0x0008, 0x0060), c.nSource == SOURCE_CT ? "CT" : "MR");
    EXPECT_EQ(GetText(ds, 0x0008, 0x0016), c.pszClass);
    EXPECT_EQ(GetText(ds, 0x0020, 0x0011), std::to_string(c.nSeriesNumber));
    EXPECT_EQ(GetText(ds, 0x0008, 0x103E), c.pszDescription);
    const std::string series = GetText(ds, 0x0020, 0x000E);
    EXPECT_TRUE(gdcm::UIDGenerator::IsValid(series.c_str())) << series;
    setSeries.insert(series);
    EXPECT_EQ(GetText(ds, 0x0008, 0x0008),
              "DERIVED\\SECONDARY\\REFORMATTED" +
                  (std::string(c.pszSlabMode).empty() ? "" : "\\" + std::string(c.pszSlabMode)));
    const std::string strThickness = GetText(ds, 0x0018, 0x0050);
    // Compared as a number, since the decimal text may be written in several ways. A missing value
    // reads as 0 and fails, as the smallest expected thickness is 1.
    EXPECT_NEAR(std::atof(strThickness.c_str()), c.dThickness, 1e-9) << strThickness;
    EXPECT_FALSE(GetText(ds, 0x0008, 0x2111).empty());

    // Every source instance once, in stack order; the multi-frame file's
    // frames by their numbers in the file.
    std::vector<std::string> vecReferenced;
    std::vector<std::string> vecFrames;
    for (const gdcm::DataSet& item : Items(ds, 0x0008, 0x2112)) {
      EXPECT_EQ(GetText(item, 0x0008, 0x1150), c.nSource == SOURCE_CT ? kCtImage : kEnhancedMrImage);
      vecReferenced.push_back(GetText(item, 0x0008, 0x1155));
      vecFrames.push_back(GetText(item, 0x0008, 0x1160));
    }
    if (c.nSource == SOURCE_CT) {
      std::vector<std::string> expected;
      for (int k = 0; k < kSlices; ++k) {
        expected.push_back(CtInstanceUid(k));
      }
      EXPECT_EQ(vecReferenced, expected);
      // Single-frame sources must be referenced without frame numbers: six items, six empty texts.
      EXPECT_EQ(vecFrames, std::vector<std::string>(kSlices, ""));
    } else {
      // One item for the whole file, its frame numbers joined in one value. Slice 2 is stored
      // first, so the third number is 1.
      EXPECT_EQ(vecReferenced, std::vector<std::string>{kMrInstanceUid});
      // Stack order: slice k is frame 1 + the index of k in kSliceOfFrame.
      EXPECT_EQ(vecFrames, std::vector<std::string>{"2\\4\\1\\6\\5\\3"});
    }
    // The linear and panoramic MR cases are secondary captures and skip these checks.
    if (std::string(c.pszClass) == kMrImage) {
      EXPECT_EQ(GetText(ds, 0x0018, 0x0020), "GR");
      EXPECT_EQ(GetText(ds, 0x0018, 0x0021), "SP");
      EXPECT_EQ(GetText(ds, 0x0018, 0x0080), "8.5");
    }
    EXPECT_EQ(DicomValidatorErrors(file.string()), "");
  }
  EXPECT_EQ(setSeries.size(), 1u);
}

// Five kinds of output for each source, plus one CT case with a chosen series number: eleven in
// all.
std::vector<tagCase> Cases() {
  const std::vector<std::string> vecCurve = {"--curve", "2,3 7,11 13,4"};
  std::vector<tagCase> vecCases;
  for (const ESource nSource : {SOURCE_CT, SOURCE_MR}) {
    const bool bCt = nSource == SOURCE_CT;
    // The expected number is the source's SeriesNumber plus 1000: 7 gives 1007 and 12 gives 1012.
    const int nNumber = bCt ? 1007 : 1012;
    const char* pszPlanar = bCt ? kCtImage : kMrImage;
    vecCases.push_back({bCt ? "ct_section" : "mr_section",
                        nSource,
                        {"--mode", "reformat"},
                        false,
                        pszPlanar,
                        "",
                        1.0,
                        nNumber,
                        "Section"});
    vecCases.push_back({bCt ? "ct_linear" : "mr_linear",
                        nSource,
                        {"--mode", "linear", "--line", "1,1,13,10"},
                        false,
                        kSecondaryCapture,
                        "",
                        1.0,
                        nNumber,
                        "Section, linear mode"});
    vecCases.push_back({bCt ? "ct_slab" : "mr_slab",
                        nSource,
                        {"--slab", "4", "--slab-mode", "mean"},
                        false,
                        pszPlanar,
                        "MEAN",
                        4.0,
                        nNumber,
                        "Section 4 mm mean"});
    // No --slab-mode is passed, yet MIP is expected, so this case also pins the default for a
    // slab.
    std::vector<std::string> vecPanoramic = vecCurve;
    vecPanoramic.insert(vecPanoramic.end(), {"--slab", "6"});
    vecCases.push_back({bCt ? "ct_panoramic" : "mr_panoramic", nSource, vecPanoramic, false,
                        kSecondaryCapture, "MIP", 6.0, nNumber, "Panoramic 6 mm MIP"});
    // The output is a folder whose name has no .dcm ending, so the format is given outright. The
    // option "min" must appear as MINIP in ImageType but as MinIP in the description.
    std::vector<std::string> vecCuts = vecCurve;
    vecCuts.insert(vecCuts.end(),
                   {"--cross-sections", "3,5", "--slab", "2", "--slab-mode", "min", "--format", "dcm"});
    vecCases.push_back({bCt ? "ct_cuts" : "mr_cuts", nSource, vecCuts, true, pszPlanar, "MINIP", 2.0, nNumber,
                        "Cross-sections 2 mm MinIP"});
  }
  // An explicit number must replace the derived one: 44, not 1007.
  vecCases.push_back({"ct_numbered",
                      SOURCE_CT,
                      {"--mode", "reformat", "--output-series-number", "44"},
                      false,
                      kCtImage,
                      "",
                      1.0,
                      44,
                      "Section"});
  return vecCases;
}

INSTANTIATE_TEST_SUITE_P(OutputKinds, DerivedDicomTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<tagCase>& info) { return info.param.pszName; });

}  // namespace
