// Whole runs of the sections in patient mm (--plane, --view, --centreline)
// on a series written with GDCM whose stored values are a ramp over the
// voxel indices, 100 + 3x + 2y + 25k: exact on the voxels, and linear over
// the patient's coordinates however the stack is tilted, so that linear
// sampling reproduces it anywhere. Every placed result is checked against
// the ramp at the patient point its file says each pixel shows.
#include <gtest/gtest.h>
#include <nifti2_io.h>
#include <unistd.h>

#include <gdcmReader.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <mpr/reformat/Centreline.h>
#include <mpr/series/DicomFile.h>

#include "DicomSeriesWriter.h"
#include "PngDecoding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;
namespace rf = mpr::reformat;

// 40 x 30 slices of 0.8 mm pixels, 12 of them 2 mm apart, first pixel at
// (-10, -5, 30); tilted, the slices turn 20 degrees about the x axis.
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr int kSlices = 12;
constexpr double kPixel = 0.8;
constexpr double kGap = 2.0;
constexpr double kOrigin[3] = {-10.0, -5.0, 30.0};
// SOP class UIDs of CT Image Storage and Secondary Capture Image Storage, compared below with
// element (0008,0016) of the outputs.
constexpr char kCtImage[] = "1.2.840.10008.5.1.4.1.1.2";
constexpr char kSecondaryCapture[] = "1.2.840.10008.5.1.4.1.1.7";

// Takes fractional indices too, so it also gives the value that linear sampling should find
// between voxels. On whole indices it is a whole number from 100 to 550 (voxel 39, 29, 11), which
// 16 bits hold exactly.
double RampAt(double x, double y, double k) { return 100.0 + 3.0 * x + 2.0 * y + 25.0 * k; }

// Formats coordinates as the comma-separated lists the options and the JSON file take.
std::string Join(const double* p, int nCount) {
  std::string strText;
  for (int i = 0; i < nCount; ++i) {
    char acNumber[40];
    // Seventeen significant digits bring a double back unchanged when the tool parses it. With
    // fewer, a centre or axis would move slightly and samples meant to fall on a voxel would miss
    // it.
    std::snprintf(acNumber, sizeof(acNumber), "%.17g", p[i]);
    strText += (i > 0 ? "," : "") + std::string(acNumber);
  }
  return strText;
}

// Reads one element of a DICOM file as text. An unreadable file gives "?" while an absent or empty
// element gives "", so a test that expects no value cannot pass on a file that failed to open.
std::string Text(const fs::path& path, std::uint16_t nGroup, std::uint16_t nElement) {
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  if (!reader.Read()) return "?";
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  const gdcm::Tag tag(nGroup, nElement);
  if (!ds.FindDataElement(tag) || ds.GetDataElement(tag).GetByteValue() == nullptr) return "";
  const gdcm::ByteValue* p = ds.GetDataElement(tag).GetByteValue();
  // DICOM pads values to an even length, UIDs with a NUL and other text with a space. The 25
  // characters of kCtImage are stored as 26, so the padding has to go before comparing.
  std::string strValue(p->GetPointer(), p->GetLength());
  while (!strValue.empty() && (strValue.back() == ' ' || strValue.back() == '\0')) strValue.pop_back();
  return strValue;
}

// Gives each test its own temporary folder with a series to read and an empty output folder. A
// test calls WriteRamp first, because that sets the stack's axes; until then they are zero, and
// PointOf gives the origin for any voxel. Run then starts the tool on the series, and
// ExpectPlacedRamp maps the pixels of a DICOM result back to voxels to compare them with the ramp.
class PlaneRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the chosen name over the X's in place.
    char acTemplate[] = "/tmp/mpr-planes-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    series_ = root_ / "series";
    out_ = root_ / "out";
    fs::create_directories(series_);
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes the stack straight or tilted and keeps its axes for PointOf and VoxelOf.
  void WriteRamp(bool bTilted) {
    const double dTurn = bTilted ? 20.0 * M_PI / 180.0 : 0.0;
    const double row[3] = {1.0, 0.0, 0.0};
    const double column[3] = {0.0, std::cos(dTurn), std::sin(dTurn)};
    // The cross product of row and column, so the three axes stay unit length and perpendicular at
    // any angle. VoxelOf relies on this.
    const double normal[3] = {0.0, -std::sin(dTurn), std::cos(dTurn)};
    std::copy(row, row + 3, m_adRow);
    std::copy(column, column + 3, m_adColumn);
    std::copy(normal, normal + 3, m_adNormal);
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = kWidth;
      slice.nHeight = kHeight;
      slice.dRowSpacing = slice.dColumnSpacing = kPixel;
      for (int i = 0; i < 3; ++i) {
        // Each slice moves along the normal, not along z. Tilted, slice 5 lies 10 mm up the
        // normal, so its first pixel is at about (-10, -8.42, 39.40).
        slice.adPosition[i] = kOrigin[i] + kGap * k * normal[i];
        slice.adOrientation[i] = row[i];
        slice.adOrientation[3 + i] = column[i];
      }
      slice.nInstance = k + 1;
      // The same UID in all slices makes them one series.
      slice.strSeriesUid = "1.2.826.0.1.3680043.9.7777.43";
      // Pixels are appended with x running fastest, the row by row order of DICOM pixel data.
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
          slice.vecPixels.push_back(static_cast<std::uint16_t>(RampAt(x, y, k)));
      }
      // The names run against the stack: slice 0 is s12.dcm and slice 11 is s1.dcm. A reader that
      // stacked the files by name instead of by position would get the ramp wrong along k.
      ASSERT_TRUE(WriteDicomSlice((series_ / ("s" + std::to_string(kSlices - k) + ".dcm")).string(), slice));
    }
  }

  // The patient point of voxel (x, y, k), and back.
  void PointOf(double x, double y, double k, double* p) const {
    // In the straight stack voxel (19.5, 14.5, 5.5) gives -10 + 15.6, -5 + 11.6 and 30 + 11, which
    // is the point 5.6,6.6,41 that the view cases pass to --at.
    for (int i = 0; i < 3; ++i) {
      p[i] = kOrigin[i] + x * kPixel * m_adRow[i] + y * kPixel * m_adColumn[i] + k * kGap * m_adNormal[i];
    }
  }
  // Inverts PointOf with three dot products, which is enough because the axes are unit vectors at
  // right angles. The result is fractional and may lie outside the stack; callers check the range.
  void VoxelOf(const double* p, double* v) const {
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = p[i] - kOrigin[i];
    v[0] = (d[0] * m_adRow[0] + d[1] * m_adRow[1] + d[2] * m_adRow[2]) / kPixel;
    v[1] = (d[0] * m_adColumn[0] + d[1] * m_adColumn[1] + d[2] * m_adColumn[2]) / kPixel;
    v[2] = (d[0] * m_adNormal[0] + d[1] * m_adNormal[1] + d[2] * m_adNormal[2]) / kGap;
  }

  // Puts the series folder ahead of the options. The argument list is a copy, so a caller can use
  // its own again.
  ToolRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), series_.string());
    return RunTool(args, out_.string());
  }

  // A placed DICOM output read back: passes dciodvfy, and each of its
  // pixels inside the stack holds the ramp where its plane puts it (linear
  // sampling, rounded to the stored integer). Returns the slice.
  mpr::series::Slice ExpectPlacedRamp(const fs::path& path) {
    // The checks here are EXPECT because the function returns a value, and gtest's ASSERT can only
    // be used where the function returns void.
    mpr::series::Slice slice;
    std::string errorText;
    EXPECT_EQ(mpr::series::ReadDicomFile(path.string(), &slice, &errorText), mpr::series::FileKind::kSlice)
        << errorText;
    const mpr::series::SliceHeader& h = slice.header;
    EXPECT_TRUE(h.hasPosition && h.hasOrientation && h.hasPixelSpacing) << path;
    EXPECT_EQ(DicomValidatorErrors(path.string()), "");
    int nInside = 0;
    for (int r = 0; r < h.rows; ++r) {
      for (int c = 0; c < h.columns; ++c) {
        double p[3], v[3];
        for (int i = 0; i < 3; ++i) {
          // DICOM gives the distance between rows first and between columns second. A step to the
          // next column therefore uses pixelSpacing[1] along the first direction, and a step to
          // the next row pixelSpacing[0] along the second.
          p[i] = h.position[i] + c * h.pixelSpacing[1] * h.orientation[i] +
                 r * h.pixelSpacing[0] * h.orientation[3 + i];
        }
        VoxelOf(p, v);
        // Leaves out pixels outside the stack, and those on its border, where rounding alone could
        // decide which side they fall on. A plane lying exactly in slice 0 or slice 11 would thus
        // have no pixel checked.
        if (v[0] < 1e-6 || v[0] > kWidth - 1 - 1e-6 || v[1] < 1e-6 || v[1] > kHeight - 1 - 1e-6 ||
            v[2] < 1e-6 || v[2] > kSlices - 1 - 1e-6) {
          continue;
        }
        ++nInside;
        // Slope and intercept turn the stored integer back into the scale of the ramp.
        const double value =
            slice.pixels[static_cast<std::size_t>(r) * h.columns + c] * h.slope + h.intercept;
        // Half a unit is the most that rounding to an integer can take away: a ramp value of 231.4
        // stored as 231 is off by 0.4. The rest allows for floating point.
        EXPECT_NEAR(value, RampAt(v[0], v[1], v[2]), 0.5 + 1e-6) << path << " pixel " << c << "," << r;
      }
    }
    // Without this a plane that misses the stack would pass with nothing compared.
    EXPECT_GT(nInside, 0) << path;
    return slice;
  }

  fs::path root_, series_, out_;
  // The stack's unit axes, zero until WriteRamp has run.
  double m_adRow[3] = {}, m_adColumn[3] = {}, m_adNormal[3] = {};
};

struct tagSliceCase {
  const char* pszName;
  const char* pszSampling;
  bool bTransposed;  // u down the slice's columns, v along its rows
  const char* pszOutput;
};

void PrintTo(const tagSliceCase& c, std::ostream* pStream) { *pStream << c.pszName; }

// Adds the parameter interface to the plain fixture, so PlaneRunTest itself stays usable with
// TEST_F.
class PlaneThroughSliceTest : public PlaneRunTest, public ::testing::WithParamInterface<tagSliceCase> {};

// A plane through a slice of the tilted stack, with the slice's own axes
// and pixel spacing, is that slice's stored values exactly, whatever the
// sampling (each sample falls on a voxel); with the axes swapped, their
// transpose. DICOM carries the plane itself, as CT.
TEST_P(PlaneThroughSliceTest, IsTheSlicesPixels) {
  const tagSliceCase& c = GetParam();
  WriteRamp(true);
  constexpr int kSlice = 5;
  double centre[3];
  // With an even number of pixels the centre falls between voxels, here at (19.5, 14.5). Half the
  // extent back from it, 19.5 and 14.5 steps, is voxel (0, 0), so the samples land on voxels and
  // not between them.
  PointOf((kWidth - 1) / 2.0, (kHeight - 1) / 2.0, kSlice, centre);
  double axes[6];
  // The first three numbers of --axes run along an output row, the last three down a column.
  // Transposed, the two triples change places, and the size below must change from 40 x 30 to 30 x
  // 40 with them.
  std::copy(m_adRow, m_adRow + 3, axes + (c.bTransposed ? 3 : 0));
  std::copy(m_adColumn, m_adColumn + 3, axes + (c.bTransposed ? 0 : 3));
  const int nColumns = c.bTransposed ? kHeight : kWidth;
  const int nRows = c.bTransposed ? kWidth : kHeight;
  std::vector<std::string> args = {"--plane",    Join(centre, 3),
                                   "--axes",     Join(axes, 6),
                                   "--size",     std::to_string(nColumns) + "," + std::to_string(nRows),
                                   "--spacing",  "0.8",
                                   "--sampling", c.pszSampling,
                                   "-o",         c.pszOutput};
  const bool bPng = fs::path(c.pszOutput).extension() == ".png";
  // Slice 5 holds values from 225 to 400, more than 8 bits can carry, so the exact comparison
  // needs 16-bit samples.
  if (bPng) args.push_back("--raw16");
  const ToolRun run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::uint16_t> expected;
  for (int r = 0; r < nRows; ++r) {
    for (int col = 0; col < nColumns; ++col) {
      // Transposed, the output row counts x and the output column counts y. The pixel at column 2,
      // row 3 is RampAt(3, 2, 5) = 238 there, and RampAt(2, 3, 5) = 237 otherwise.
      expected.push_back(
          static_cast<std::uint16_t>(c.bTransposed ? RampAt(r, col, kSlice) : RampAt(col, r, kSlice)));
    }
  }
  if (bPng) {
    tagDecodedPng png;
    ASSERT_TRUE(ReadPng((out_ / c.pszOutput).string(), &png));
    ASSERT_EQ(png.nWidth, nColumns);
    ASSERT_EQ(png.nHeight, nRows);
    EXPECT_EQ(png.vecSamples, expected);
    return;
  }
  const mpr::series::Slice slice = ExpectPlacedRamp(out_ / c.pszOutput);
  // Compares the stored integers without slope and intercept, which is stricter than the tolerance
  // in ExpectPlacedRamp.
  EXPECT_EQ(slice.pixels, expected);
  // DICOM writes these numbers as decimal strings of at most 16 characters, so the sine and cosine
  // of the tilt come back rounded and need a tolerance.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(slice.header.orientation[i], axes[i], 1e-6) << i;
  double adFirst[3];
  // The position in the file is that of the first pixel, which is voxel (0, 0) of the slice with
  // either order of the axes.
  PointOf(0.0, 0.0, kSlice, adFirst);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(slice.header.position[i], adFirst[i], 1e-3) << i;
  EXPECT_EQ(Text(out_ / c.pszOutput, 0x0008, 0x0016), kCtImage);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneThroughSliceTest,
                         ::testing::Values(tagSliceCase{"NearestPng", "nearest", false, "p.png"},
                                           tagSliceCase{"LinearPng", "linear", false, "p.png"},
                                           tagSliceCase{"CubicPng", "cubic", false, "p.png"},
                                           tagSliceCase{"LinearTransposedPng", "linear", true, "p.png"},
                                           tagSliceCase{"CubicTransposedDicom", "cubic", true, "p.dcm"},
                                           tagSliceCase{"LinearDicom", "linear", false, "p.dcm"}),
                         [](const ::testing::TestParamInfo<tagSliceCase>& info) {
                           return std::string(info.param.pszName);
                         });

// One view with the size and the row and column directions expected in its DICOM header.
struct tagViewCase {
  const char* pszView;
  bool bTilted;
  std::vector<std::string> vecExtra;  // --at, --size
  int nColumns;
  int nRows;
  double adOrientation[6];
};

void PrintTo(const tagViewCase& c, std::ostream* pStream) {
  *pStream << c.pszView << (c.bTilted ? " tilted" : "");
}

class LinkedViewTest : public PlaneRunTest, public ::testing::WithParamInterface<tagViewCase> {};

// A linked view follows the patient's axes whatever the stack's tilt: its
// DICOM orientation is the view's axes, its size reaches the stack both
// ways from the point (the straight stack's centre here: 31.2 x 23.2 x 22
// mm in 0.8 mm pixels) or is --size, and its pixels hold the ramp where
// they lie.
TEST_P(LinkedViewTest, PlacedOnThePatientsAxes) {
  const tagViewCase& c = GetParam();
  WriteRamp(c.bTilted);
  std::vector<std::string> args = {"--view", c.pszView, "-o", "view.dcm"};
  args.insert(args.end(), c.vecExtra.begin(), c.vecExtra.end());
  const ToolRun run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const mpr::series::Slice slice = ExpectPlacedRamp(out_ / "view.dcm");
  EXPECT_EQ(slice.header.columns, c.nColumns);
  EXPECT_EQ(slice.header.rows, c.nRows);
  // Tighter than for the tilted plane, because these directions consist of 0, 1 and -1, which a
  // decimal string holds exactly.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(slice.header.orientation[i], c.adOrientation[i], 1e-9) << i;
  EXPECT_EQ(Text(out_ / "view.dcm", 0x0008, 0x0016), kCtImage);
}

// Seen from the centre, 31.2 mm is 39 steps of 0.8 mm and so 40 pixels, 23.2 mm is 29 steps and 30
// pixels, and 22 mm has room for 27 whole steps and 28 pixels. The straight sagittal case gives no
// --at and expects the size seen from the centre. The tilted cases set --size, so their counts do
// not depend on the tilted stack's extent. Coronal and sagittal rows run along -z, which puts the
// head at the top.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedViewTest,
    ::testing::Values(
        tagViewCase{"axial", false, {"--at", "5.6,6.6,41"}, 40, 30, {1, 0, 0, 0, 1, 0}},
        tagViewCase{"coronal", false, {"--at", "5.6,6.6,41"}, 40, 28, {1, 0, 0, 0, 0, -1}},
        tagViewCase{"sagittal", false, {}, 30, 28, {0, 1, 0, 0, 0, -1}},
        tagViewCase{"axial", true, {"--at", "4,8,42", "--size", "24,16"}, 24, 16, {1, 0, 0, 0, 1, 0}},
        tagViewCase{"sagittal", true, {"--at", "4,8,42", "--size", "17,9"}, 17, 9, {0, 1, 0, 0, 0, -1}}),
    [](const ::testing::TestParamInfo<tagViewCase>& info) {
      return std::string(info.param.pszView) + (info.param.bTilted ? "Tilted" : "");
    });

// Deleter for unique_ptr, which does not call it on null, so a failed read needs no special case.
struct Nifti {
  void operator()(nifti_image* p) const { nifti_image_free(p); }
};

// A double-oblique plane as NIfTI: its affine (sform and qform, RAS) puts
// voxel (c, r, 0) where the DICOM of the same plane puts pixel (c, r).
TEST_F(PlaneRunTest, NiftiAffineIsThePlanes) {
  WriteRamp(true);
  // Both axes lean out of the patient's axes, yet pass as unit vectors at right angles: 0.1296 +
  // 0.2304 + 0.64 = 1 for the second, and -0.288 + 0.288 = 0 for their product.
  const std::vector<std::string> vecPlane = {"--plane", "6,4,40", "--axes",    "0.8,0.6,0,-0.36,0.48,-0.8",
                                             "--size",  "25,20",  "--spacing", "0.7"};
  std::vector<std::string> vecDicom = vecPlane, vecNifti = vecPlane;
  vecDicom.insert(vecDicom.end(), {"-o", "p.dcm"});
  vecNifti.insert(vecNifti.end(), {"-o", "p.nii"});
  ASSERT_EQ(Run(vecDicom).status, 0);
  const ToolRun run = Run(vecNifti);
  ASSERT_EQ(run.status, 0) << run.err;
  const mpr::series::Slice slice = ExpectPlacedRamp(out_ / "p.dcm");
  const mpr::series::SliceHeader& h = slice.header;
  // The 1 asks for the voxel data as well as the header; the comparison at the end reads it.
  std::unique_ptr<nifti_image, Nifti> image(nifti_image_read((out_ / "p.nii").c_str(), 1));
  ASSERT_NE(image, nullptr);
  // A code of 0 means the transform is not set, and its matrix would then say nothing about the
  // plane.
  ASSERT_GT(image->sform_code, 0);
  ASSERT_GT(image->qform_code, 0);
  EXPECT_EQ(image->nx, 25);
  EXPECT_EQ(image->ny, 20);
  // An affine that agrees at the four corner pixels agrees over the whole plane. The third column
  // of the matrix is left out because the slice index is 0.
  for (const nifti_dmat44* matrix : {&image->sto_xyz, &image->qto_xyz}) {
    const auto& m = matrix->m;
    for (const int c : {0, 24}) {
      for (const int r : {0, 19}) {
        // RAS to LPS: x and y change sign.
        const double adNifti[3] = {-(m[0][0] * c + m[0][1] * r + m[0][3]),
                                   -(m[1][0] * c + m[1][1] * r + m[1][3]),
                                   m[2][0] * c + m[2][1] * r + m[2][3]};
        for (int i = 0; i < 3; ++i) {
          const double dDicom = h.position[i] + c * h.pixelSpacing[1] * h.orientation[i] +
                                r * h.pixelSpacing[0] * h.orientation[3 + i];
          EXPECT_NEAR(adNifti[i], dDicom, 1e-3) << c << "," << r << " axis " << i;
        }
      }
    }
  }
  const auto* pData = static_cast<const std::uint16_t*>(image->data);
  // Equal order as well as equal values: the NIfTI data runs along x first and starts at the same
  // corner as the DICOM pixels.
  EXPECT_EQ(std::vector<std::uint16_t>(pData, pData + 25 * 20), slice.pixels);
}

// The parameter is the name given to --sampling in both runs.
class StraightCentrelineTest : public PlaneRunTest, public ::testing::WithParamInterface<const char*> {};

// The straightened reformat of a straight centreline is the plane along
// it: rows down the tangent, columns along the frames' lateral axis, both
// 0.8 mm apart, centred where the samples are.
TEST_P(StraightCentrelineTest, EqualsThePlaneAlongIt) {
  WriteRamp(true);
  rf::Vec3 aEnds[2];
  // PointOf writes three doubles starting at x, so y and z have to follow it directly in Vec3.
  PointOf(5.0, 4.0, 1.5, &aEnds[0].x);
  PointOf(33.0, 25.0, 9.5, &aEnds[1].x);
  rf::Centreline centreline;
  centreline.points = aEnds;
  centreline.count = 2;
  centreline.shape = rf::PathShape::Straight;
  std::vector<rf::CentrelineFrame> vecFrames;
  // The step equals the --spacing of the runs below, so there is one frame for each row expected
  // in the image.
  ASSERT_TRUE(rf::SampleCentreline(centreline, 0.8, &vecFrames).ok());
  const rf::CentrelineFrame& first = vecFrames.front();
  const rf::CentrelineFrame& last = vecFrames.back();
  // Taken between the first and last frames, not between the end points. The line is about 32.25
  // mm long, which is no multiple of 0.8 mm, so the samples need not be centred on its middle.
  const double centre[3] = {(first.position.x + last.position.x) / 2,
                            (first.position.y + last.position.y) / 2,
                            (first.position.z + last.position.z) / 2};
  const double axes[6] = {first.lateral.x, first.lateral.y, first.lateral.z,
                          first.tangent.x, first.tangent.y, first.tangent.z};
  // A width of 8 mm is 10 steps of 0.8 mm and so 11 columns, from -4 to +4 mm about the
  // centreline.
  const int nColumns = static_cast<int>(std::floor(8.0 / 0.8)) + 1;
  const std::string lineText = Join(&aEnds[0].x, 3) + ";" + Join(&aEnds[1].x, 3);

  const ToolRun cpr = Run({"--centreline", lineText, "--cpr", "straightened", "--width", "8", "--spacing",
                           "0.8", "--sampling", GetParam(), "--raw16", "-o", "cpr.png"});
  ASSERT_EQ(cpr.status, 0) << cpr.err;
  const ToolRun plane = Run({"--plane", Join(centre, 3), "--axes", Join(axes, 6), "--size",
                             std::to_string(nColumns) + "," + std::to_string(vecFrames.size()), "--spacing",
                             "0.8", "--sampling", GetParam(), "--raw16", "-o", "plane.png"});
  ASSERT_EQ(plane.status, 0) << plane.err;
  tagDecodedPng a, b;
  ASSERT_TRUE(ReadPng((out_ / "cpr.png").string(), &a));
  ASSERT_TRUE(ReadPng((out_ / "plane.png").string(), &b));
  EXPECT_EQ(a.nWidth, nColumns);
  EXPECT_EQ(a.nHeight, static_cast<int>(vecFrames.size()));
  EXPECT_EQ(a.nWidth, b.nWidth);
  EXPECT_EQ(a.nHeight, b.nHeight);
  EXPECT_EQ(a.vecSamples, b.vecSamples);
}

INSTANTIATE_TEST_SUITE_P(Sampling, StraightCentrelineTest, ::testing::Values("linear", "cubic"));

// A centreline's cuts as DICOM: one file each, placed perpendicular to the
// centreline, holding the ramp where they lie; a CPR is Secondary Capture,
// with no plane. Both pass dciodvfy. The centreline comes from a JSON file.
TEST_F(PlaneRunTest, CentrelineOutputsAsDicom) {
  WriteRamp(true);
  double adA[3], adB[3], adC[3];
  PointOf(4.0, 5.0, 2.0, adA);
  PointOf(20.0, 14.0, 6.0, adB);
  PointOf(35.0, 22.0, 8.5, adC);
  const fs::path json = root_ / "line.json";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the tool starts. It lies outside the output folder.
  std::ofstream(json) << "[[" << Join(adA, 3) << "], [" << Join(adB, 3) << "], [" << Join(adC, 3) << "]]";
  const ToolRun cuts =
      Run({"--centreline", json.string(), "--cross-sections", "6,6", "--format", "dcm", "-o", "cuts"});
  ASSERT_EQ(cuts.status, 0) << cuts.err;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(out_ / "cuts")) files.push_back(entry.path());
  // A directory is listed in no particular order; sorting makes failures appear in the same order
  // each time.
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 3u);
  double adAB[3], adBC[3];
  for (int i = 0; i < 3; ++i) {
    adAB[i] = adB[i] - adA[i];
    adBC[i] = adC[i] - adB[i];
  }
  for (const fs::path& path : files) {
    const mpr::series::Slice slice = ExpectPlacedRamp(path);
    const double* o = slice.header.orientation;
    // The cut's normal, as row direction times column direction. It has unit length when the two
    // are perpendicular unit vectors.
    const double normal[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                              o[0] * o[4] - o[1] * o[3]};
    // Along one of the two straight pieces.
    double dBest = 0.0;
    for (const double* pPiece : {adAB, adBC}) {
      const double length = std::hypot(pPiece[0], pPiece[1], pPiece[2]);
      // The absolute cosine between the normal and a piece, since the normal may point either way
      // along the line. The larger of the two counts, because a cut belongs to one piece and is
      // tilted against the other.
      dBest = std::max(
          dBest, std::fabs(normal[0] * pPiece[0] + normal[1] * pPiece[1] + normal[2] * pPiece[2]) / length);
    }
    // A cosine within 1e-6 of 1 keeps the cut within about 0.08 degrees of perpendicular. This run
    // has no --smooth, so the path keeps its two straight pieces.
    EXPECT_NEAR(dBest, 1.0, 1e-6) << path;
  }

  const ToolRun cpr = Run({"--centreline", json.string(), "--smooth", "--cpr", "stretched", "-o", "cpr.dcm"});
  ASSERT_EQ(cpr.status, 0) << cpr.err;
  EXPECT_EQ(DicomValidatorErrors((out_ / "cpr.dcm").string()), "");
  EXPECT_EQ(Text(out_ / "cpr.dcm", 0x0008, 0x0016), kSecondaryCapture);
  // Image Position (Patient) must be absent or empty, since a curved surface has no single plane
  // to place.
  EXPECT_EQ(Text(out_ / "cpr.dcm", 0x0020, 0x0032), "");
  EXPECT_NE(Text(out_ / "cpr.dcm", 0x0020, 0x4000).find("Stretched curved reformat"), std::string::npos);
}

// A set of options the tool must refuse, with a piece of the message expected on standard error.
struct tagRefusal {
  const char* pszName;
  std::vector<std::string> args;
  const char* pszExpected;
};

void PrintTo(const tagRefusal& c, std::ostream* pStream) { *pStream << c.pszName; }

class PlaneRefusalTest : public PlaneRunTest, public ::testing::WithParamInterface<tagRefusal> {};

// Each refusal ends with status 2, one line naming the option, and nothing
// written.
TEST_P(PlaneRefusalTest, StatusTwoOneLineNothingWritten) {
  // The series itself is readable, so the refusal has to come from the options.
  WriteRamp(false);
  // The second point has two numbers instead of three. The file goes beside the output folder,
  // which must stay empty for the last check.
  std::ofstream(root_ / "bad.json") << "[[1, 2, 3], [4, 5]]";
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    // The table of cases cannot know the temporary folder's name, so BAD.json stands in it for the
    // path filled in here. The name none.json is passed on as it is and names no file.
    if (arg == "BAD.json") arg = (root_ / "bad.json").string();
  }
  const ToolRun run = Run(args);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().pszExpected), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // SetUp left the folder empty, so this catches leftover temporaries as well as finished outputs.
  EXPECT_TRUE(fs::is_empty(out_));
}

// A centre inside the straight stack with unit, perpendicular axes. A case adds the option it
// wants refused.
const std::vector<std::string> kPlane = {"--plane", "5,6,41", "--axes", "1,0,0,0,1,0"};

// The first list is taken by value, so kPlane is the same for the next case.
std::vector<std::string> Plus(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// AxesNotUnit has a second axis of length 2, while in AxesNotPerpendicular both have length 1 but
// their product is 0.6. In PlaneTooLarge a spacing of 0.0001 mm would turn the stack's 31.2 mm
// into some 312,000 columns, so the message asks for --size or a larger --spacing. PngTooWide asks
// for 65535 x 65535, over four thousand million pixels. A new case needs a name of its own, made
// of letters and digits, because gtest builds the test name from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneRefusalTest,
    ::testing::Values(
        tagRefusal{"PlaneWithLine", Plus(kPlane, {"--line", "1,1,5,5"}), "--plane and --line"},
        tagRefusal{"PlaneWithView", Plus(kPlane, {"--view", "axial"}), "--plane and --view"},
        tagRefusal{"ViewWithCentreline",
                   {"--view", "axial", "--centreline", "0,0,30;5,5,40"},
                   "--view and --centreline"},
        tagRefusal{"PlaneWithoutAxes", {"--plane", "5,6,41"}, "--plane needs --axes"},
        tagRefusal{
            "AxesNotUnit", {"--plane", "5,6,41", "--axes", "1,0,0,0,2,0"}, "--axes needs unit vectors"},
        tagRefusal{
            "AxesNotPerpendicular", {"--plane", "5,6,41", "--axes", "1,0,0,0.6,0.8,0"}, "--axes needs unit"},
        tagRefusal{"AxesFive", {"--plane", "5,6,41", "--axes", "1,0,0,0,1"}, "--axes takes six numbers"},
        tagRefusal{"AxesNotANumber", {"--plane", "5,6,41", "--axes", "1,0,0,0,nan,0"}, "--axes takes six"},
        tagRefusal{"CentreTwo", {"--plane", "5,6", "--axes", "1,0,0,0,1,0"}, "--plane takes a centre"},
        tagRefusal{"SizeZero", Plus(kPlane, {"--size", "0,10"}), "--size takes two whole numbers"},
        tagRefusal{"SizeFraction", Plus(kPlane, {"--size", "10.5,10"}), "--size takes two whole numbers"},
        tagRefusal{"SpacingZero", Plus(kPlane, {"--spacing", "0"}), "--spacing takes a positive"},
        tagRefusal{"AxesAlone", {"--axes", "1,0,0,0,1,0"}, "--axes applies to --plane only"},
        tagRefusal{"AtWithoutView", Plus(kPlane, {"--at", "1,2,3"}), "--at applies to --view only"},
        tagRefusal{"ViewUnknown", {"--view", "oblique"}, "--view takes axial, coronal or sagittal"},
        tagRefusal{"UnitsWithPlane", Plus(kPlane, {"--units", "mm"}),
                   "--units applies to --line and --curve"},
        tagRefusal{"SmoothPlane", Plus(kPlane, {"--smooth"}), "--smooth applies to --curve and --centreline"},
        tagRefusal{"PitchWithView", {"--view", "axial", "--pitch", "1"}, "--pitch applies to"},
        tagRefusal{"OverviewWithPlane", Plus(kPlane, {"--overview", "o.png"}), "--overview applies to"},
        tagRefusal{"CutsOfPlane", Plus(kPlane, {"--cross-sections", "2,4"}), "--cross-sections applies to"},
        tagRefusal{
            "CubicOnLine", {"--line", "1,1,5,5", "--sampling", "cubic"}, "--sampling cubic applies to"},
        tagRefusal{"ModeTrilinear", Plus(kPlane, {"--mode", "trilinear"}), "--plane needs --mode reformat"},
        tagRefusal{"CprAlone", {"--cpr", "stretched"}, "--cpr applies to --centreline only"},
        tagRefusal{"WidthAlone", Plus(kPlane, {"--width", "5"}), "--width applies to --centreline only"},
        tagRefusal{"CprAndCuts",
                   {"--centreline", "0,0,30;5,5,40", "--cpr", "straightened", "--cross-sections", "2,4"},
                   "--cpr and --cross-sections"},
        tagRefusal{"OnePoint", {"--centreline", "1,2,3"}, "--centreline takes two or more points"},
        tagRefusal{"PointOfTwo", {"--centreline", "1,2,3;4,5"}, "--centreline takes two or more points"},
        tagRefusal{"SamePointTwice", {"--centreline", "1,2,33;1,2,33", "-o", "c.png"}, "distinct"},
        tagRefusal{"JsonMissing", {"--centreline", "none.json"}, "--centreline: cannot open"},
        tagRefusal{"JsonMalformed", {"--centreline", "BAD.json"}, "is not a JSON array of two or more"},
        tagRefusal{
            "CprAsNifti", {"--centreline", "0,0,30;5,5,40", "-o", "c.nii"}, "write it as .dcm or .png"},
        tagRefusal{"PlaneTooLarge", Plus(kPlane, {"--spacing", "0.0001"}),
                   "give --size or a larger --spacing"},
        tagRefusal{"PngTooWide", Plus(kPlane, {"--size", "65535,65535", "-o", "p.png"}), "pixels"}),
    [](const ::testing::TestParamInfo<tagRefusal>& info) { return std::string(info.param.pszName); });

}  // namespace
