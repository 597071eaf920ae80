// Whole runs of --mode reformat on a series written with GDCM whose stored
// values are a linear ramp over the patient's coordinates: linear sampling
// reproduces a ramp, so every pixel of a result must hold the ramp's value
// at the patient point its file says it shows. That checks the geometry each
// format carries (DICOM through GDCM, NIfTI through libnifti) against the
// values, not against a copy of the tool's own arithmetic.
#include <gtest/gtest.h>
#include <nifti2_io.h>
#include <unistd.h>

#include <gdcmReader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/DicomFile.h>

#include "DicomSeriesWriter.h"
#include "Overview.h"
#include "PngDecoding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;
namespace rf = mpr::reformat;

// 40 x 30 slices of 0.8 mm pixels, 12 of them 2 mm apart, first pixel at
// (-10, -5, 30 + 2k) in the patient (LPS), axial: the normal runs to the head.
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr int kSlices = 12;
constexpr double kPixel = 0.8;
constexpr double kGap = 2.0;
constexpr double kOrigin[3] = {-10.0, -5.0, 30.0};

// The stored value at a patient point: a ramp (offset keeps it signed and
// within 16 bits over the stack and around it).
double Ramp(const double* p, bool bSigned) {
  return 3.0 * (p[0] - kOrigin[0]) / kPixel + 2.0 * (p[1] - kOrigin[1]) / kPixel +
         25.0 * (p[2] - kOrigin[2]) / kGap + (bSigned ? -400.0 : 100.0);
}

struct Nifti {
  void operator()(nifti_image* p) const { nifti_image_free(p); }
};

class ReformatRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-reformat-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    series_ = root_ / "series";
    out_ = root_ / "out";
    fs::create_directories(series_);
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteRamp(bool bSigned) {
    signed_ = bSigned;
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = kWidth;
      slice.nHeight = kHeight;
      slice.bSigned = bSigned;
      slice.dRowSpacing = slice.dColumnSpacing = kPixel;
      slice.adPosition[0] = kOrigin[0];
      slice.adPosition[1] = kOrigin[1];
      slice.adPosition[2] = kOrigin[2] + kGap * k;
      slice.nInstance = k + 1;
      slice.strSeriesUid = "1.2.826.0.1.3680043.9.7777.42";
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const double p[3] = {kOrigin[0] + x * kPixel, kOrigin[1] + y * kPixel, slice.adPosition[2]};
          slice.vecPixels.push_back(static_cast<std::uint16_t>(static_cast<int>(Ramp(p, bSigned))));
        }
      }
      // In reverse order, so that the stack is sorted by position, not name.
      ASSERT_TRUE(WriteDicomSlice((series_ / ("s" + std::to_string(kSlices - k) + ".dcm")).string(), slice));
    }
  }

  ToolRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), series_.string());
    return RunTool(args, out_.string());
  }

  // Checks every pixel of an image whose pixel (c, r) lies at origin + c *
  // columnStep * row + r * rowStep * column (patient mm) against the ramp,
  // rows and columns as the file says. Pixels off the stack (fill) are
  // skipped; linear sampling of a ramp is exact up to the rounding to an
  // integer, and slack allows for geometry stored in floats.
  void ExpectRamp(const std::vector<double>& vecValues, int nColumns, int nRows, const double* origin,
                  const double* pRow, const double* column, double columnStep, double rowStep,
                  double slack = 1e-6) {
    ASSERT_EQ(vecValues.size(), static_cast<std::size_t>(nColumns) * nRows);
    int checked = 0;
    for (int r = 0; r < nRows; ++r) {
      for (int c = 0; c < nColumns; ++c) {
        double p[3];
        for (int i = 0; i < 3; ++i) p[i] = origin[i] + c * columnStep * pRow[i] + r * rowStep * column[i];
        const double x = (p[0] - kOrigin[0]) / kPixel;
        const double y = (p[1] - kOrigin[1]) / kPixel;
        const double k = (p[2] - kOrigin[2]) / kGap;
        if (x < 1e-6 || x > kWidth - 1 - 1e-6 || y < 1e-6 || y > kHeight - 1 - 1e-6 || k < 1e-6 ||
            k > kSlices - 1 - 1e-6) {
          continue;
        }
        ++checked;
        ASSERT_NEAR(vecValues[static_cast<std::size_t>(r) * nColumns + c], Ramp(p, signed_), 0.5 + slack)
            << "pixel " << c << "," << r;
      }
    }
    EXPECT_GT(checked, nColumns * nRows / 4);
  }

  // A DICOM output read back through GDCM: its plane and values, checked
  // against the ramp; the source's study kept, the image typed as derived,
  // a series of its own.
  void ExpectDicomRamp(const fs::path& path, std::string* seriesUid = nullptr, int* instance = nullptr) {
    mpr::series::Slice slice;
    std::string errorText;
    ASSERT_EQ(mpr::series::ReadDicomFile(path.string(), &slice, &errorText), mpr::series::FileKind::kSlice)
        << errorText;
    const mpr::series::SliceHeader& h = slice.header;
    ASSERT_TRUE(h.hasPosition && h.hasOrientation && h.hasPixelSpacing) << path;
    std::vector<double> vecValues;
    for (std::uint16_t n : slice.pixels) {
      vecValues.push_back((h.pixelRepresentation == 1 ? static_cast<std::int16_t>(n) : n) * h.slope +
                          h.intercept);
    }
    // PixelSpacing is between rows, then between columns.
    ExpectRamp(vecValues, h.columns, h.rows, h.position, h.orientation, h.orientation + 3, h.pixelSpacing[1],
               h.pixelSpacing[0]);
    EXPECT_EQ(DicomValidatorErrors(path.string()), "");
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    ASSERT_TRUE(reader.Read());
    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    EXPECT_EQ(Text(ds, 0x0008, 0x0008).rfind("DERIVED\\SECONDARY\\REFORMATTED", 0), 0u);
    EXPECT_EQ(Text(ds, 0x0020, 0x000E).empty(), false);
    EXPECT_NE(Text(ds, 0x0020, 0x000E), "1.2.826.0.1.3680043.9.7777.42");
    // Filed with the source's study, that of the middle slice (k = 6; the
    // test writer gives every file a study of its own, so this tells them
    // apart).
    gdcm::Reader source;
    source.SetFileName((series_ / ("s" + std::to_string(kSlices - kSlices / 2) + ".dcm")).c_str());
    ASSERT_TRUE(source.Read());
    EXPECT_FALSE(Text(ds, 0x0020, 0x000D).empty());
    EXPECT_EQ(Text(ds, 0x0020, 0x000D), Text(source.GetFile().GetDataSet(), 0x0020, 0x000D));
    if (seriesUid != nullptr) *seriesUid = Text(ds, 0x0020, 0x000E);
    if (instance != nullptr) *instance = std::atoi(Text(ds, 0x0020, 0x0013).c_str());
  }

  static std::string Text(const gdcm::DataSet& ds, std::uint16_t nGroup, std::uint16_t nElement) {
    const gdcm::Tag tag(nGroup, nElement);
    if (!ds.FindDataElement(tag) || ds.GetDataElement(tag).GetByteValue() == nullptr) return "";
    const gdcm::ByteValue* p = ds.GetDataElement(tag).GetByteValue();
    std::string strValue(p->GetPointer(), p->GetLength());
    while (!strValue.empty() && (strValue.back() == ' ' || strValue.back() == '\0')) strValue.pop_back();
    return strValue;
  }

  fs::path root_, series_, out_;
  bool signed_ = false;
};

// A straight section as DICOM carries its plane: every pixel holds the
// ramp's value where ImagePositionPatient, ImageOrientationPatient and
// PixelSpacing put it, head up (rows from the superior end) and off-axis.
TEST_F(ReformatRunTest, DicomSectionCarriesItsPlane) {
  WriteRamp(true);
  const ToolRun run = Run({"--line", "2.5,3,37,26.25", "--pitch", "0.6", "-o", "section.dcm"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectDicomRamp(out_ / "section.dcm");
  mpr::series::Slice slice;
  std::string errorText;
  ASSERT_EQ(mpr::series::ReadDicomFile((out_ / "section.dcm").string(), &slice, &errorText),
            mpr::series::FileKind::kSlice);
  // Head up: the column direction points to the feet.
  EXPECT_NEAR(slice.header.orientation[5], -1.0, 1e-9);
  EXPECT_NEAR(slice.header.pixelSpacing[0], 0.6, 1e-9);
}

// The NIfTI output's affine (sform and qform, RAS) places every voxel where
// the ramp has its value (to the float precision NIfTI-1 stores it in).
TEST_F(ReformatRunTest, NiftiAffinePlacesTheSection) {
  WriteRamp(false);
  for (const char* pszName : {"section.nii", "section.nii.gz"}) {
    const ToolRun run = Run({"--line", "0,29,39,0", "-o", pszName});
    ASSERT_EQ(run.status, 0) << run.err;
    std::unique_ptr<nifti_image, Nifti> image(nifti_image_read((out_ / pszName).c_str(), 1));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->datatype, DT_UINT16);
    ASSERT_GT(image->sform_code, 0);
    for (const nifti_dmat44* matrix : {&image->sto_xyz, &image->qto_xyz}) {
      const auto& m = matrix->m;
      // RAS to LPS: x and y change sign.
      const double origin[3] = {-m[0][3], -m[1][3], m[2][3]};
      const double stepI = std::hypot(m[0][0], m[1][0], m[2][0]);
      const double stepJ = std::hypot(m[0][1], m[1][1], m[2][1]);
      const double row[3] = {-m[0][0] / stepI, -m[1][0] / stepI, m[2][0] / stepI};
      const double column[3] = {-m[0][1] / stepJ, -m[1][1] / stepJ, m[2][1] / stepJ};
      std::vector<double> vecValues;
      const auto* pData = static_cast<const std::uint16_t*>(image->data);
      const double dSlope = image->scl_slope != 0.0 ? image->scl_slope : 1.0;
      for (std::int64_t i = 0; i < image->nx * image->ny; ++i)
        vecValues.push_back(pData[i] * dSlope + image->scl_inter);
      ExpectRamp(vecValues, static_cast<int>(image->nx), static_cast<int>(image->ny), origin, row, column,
                 stepI, stepJ, 1e-3);
    }
  }
}

// Cross-sections along a curve as DICOM: one new series in the folder, one
// file per cut numbered in order, each placed where its values lie.
TEST_F(ReformatRunTest, CrossSectionsAreOneSeries) {
  WriteRamp(true);
  const ToolRun run =
      Run({"--curve", "4,25 12,8 28,6 36,24", "--smooth", "--cross-sections", "4,6", "-o", "cuts"});
  ASSERT_EQ(run.status, 0) << run.err;
  // No format named: a folder of PNGs. Then DICOM into a folder of its own.
  EXPECT_TRUE(fs::exists(out_ / "cuts" / "cut0001.png"));
  const ToolRun dicom =
      Run({"--curve", "4,25 12,8 28,6 36,24", "--smooth", "--cross-sections", "4,6", "-o", "cuts.dcm"});
  ASSERT_EQ(dicom.status, 0) << dicom.err;
  std::set<std::string> setSeries;
  std::vector<int> instances;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out_ / "cuts.dcm")) {
    std::string series;
    int nInstance = 0;
    ExpectDicomRamp(entry.path(), &series, &nInstance);
    setSeries.insert(series);
    instances.push_back(nInstance);
    ++files;
  }
  EXPECT_EQ(static_cast<std::ptrdiff_t>(files),
            std::distance(fs::directory_iterator(out_ / "cuts"), fs::directory_iterator()));
  EXPECT_GT(files, 3u);
  EXPECT_EQ(setSeries.size(), 1u);
  std::sort(instances.begin(), instances.end());
  for (std::size_t i = 0; i < instances.size(); ++i) EXPECT_EQ(instances[i], static_cast<int>(i) + 1);
}

// The stack as the reformat API sees it, for comparing a run with a call.
struct LibraryStack {
  std::vector<std::vector<std::uint16_t>> slices;
  std::vector<const void*> pointers;
  std::vector<double> positions;
  rf::StackView view;
};

LibraryStack RampStack(bool bSigned) {
  LibraryStack stack;
  for (int k = 0; k < kSlices; ++k) {
    std::vector<std::uint16_t> slice;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double p[3] = {kOrigin[0] + x * kPixel, kOrigin[1] + y * kPixel, kOrigin[2] + kGap * k};
        slice.push_back(static_cast<std::uint16_t>(static_cast<int>(Ramp(p, bSigned))));
      }
    }
    stack.slices.push_back(slice);
    stack.positions.push_back(kOrigin[2] + kGap * k);
  }
  for (const auto& slice : stack.slices) stack.pointers.push_back(slice.data());
  stack.view =
      rf::StackView::Slices(bSigned ? rf::PixelType::Int16 : rf::PixelType::UInt16, stack.pointers.data(),
                            kWidth, kHeight, kSlices, kPixel, kPixel, stack.positions.data());
  return stack;
}

// A curved slab run writes, in --raw16, exactly the reformat API's slab
// of the same stack, signed values shifted by 32768 as the PNG text says;
// head up is the API's last-slice-first order.
TEST_F(ReformatRunTest, CurveSlabIsTheLibrarySlab) {
  WriteRamp(true);
  const ToolRun run = Run({"--curve", "3,3 20,27 37,4", "--slab", "3", "--slab-mode", "min", "--sampling",
                           "nearest", "--raw16", "-o", "slab.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  tagDecodedPng png;
  ASSERT_TRUE(ReadPng((out_ / "slab.png").string(), &png));
  EXPECT_NE(png.strComment.find("shifted by 32768"), std::string::npos) << png.strComment;

  const LibraryStack stack = RampStack(true);
  const rf::Point2 aPoints[] = {{3, 3}, {20, 27}, {37, 4}};
  rf::SectionOptions options;
  options.sampling = rf::Sampling::Nearest;
  options.slabThickness = 3.0;
  options.slabMode = rf::SlabMode::Min;
  options.rowOrder = rf::RowOrder::LastSliceFirst;
  // Samples off the stack take its lowest value.
  options.fill = Ramp(kOrigin, true);
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.view, rf::Path{aPoints, 3, rf::PathShape::Straight}, options, &result).ok());
  ASSERT_EQ(png.nWidth, result.image.width);
  ASSERT_EQ(png.nHeight, result.image.height);
  std::vector<std::uint16_t> expected(result.image.bytes.size() / 2);
  std::memcpy(expected.data(), result.image.bytes.data(), result.image.bytes.size());
  for (std::uint16_t& n : expected) n = static_cast<std::uint16_t>(static_cast<std::int16_t>(n) + 32768);
  EXPECT_EQ(png.vecSamples, expected);
}

// A path in mm is the path in pixels times the pixel spacing, sub-pixel
// ends included; a point off the slice is refused, in the unit given.
TEST_F(ReformatRunTest, MillimetresAreTheSameSection) {
  WriteRamp(false);
  const ToolRun px = Run({"--line", "1.5,2,30,20.5", "-o", "px.png"});
  const ToolRun mm = Run({"--line", "1.2,1.6,24,16.4", "--units", "mm", "-o", "mm.png"});
  ASSERT_EQ(px.status, 0) << px.err;
  ASSERT_EQ(mm.status, 0) << mm.err;
  tagDecodedPng a, b;
  ASSERT_TRUE(ReadPng((out_ / "px.png").string(), &a));
  ASSERT_TRUE(ReadPng((out_ / "mm.png").string(), &b));
  EXPECT_GT(a.nWidth, 1);
  ASSERT_EQ(a.nWidth, b.nWidth);
  ASSERT_EQ(a.vecSamples.size(), b.vecSamples.size());
  // Dividing mm by 0.8 may miss the pixel figure by a rounding, which can
  // move a grey by one.
  for (std::size_t i = 0; i < a.vecSamples.size(); ++i) {
    ASSERT_LE(std::abs(a.vecSamples[i] - b.vecSamples[i]), 1) << i;
  }

  fs::remove(out_ / "px.png");
  fs::remove(out_ / "mm.png");
  const ToolRun off = Run({"--line", "0,0,31.3,10", "--units", "mm", "-o", "off.png"});
  EXPECT_EQ(off.status, 2);
  EXPECT_NE(off.err.find("lies outside the 40x30 slice (0 to 31.2,23.2 mm)"), std::string::npos) << off.err;
  EXPECT_TRUE(fs::is_empty(out_));
}

// The overview of a curve draws the curve as sampled: its corner points
// are red, its start is the green disc; it comes with a DICOM output too.
TEST_F(ReformatRunTest, OverviewDrawsTheCurve) {
  WriteRamp(false);
  const ToolRun run = Run({"--curve", "5,5 20,25 35,5", "-o", "panoramic.dcm", "--overview", "where.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(out_ / "panoramic.dcm"));
  tagDecodedPng png;
  ASSERT_TRUE(ReadPng((out_ / "where.png").string(), &png));
  ASSERT_EQ(png.nChannels, 3);
  ASSERT_EQ(png.nWidth, kWidth);
  ASSERT_EQ(png.nHeight, kHeight);
  const auto Pixel = [&png](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3;
    return std::vector<std::uint16_t>(png.vecSamples.begin() + static_cast<std::ptrdiff_t>(i),
                                      png.vecSamples.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  };
  const std::vector<std::uint16_t> red(mprtool::kLineRgb, mprtool::kLineRgb + 3);
  const std::vector<std::uint16_t> green(mprtool::kStartRgb, mprtool::kStartRgb + 3);
  EXPECT_EQ(Pixel(5, 5), green);
  EXPECT_EQ(Pixel(20, 25), red);
  EXPECT_EQ(Pixel(35, 5), red);
  // Off the curve the slice stays grey.
  const std::vector<std::uint16_t> grey = Pixel(20, 5);
  EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2]);
}

struct RefusedOutput {
  const char* pszName;
  std::vector<std::string> args;
  const char* pszExpected;
};

void PrintTo(const RefusedOutput& c, std::ostream* pStream) { *pStream << c.pszName; }

class RefusedOutputTest : public ReformatRunTest, public ::testing::WithParamInterface<RefusedOutput> {};

// A full disk, a name of no known format and a result the tool or the
// reformat API refuses each end with status 2, one line on standard error,
// and nothing written (no temporary left either).
TEST_P(RefusedOutputTest, StatusTwoNothingWritten) {
  WriteRamp(false);
  const ToolRun run = Run(GetParam().args);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().pszExpected), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOutputTest,
    ::testing::Values(
        RefusedOutput{"FullPng", {"--curve", "1,1 20,20 39,1", "-o", "/dev/full"}, "no space left"},
        RefusedOutput{
            "FullDicom", {"--line", "1,1,20,20", "-o", "/dev/full", "--format", "dcm"}, "o space left"},
        RefusedOutput{
            "FullNifti", {"--line", "1,1,20,20", "-o", "/dev/full", "--format", "nii"}, "o space left"},
        RefusedOutput{
            "FullNiftiGzip", {"--slab", "2", "-o", "/dev/full", "--format", "nii.gz"}, "o space left"},
        RefusedOutput{
            "FullOverview", {"--slab", "2", "-o", "s.dcm", "--overview", "/dev/full"}, "o space left"},
        RefusedOutput{"Jpeg", {"-o", "section.jpg"}, "unknown output format"},
        RefusedOutput{"NoEnding", {"--slab", "2", "-o", "section"}, "unknown output format"},
        RefusedOutput{"CutsJpeg", {"--cross-sections", "4,6", "-o", "cuts.jpg"}, "unknown output format"},
        RefusedOutput{"OverviewDicom", {"--overview", "ov.dcm"}, "name it .png"},
        RefusedOutput{"FormatAgainstName", {"-o", "a.png", "--format", "nii"}, "--format says nii"},
        RefusedOutput{"SlabThickerThanSlice", {"--slab", "51", "-o", "s.png"}, "thicker than the slice"},
        RefusedOutput{"OnePointTwice", {"--curve", "3,3 3,3", "-o", "s.png"}, "two distinct points"},
        RefusedOutput{"DicomTooWide",
                      {"--line", "0,0,39,29", "--pitch", "0.0003", "-o", "s.dcm"},
                      "more than a DICOM image holds (65535)"}),
    [](const ::testing::TestParamInfo<RefusedOutput>& info) { return std::string(info.param.pszName); });

}  // namespace
