// Whole runs of mpr-reslice on one oblique stack stored as single-frame
// DICOM files, as an enhanced multi-frame file and as a NIfTI file: each
// gives the same section, so that the frames' functional groups and the
// NIfTI affine place the slices as the single-frame headers do. Then the
// refusal of uneven stacks, --version and --quiet.
#include <gtest/gtest.h>

#include <gdcmDataSet.h>
#include <gdcmVersion.h>
#include <nifti2_io.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DicomSeriesWriter.h"
#include "GdcmBuilding.h"
#include "MPRAPI.h"
#include "PngDecoding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using mpr::series::testing::PutMacro;
using mpr::series::testing::PutSequence;
using mpr::series::testing::PutText;
using mpr::series::testing::PutUnsignedLong;
using mpr::series::testing::PutUnsignedShort;

constexpr int kWidth = 12;
constexpr int kHeight = 10;
constexpr int kSlices = 6;
constexpr double kSliceStep = 2.0;
constexpr double kRowMm = 0.9;     // between rows
constexpr double kColumnMm = 1.1;  // between columns
const std::string kSeriesUid = "1.2.826.0.1.3680043.9.7777.31";

// An oblique stack: rows along (cos, sin, 0), columns down -z, so that the
// normal (-sin, cos, 0) has no head-foot part and neither axis is the
// patient's.
const double kCos = std::cos(0.4);
const double kSin = std::sin(0.4);
const double kOrientation[6] = {kCos, kSin, 0.0, 0.0, 0.0, -1.0};
const std::array<double, 3> kNormal = {-kSin, kCos, 0.0};

std::array<double, 3> SlicePosition(int k) {
  return {10.0 + k * kSliceStep * kNormal[0], -20.0 + k * kSliceStep * kNormal[1], 30.0};
}

// Stored values of pixel (x, y) of slice k in volume t; they fit a byte.
std::uint16_t Value(int x, int y, int k, int t) {
  return static_cast<std::uint16_t>(7 * x + 3 * y + 20 * k + 60 * t);
}

// The frames of the multi-frame file are stored out of stack order.
constexpr std::array<int, kSlices> kSliceOfFrame = {3, 0, 5, 1, 4, 2};

std::string Decimals(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char number[40];
    std::snprintf(number, sizeof(number), "%.10g", values[i]);
    text += (i > 0 ? "\\" : "") + std::string(number);
  }
  return text;
}

// An enhanced CT file of the stack, `volumes` temporal positions of it.
gdcm::DataSet EnhancedCt(int volumes) {
  gdcm::DataSet ds;
  PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.2.1");
  PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, "1.2.826.0.1.3680043.9.7777.32");
  PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, "CT");
  PutText(&ds, 0x0020, 0x000D, gdcm::VR::UI, "1.2.826.0.1.3680043.9.7777.33");
  PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, kSeriesUid);
  PutText(&ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(kSlices * volumes));
  PutUnsignedShort(&ds, 0x0028, 0x0002, 1);
  PutText(&ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  PutUnsignedShort(&ds, 0x0028, 0x0010, kHeight);
  PutUnsignedShort(&ds, 0x0028, 0x0011, kWidth);
  PutUnsignedShort(&ds, 0x0028, 0x0100, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0101, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0102, 15);
  PutUnsignedShort(&ds, 0x0028, 0x0103, 0);

  gdcm::DataSet shared;
  gdcm::DataSet measures;
  const double spacing[2] = {kRowMm, kColumnMm};
  PutText(&measures, 0x0028, 0x0030, gdcm::VR::DS, Decimals(spacing, 2));
  PutMacro(&shared, 0x0028, 0x9110, measures);
  gdcm::DataSet orientation;
  PutText(&orientation, 0x0020, 0x0037, gdcm::VR::DS, Decimals(kOrientation, 6));
  PutMacro(&shared, 0x0020, 0x9116, orientation);
  PutMacro(&ds, 0x5200, 0x9229, shared);

  std::vector<gdcm::DataSet> frames;
  std::vector<char> pixels;
  for (int t = 0; t < volumes; ++t) {
    for (int k : kSliceOfFrame) {
      gdcm::DataSet frame;
      gdcm::DataSet position;
      const std::array<double, 3> p = SlicePosition(k);
      PutText(&position, 0x0020, 0x0032, gdcm::VR::DS, Decimals(p.data(), 3));
      PutMacro(&frame, 0x0020, 0x9113, position);
      gdcm::DataSet content;
      PutUnsignedLong(&content, 0x0020, 0x9057, static_cast<std::uint32_t>(k + 1));
      PutUnsignedLong(&content, 0x0020, 0x9128, static_cast<std::uint32_t>(t + 1));
      PutMacro(&frame, 0x0020, 0x9111, content);
      frames.push_back(frame);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::uint16_t v = Value(x, y, k, t);
          pixels.push_back(static_cast<char>(v & 0xFF));
          pixels.push_back(static_cast<char>(v >> 8));
        }
      }
    }
  }
  PutSequence(&ds, 0x5200, 0x9230, frames);
  gdcm::DataElement pixelData(gdcm::Tag(0x7FE0, 0x0010));
  pixelData.SetVR(gdcm::VR::OW);
  pixelData.SetByteValue(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
  ds.Replace(pixelData);
  return ds;
}

struct ImageDeleter {
  void operator()(nifti_image* pImage) const { nifti_image_free(pImage); }
};

// A NIfTI-1 file of the stack (unsigned, as the DICOM slices are, so that
// both give the same raw16 picture) with its voxel k running against the normal
// (file slice k is stack slice kSlices - 1 - k), placed by an oblique sform.
void WriteNifti(const std::string& strPath, int volumes) {
  const int64_t dims[8] = {volumes > 1 ? 4 : 3, kWidth, kHeight, kSlices, volumes, 1, 1, 1};
  std::unique_ptr<nifti_image, ImageDeleter> image(nifti_make_new_nim(dims, DT_UINT16, 1));
  ASSERT_TRUE(image);
  nifti_image& n = *image;
  n.nifti_type = NIFTI_FTYPE_NIFTI1_1;
  // RAS is LPS with x and y turned round.
  const double ras[3] = {-1.0, -1.0, 1.0};
  const std::array<double, 3> last = SlicePosition(kSlices - 1);
  nifti_dmat44 m = {};
  for (int r = 0; r < 3; ++r) {
    m.m[r][0] = ras[r] * kOrientation[r] * kColumnMm;
    m.m[r][1] = ras[r] * kOrientation[3 + r] * kRowMm;
    m.m[r][2] = ras[r] * -kNormal[static_cast<std::size_t>(r)] * kSliceStep;
    m.m[r][3] = ras[r] * last[static_cast<std::size_t>(r)];
  }
  m.m[3][3] = 1.0;
  n.sform_code = NIFTI_XFORM_SCANNER_ANAT;
  n.sto_xyz = m;
  n.dx = n.pixdim[1] = kColumnMm;
  n.dy = n.pixdim[2] = kRowMm;
  n.dz = n.pixdim[3] = kSliceStep;
  auto* pData = static_cast<std::uint16_t*>(n.data);
  for (int t = 0; t < volumes; ++t) {
    for (int k = 0; k < kSlices; ++k) {
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          pData[((t * kSlices + k) * kHeight + y) * kWidth + x] =
              static_cast<std::int16_t>(Value(x, y, kSlices - 1 - k, t));
        }
      }
    }
  }
  ASSERT_EQ(nifti_set_filenames(image.get(), strPath.c_str(), 0, 1), 0);
  nifti_image_write(image.get());
  ASSERT_TRUE(fs::exists(strPath));
}

class InputKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-inputs-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Volume t of the stack as single-frame files in a folder of their own;
  // place may move slice k.
  fs::path WriteSingleFrames(const std::string& nameText, int t,
                             const std::function<void(tagTestSlice*, int)>& place = nullptr) {
    const fs::path folder = root_ / nameText;
    fs::create_directories(folder);
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = kWidth;
      slice.nHeight = kHeight;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          slice.vecPixels.push_back(Value(x, y, k, t));
        }
      }
      std::copy(kOrientation, kOrientation + 6, slice.adOrientation);
      const std::array<double, 3> p = SlicePosition(k);
      std::copy(p.begin(), p.end(), slice.adPosition);
      slice.dRowSpacing = kRowMm;
      slice.dColumnSpacing = kColumnMm;
      slice.strSeriesUid = kSeriesUid;
      slice.nInstance = kSlices - k;
      if (place) {
        place(&slice, k);
      }
      EXPECT_TRUE(WriteDicomSlice((folder / ("s" + std::to_string(k) + ".dcm")).string(), slice));
    }
    return folder;
  }

  ToolRun Run(std::vector<std::string> args) { return RunTool(args, (root_ / "out").string()); }

  // The section through the stack, 16-bit stored values, and the run's line.
  tagDecodedPng Section(const std::string& input, const std::vector<std::string>& more, std::string* line) {
    std::vector<std::string> args = {input, "--mode", "trilinear", "--raw16", "--pitch",
                                     "0.7", "--line", "1,2,10,8",  "-o",      "section.png"};
    args.insert(args.end(), more.begin(), more.end());
    const ToolRun run = Run(args);
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    *line = run.out;
    tagDecodedPng png;
    EXPECT_TRUE(ReadPng((root_ / "out" / "section.png").string(), &png));
    fs::remove(root_ / "out" / "section.png");
    return png;
  }

  fs::path root_;
};

void ExpectSameSection(const tagDecodedPng& actual, const tagDecodedPng& expected) {
  ASSERT_GT(expected.nWidth, 0);
  EXPECT_EQ(actual.nWidth, expected.nWidth);
  EXPECT_EQ(actual.nHeight, expected.nHeight);
  EXPECT_EQ(actual.vecSamples, expected.vecSamples);
}

// The stack's other forms, each with the volume picked, give the section
// of the single-frame files of that volume.
TEST_F(InputKindsTest, EveryFormGivesTheSingleFrameSection) {
  std::string lineText;
  const tagDecodedPng reference = Section(WriteSingleFrames("frames0", 0).string(), {}, &lineText);
  EXPECT_NE(lineText.find("6 slices of 12x10, 2 mm apart"), std::string::npos) << lineText;
  const tagDecodedPng second = Section(WriteSingleFrames("frames1", 1).string(), {}, &lineText);
  ASSERT_NE(reference.vecSamples, second.vecSamples);

  const fs::path enhanced = root_ / "enhanced";
  fs::create_directories(enhanced);
  ASSERT_TRUE(mpr::series::testing::WriteDataSet(EnhancedCt(2), (enhanced / "ct.dcm").string()));
  std::ofstream(enhanced / "notes.txt") << "not an image\n";
  WriteNifti((root_ / "volume.nii").string(), 2);
  WriteNifti((root_ / "single.nii.gz").string(), 1);

  struct Form {
    const char* pszName;
    std::string input;
    std::vector<std::string> more;
    const tagDecodedPng* expected;
  };
  const Form aForms[] = {
      {"enhanced file", (enhanced / "ct.dcm").string(), {}, &reference},
      {"enhanced file, volume 1", (enhanced / "ct.dcm").string(), {"--volume", "1"}, &second},
      {"folder with the enhanced file", enhanced.string(), {"--volume", "1"}, &second},
      {"NIfTI, 4-D", (root_ / "volume.nii").string(), {}, &reference},
      {"NIfTI, 4-D, volume 1", (root_ / "volume.nii").string(), {"--volume=1"}, &second},
      {"NIfTI, gzip", (root_ / "single.nii.gz").string(), {}, &reference},
  };
  for (const Form& form : aForms) {
    SCOPED_TRACE(form.pszName);
    ExpectSameSection(Section(form.input, form.more, &lineText), *form.expected);
    EXPECT_NE(lineText.find("6 slices of 12x10, 2 mm apart"), std::string::npos) << lineText;
  }
}

// What a file cannot give is refused before any output, naming it: a
// volume it does not hold, and a volume larger than --max-memory (judged
// before it is decoded: 6 slices of 12 x 10 take 1440 bytes, 1.406 KiB),
// and a damaged file.
TEST_F(InputKindsTest, FileRefusalsNameTheCause) {
  ASSERT_TRUE(mpr::series::testing::WriteDataSet(EnhancedCt(2), (root_ / "ct.dcm").string()));
  WriteNifti((root_ / "volume.nii").string(), 2);
  for (const std::string& input : {(root_ / "ct.dcm").string(), (root_ / "volume.nii").string()}) {
    for (const auto& refusal : {std::make_pair(std::vector<std::string>{"--volume", "2"}, "no volume 2"),
                                std::make_pair(std::vector<std::string>{"--max-memory", "1439"},
                                               "1.406 KiB decoded, more than the 1.405 KiB allowed")}) {
      std::vector<std::string> args = {input};
      args.insert(args.end(), refusal.first.begin(), refusal.first.end());
      const ToolRun run = Run(args);
      EXPECT_TRUE(run.exited && run.status == 2) << input;
      EXPECT_NE(run.err.find(refusal.second), std::string::npos) << run.err;
      EXPECT_TRUE(fs::is_empty(root_ / "out"));
    }
  }
  // A NIfTI file cut short: libnifti's own messages stay out of the one line.
  fs::resize_file(root_ / "volume.nii", 600);
  const ToolRun run = Run({(root_ / "volume.nii").string()});
  EXPECT_TRUE(run.exited && run.status == 2);
  EXPECT_NE(run.err.find("volume.nii: its voxels cannot be read"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

// An unevenly spaced stack is refused in each mode that steps at one
// spacing, naming the gap and the mode that takes it.
TEST_F(InputKindsTest, UnevenSpacingNamesReformatMode) {
  const fs::path folder = WriteSingleFrames("uneven", 0, [](tagTestSlice* slice, int k) {
    if (k >= 4) {
      for (int i = 0; i < 2; ++i) {
        slice->adPosition[i] += kSliceStep * kNormal[static_cast<std::size_t>(i)];
      }
    }
  });
  for (const char* pszMode : {"linear", "bezier", "trilinear"}) {
    const ToolRun run = Run({folder.string(), "--mode", pszMode});
    EXPECT_TRUE(run.exited && run.status == 2) << pszMode;
    EXPECT_NE(run.err.find("s3.dcm and s4.dcm are 4 mm apart"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("--mode ") + pszMode + " needs evenly spaced slices"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--mode reformat"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(fs::is_empty(root_ / "out"));
  }
  const ToolRun list = Run({folder.string(), "--list"});
  EXPECT_NE(list.out.find("unevenly spaced"), std::string::npos) << list.out;
}

// --version names the tool's, the library's and the readers' versions as
// they report them.
TEST_F(InputKindsTest, VersionNamesEveryPart) {
  const ToolRun run = Run({"--version"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  EXPECT_EQ(run.out.rfind("mpr-reslice ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(std::string("libmpr ") + GetSoftwareVersionString()), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string("GDCM ") + gdcm::Version::GetVersion()), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("libnifti 2."), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// --quiet leaves errors alone and silences the rest: the run's line and
// the warnings (a file GDCM cannot read); off a terminal there is never a
// progress line.
TEST_F(InputKindsTest, QuietKeepsErrorsOnly) {
  const fs::path folder = WriteSingleFrames("frames", 0);
  std::ofstream(folder / "broken.dcm", std::ios::binary)
      << std::string(128, '\0') << "DICM" << std::string(64, '\xFF');
  const ToolRun loud = Run({folder.string()});
  ASSERT_TRUE(loud.exited && loud.status == 0) << loud.err;
  EXPECT_NE(loud.err.find("warning: skipped"), std::string::npos) << loud.err;
  EXPECT_FALSE(loud.out.empty());
  EXPECT_EQ(loud.err.find('\r'), std::string::npos) << loud.err;
  fs::remove(root_ / "out" / "section.png");

  const ToolRun quiet = Run({folder.string(), "--quiet"});
  ASSERT_TRUE(quiet.exited);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_TRUE(quiet.out.empty()) << quiet.out;
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;
  EXPECT_TRUE(fs::exists(root_ / "out" / "section.png"));

  // The reformat mode's run line is silenced too.
  const ToolRun quietReformat = Run({folder.string(), "--quiet", "--line", "0.5,0,9,7"});
  ASSERT_TRUE(quietReformat.exited);
  EXPECT_EQ(quietReformat.status, 0) << quietReformat.err;
  EXPECT_TRUE(quietReformat.out.empty()) << quietReformat.out;
  EXPECT_TRUE(quietReformat.err.empty()) << quietReformat.err;

  const ToolRun failing = Run({folder.string(), "--quiet", "--line", "0,0,99,0"});
  EXPECT_TRUE(failing.exited && failing.status == 2);
  EXPECT_EQ(failing.err.rfind("mpr-reslice: ", 0), 0u) << failing.err;
}

}  // namespace
