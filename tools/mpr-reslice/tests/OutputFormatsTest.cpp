// Every mode written in every format, and the legacy modes' DICOM placed
// where their pixels are: a marker of the source found in the output at the
// patient position its ImagePositionPatient, ImageOrientationPatient and
// PixelSpacing give.
#include <gtest/gtest.h>
#include <nifti2_io.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <mpr/series/DicomFile.h>

#include "DicomSeriesWriter.h"
#include "PngDecoding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 48;
constexpr int kHeight = 40;
constexpr int kSlices = 7;
constexpr double kGap = 3.0;  // mm between slices; the pixels are 1 mm
constexpr int kMarkerSlice = 3;
constexpr int kMarkerX = 20;
constexpr int kMarkerY = 17;
// The slices turned 30 degrees about the patient's z axis and moved off the
// origin, so that no axis of the output is one of the patient's.
const double kOrientation[6] = {std::cos(M_PI / 6),  std::sin(M_PI / 6), 0.0,
                                -std::sin(M_PI / 6), std::cos(M_PI / 6), 0.0};
const double kOrigin[3] = {-31.5, 12.25, 40.0};

struct Nifti {
  void operator()(nifti_image* p) const { nifti_image_free(p); }
};

// Where pixel (x, y) of slice k lies in the patient.
void SourcePoint(double x, double y, int k, double* p) {
  for (int i = 0; i < 3; ++i) {
    // The normal of this orientation is +z.
    p[i] = kOrigin[i] + x * kOrientation[i] + y * kOrientation[3 + i] + (i == 2 ? k * kGap : 0.0);
  }
}

class OutputFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-formats-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    series_ = root_ / "series";
    out_ = root_ / "out";
    fs::create_directories(series_);
    fs::create_directories(out_);
    // A dark ramp with one bright marker pixel on one slice.
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = kWidth;
      slice.nHeight = kHeight;
      slice.vecPixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          slice.vecPixels[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint16_t>(x + y + k);
        }
      }
      if (k == kMarkerSlice) {
        slice.vecPixels[static_cast<std::size_t>(kMarkerY) * kWidth + kMarkerX] = 4000;
      }
      SourcePoint(0.0, 0.0, k, slice.adPosition);
      std::copy(kOrientation, kOrientation + 6, slice.adOrientation);
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((series_ / ("s" + std::to_string(k) + ".dcm")).string(), slice));
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  ToolRun Run(std::vector<std::string> args) const {
    args.insert(args.begin(), series_.string());
    return RunTool(args, out_.string());
  }

  fs::path root_, series_, out_;
};

struct ModeFormat {
  const char* pszMode;
  const char* pszFile;
  int bits;  // of the pixels written: 8 for the windowed modes
};

void PrintTo(const ModeFormat& c, std::ostream* pStream) { *pStream << c.pszMode << " " << c.pszFile; }

class ModeFormatTest : public OutputFormatsTest, public ::testing::WithParamInterface<ModeFormat> {};

// Each mode asked for with --mode writes each format, DICOM and NIfTI with
// the mode's own pixels (the windowed bytes of the 8-bit modes) and the
// plane of the section.
TEST_P(ModeFormatTest, WritesTheModesOwnResult) {
  const ModeFormat& c = GetParam();
  const ToolRun run = Run({"--mode", c.pszMode, "--line", "0,17,47,17", "-o", c.pszFile});
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(std::string("mode ") + c.pszMode), std::string::npos) << run.out;
  const fs::path path = out_ / c.pszFile;
  const std::string nameText = c.pszFile;
  if (nameText.size() > 4 && nameText.substr(nameText.size() - 4) == ".png") {
    tagDecodedPng png;
    ASSERT_TRUE(ReadPng(path.string(), &png));
    EXPECT_EQ(png.nWidth, kWidth);
    EXPECT_GT(png.nHeight, kSlices);
  } else if (nameText.size() > 4 && nameText.substr(nameText.size() - 4) == ".dcm") {
    mpr::series::Slice slice;
    std::string errorText;
    ASSERT_EQ(mpr::series::ReadDicomFile(path.string(), &slice, &errorText), mpr::series::FileKind::kSlice)
        << errorText;
    EXPECT_EQ(slice.header.bitsAllocated, c.bits);
    EXPECT_EQ(slice.header.columns, kWidth);
    EXPECT_TRUE(slice.header.hasPosition && slice.header.hasOrientation && slice.header.hasPixelSpacing);
    EXPECT_EQ(DicomValidatorErrors(path.string()), "");
  } else {
    std::unique_ptr<nifti_image, Nifti> image(nifti_image_read(path.c_str(), 1));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->datatype, c.bits == 8 ? DT_UINT8 : DT_UINT16);
    EXPECT_EQ(image->nx, kWidth);
    EXPECT_EQ(image->sform_code, NIFTI_XFORM_SCANNER_ANAT);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModeFormatTest,
    ::testing::Values(ModeFormat{"linear", "out.png", 8}, ModeFormat{"linear", "out.dcm", 8},
                      ModeFormat{"linear", "out.nii", 8}, ModeFormat{"bezier", "out.png", 8},
                      ModeFormat{"bezier", "out.dcm", 8}, ModeFormat{"bezier", "out.nii.gz", 8},
                      ModeFormat{"trilinear", "out.png", 16}, ModeFormat{"trilinear", "out.dcm", 16},
                      ModeFormat{"trilinear", "out.nii", 16}, ModeFormat{"reformat", "out.png", 16},
                      ModeFormat{"reformat", "out.dcm", 16}, ModeFormat{"reformat", "out.nii", 16}),
    [](const ::testing::TestParamInfo<ModeFormat>& info) {
      std::string nameText = std::string(info.param.pszMode) + "_" + info.param.pszFile;
      std::replace(nameText.begin(), nameText.end(), '.', '_');
      return nameText;
    });

struct MarkerCase {
  const char* pszMode;
  const char* pszRows;
};

void PrintTo(const MarkerCase& c, std::ostream* pStream) { *pStream << c.pszMode << " " << c.pszRows; }

class MarkerTest : public OutputFormatsTest, public ::testing::WithParamInterface<MarkerCase> {};

// The brightest pixel of the DICOM output is the marker, and where the
// file's geometry puts that pixel is where the marker lies in the source,
// within half a pixel, whichever way the rows run.
TEST_P(MarkerTest, DicomPlacesTheMarkerWhereItIs) {
  const MarkerCase& c = GetParam();
  const ToolRun run = Run({"--mode", c.pszMode, "--rows", c.pszRows, "--line", "0,17,47,17", "--window",
                           "2000,4000", "-o", "marker.dcm"});
  ASSERT_EQ(run.status, 0) << run.err;
  mpr::series::Slice slice;
  std::string errorText;
  ASSERT_EQ(mpr::series::ReadDicomFile((out_ / "marker.dcm").string(), &slice, &errorText),
            mpr::series::FileKind::kSlice)
      << errorText;
  const mpr::series::SliceHeader& h = slice.header;
  ASSERT_TRUE(h.hasPosition && h.hasOrientation && h.hasPixelSpacing);
  const auto itMax = std::max_element(slice.pixels.begin(), slice.pixels.end());
  const auto at = static_cast<int>(itMax - slice.pixels.begin());
  const int column = at % h.columns;
  const int row = at / h.columns;
  double found[3];
  for (int i = 0; i < 3; ++i) {
    // PixelSpacing is between rows, then between columns.
    found[i] = h.position[i] + column * h.pixelSpacing[1] * h.orientation[i] +
               row * h.pixelSpacing[0] * h.orientation[3 + i];
  }
  double marker[3];
  SourcePoint(kMarkerX, kMarkerY, kMarkerSlice, marker);
  const double miss = std::hypot(found[0] - marker[0], found[1] - marker[1], found[2] - marker[2]);
  EXPECT_LT(miss, 0.5 * std::min(h.pixelSpacing[0], h.pixelSpacing[1]))
      << "marker at row " << row << ", column " << column << " of " << h.columns << "x" << h.rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkerTest,
                         ::testing::Values(MarkerCase{"linear", "first"}, MarkerCase{"linear", "last"},
                                           MarkerCase{"trilinear", "first"},
                                           MarkerCase{"trilinear", "head-up"}),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) {
                           std::string nameText = std::string(info.param.pszMode) + "_" + info.param.pszRows;
                           std::replace(nameText.begin(), nameText.end(), '-', '_');
                           return nameText;
                         });

}  // namespace
