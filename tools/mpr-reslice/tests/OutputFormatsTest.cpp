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

struct tagNifti {
  void operator()(nifti_image* p) const { nifti_image_free(p); }
};

// Where pixel (x, y) of slice k lies in the patient.
void SourcePoint(double dX, double dY, int k, double* p) {
  for (int i = 0; i < 3; ++i) {
    // The normal of this orientation is +z.
    p[i] = kOrigin[i] + dX * kOrientation[i] + dY * kOrientation[3 + i] + (i == 2 ? k * kGap : 0.0);
  }
}

class OutputFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-formats-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_root = acTemplate;
    m_series = m_root / "series";
    m_out = m_root / "out";
    fs::create_directories(m_series);
    fs::create_directories(m_out);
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
      ASSERT_TRUE(WriteDicomSlice((m_series / ("s" + std::to_string(k) + ".dcm")).string(), slice));
    }
  }
  void TearDown() override { fs::remove_all(m_root); }

  tagToolRun Run(std::vector<std::string> vecArgs) const {
    vecArgs.insert(vecArgs.begin(), m_series.string());
    return RunTool(vecArgs, m_out.string());
  }

  fs::path m_root, m_series, m_out;
};

struct tagModeFormat {
  const char* pszMode;
  const char* pszFile;
  int nBits;  // of the pixels written: 8 for the windowed modes
};

void PrintTo(const tagModeFormat& c, std::ostream* pStream) { *pStream << c.pszMode << " " << c.pszFile; }

class ModeFormatTest : public OutputFormatsTest, public ::testing::WithParamInterface<tagModeFormat> {};

// Each mode asked for with --mode writes each format, DICOM and NIfTI with
// the mode's own pixels (the windowed bytes of the 8-bit modes) and the
// plane of the section.
TEST_P(ModeFormatTest, WritesTheModesOwnResult) {
  const tagModeFormat& c = GetParam();
  const tagToolRun run = Run({"--mode", c.pszMode, "--line", "0,17,47,17", "-o", c.pszFile});
  ASSERT_TRUE(run.bExited);
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  EXPECT_NE(run.strOut.find(std::string("mode ") + c.pszMode), std::string::npos) << run.strOut;
  const fs::path path = m_out / c.pszFile;
  const std::string strName = c.pszFile;
  if (strName.size() > 4 && strName.substr(strName.size() - 4) == ".png") {
    tagDecodedPng png;
    ASSERT_TRUE(ReadPng(path.string(), &png));
    EXPECT_EQ(png.nWidth, kWidth);
    EXPECT_GT(png.nHeight, kSlices);
  } else if (strName.size() > 4 && strName.substr(strName.size() - 4) == ".dcm") {
    mpr::series::Slice slice;
    std::string strError;
    ASSERT_EQ(mpr::series::ReadDicomFile(path.string(), &slice, &strError), mpr::series::FileKind::kSlice)
        << strError;
    EXPECT_EQ(slice.header.bits_allocated, c.nBits);
    EXPECT_EQ(slice.header.columns, kWidth);
    EXPECT_TRUE(slice.header.has_position && slice.header.has_orientation && slice.header.has_pixel_spacing);
    EXPECT_EQ(DicomValidatorErrors(path.string()), "");
  } else {
    std::unique_ptr<nifti_image, tagNifti> image(nifti_image_read(path.c_str(), 1));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->datatype, c.nBits == 8 ? DT_UINT8 : DT_UINT16);
    EXPECT_EQ(image->nx, kWidth);
    EXPECT_EQ(image->sform_code, NIFTI_XFORM_SCANNER_ANAT);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModeFormatTest,
    ::testing::Values(tagModeFormat{"linear", "out.png", 8}, tagModeFormat{"linear", "out.dcm", 8},
                      tagModeFormat{"linear", "out.nii", 8}, tagModeFormat{"bezier", "out.png", 8},
                      tagModeFormat{"bezier", "out.dcm", 8}, tagModeFormat{"bezier", "out.nii.gz", 8},
                      tagModeFormat{"trilinear", "out.png", 16}, tagModeFormat{"trilinear", "out.dcm", 16},
                      tagModeFormat{"trilinear", "out.nii", 16}, tagModeFormat{"reformat", "out.png", 16},
                      tagModeFormat{"reformat", "out.dcm", 16}, tagModeFormat{"reformat", "out.nii", 16}),
    [](const ::testing::TestParamInfo<tagModeFormat>& info) {
      std::string strName = std::string(info.param.pszMode) + "_" + info.param.pszFile;
      std::replace(strName.begin(), strName.end(), '.', '_');
      return strName;
    });

struct tagMarkerCase {
  const char* pszMode;
  const char* pszRows;
};

void PrintTo(const tagMarkerCase& c, std::ostream* pStream) { *pStream << c.pszMode << " " << c.pszRows; }

class MarkerTest : public OutputFormatsTest, public ::testing::WithParamInterface<tagMarkerCase> {};

// The brightest pixel of the DICOM output is the marker, and where the
// file's geometry puts that pixel is where the marker lies in the source,
// within half a pixel, whichever way the rows run.
TEST_P(MarkerTest, DicomPlacesTheMarkerWhereItIs) {
  const tagMarkerCase& c = GetParam();
  const tagToolRun run = Run({"--mode", c.pszMode, "--rows", c.pszRows, "--line", "0,17,47,17", "--window",
                              "2000,4000", "-o", "marker.dcm"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  mpr::series::Slice slice;
  std::string strError;
  ASSERT_EQ(mpr::series::ReadDicomFile((m_out / "marker.dcm").string(), &slice, &strError),
            mpr::series::FileKind::kSlice)
      << strError;
  const mpr::series::SliceHeader& h = slice.header;
  ASSERT_TRUE(h.has_position && h.has_orientation && h.has_pixel_spacing);
  const auto itMax = std::max_element(slice.pixels.begin(), slice.pixels.end());
  const auto nAt = static_cast<int>(itMax - slice.pixels.begin());
  const int nColumn = nAt % h.columns;
  const int nRow = nAt / h.columns;
  double adFound[3];
  for (int i = 0; i < 3; ++i) {
    // PixelSpacing is between rows, then between columns.
    adFound[i] = h.position[i] + nColumn * h.pixel_spacing[1] * h.orientation[i] +
                 nRow * h.pixel_spacing[0] * h.orientation[3 + i];
  }
  double adMarker[3];
  SourcePoint(kMarkerX, kMarkerY, kMarkerSlice, adMarker);
  const double dMiss =
      std::hypot(adFound[0] - adMarker[0], adFound[1] - adMarker[1], adFound[2] - adMarker[2]);
  EXPECT_LT(dMiss, 0.5 * std::min(h.pixel_spacing[0], h.pixel_spacing[1]))
      << "marker at row " << nRow << ", column " << nColumn << " of " << h.columns << "x" << h.rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkerTest,
                         ::testing::Values(tagMarkerCase{"linear", "first"}, tagMarkerCase{"linear", "last"},
                                           tagMarkerCase{"trilinear", "first"},
                                           tagMarkerCase{"trilinear", "head-up"}),
                         [](const ::testing::TestParamInfo<tagMarkerCase>& info) {
                           std::string strName = std::string(info.param.pszMode) + "_" + info.param.pszRows;
                           std::replace(strName.begin(), strName.end(), '-', '_');
                           return strName;
                         });

}  // namespace
