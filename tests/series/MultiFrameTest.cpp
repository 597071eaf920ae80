// Enhanced multi-frame files, written element by element with GDCM, read
// back as slices and assembled as a series.
#include <gtest/gtest.h>

#include <gdcmDataSet.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/MultiFrame.h>

#include "GdcmBuilding.h"

namespace mpr::series {
namespace {

namespace fs = std::filesystem;
using testing::PutMacro;
using testing::PutSequence;
using testing::PutText;
using testing::PutUnsignedLong;
using testing::PutUnsignedShort;

constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int kFrames = 5;
// The frames are stored out of stack order, as scanners that interleave
// acquisitions do.
constexpr std::array<int, kFrames> kStackIndexOfFrame = {2, 0, 4, 1, 3};
constexpr double kSliceStep = 1.5;
// An oblique stack: rows along (cos, sin, 0), columns along -z.
const double kCos = std::cos(0.3);
const double kSin = std::sin(0.3);

std::array<double, 3> Normal() { return {-kSin, kCos, 0.0}; }

std::array<double, 3> FramePosition(int frame) {
  const double k = kStackIndexOfFrame[frame] * kSliceStep;
  const std::array<double, 3> n = Normal();
  return {10.0 + k * n[0], -20.0 + k * n[1], 30.0 + k * n[2]};
}

std::string Decimals(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char number[40];
    std::snprintf(number, sizeof(number), "%.9g", values[i]);
    text += (i > 0 ? "\\" : "") + std::string(number);
  }
  return text;
}

std::int16_t StoredValue(int frame, int pixel) { return static_cast<std::int16_t>(frame * 100 + pixel - 50); }

struct FileShape {
  const char* name;
  bool orientationPerFrame;      // else shared
  int itemSurplus;               // per-frame items beyond the frames (0 for a well-formed file)
  int times = 1;                 // temporal positions, each a whole stack
  bool dimension_index = false;  // a DimensionIndexSequence names stack, position and time
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const FileShape& shape, std::ostream* stream) { *stream << shape.name; }

int FrameCount(const FileShape& shape) { return kFrames * shape.times; }

void PutAttributeTag(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element,
                     std::uint16_t pointedGroup, std::uint16_t pointedElement) {
  const char bytes[4] = {static_cast<char>(pointedGroup & 0xFF), static_cast<char>(pointedGroup >> 8),
                         static_cast<char>(pointedElement & 0xFF), static_cast<char>(pointedElement >> 8)};
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::AT);
  de.SetByteValue(bytes, 4);
  ds->Replace(de);
}

void PutUnsignedLongs(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element,
                      const std::vector<std::uint32_t>& values) {
  std::vector<char> bytes;
  for (std::uint32_t v : values) {
    for (int b = 0; b < 4; ++b) {
      bytes.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
  }
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::UL);
  de.SetByteValue(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ds->Replace(de);
}

gdcm::DataSet EnhancedCt(const FileShape& shape) {
  gdcm::DataSet ds;
  PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.2.1");
  PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, "1.2.826.0.1.3680043.2.1125.77.1");
  PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, "CT");
  PutText(&ds, 0x0020, 0x000D, gdcm::VR::UI, "1.2.826.0.1.3680043.2.1125.77.2");
  PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, "1.2.826.0.1.3680043.2.1125.77.3");
  PutText(&ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(FrameCount(shape)));
  if (shape.dimension_index) {
    std::vector<gdcm::DataSet> dimensions(3);
    PutAttributeTag(&dimensions[0], 0x0020, 0x9165, 0x0020, 0x9056);
    PutAttributeTag(&dimensions[1], 0x0020, 0x9165, 0x0020, 0x9057);
    PutAttributeTag(&dimensions[2], 0x0020, 0x9165, 0x0020, 0x9128);
    PutSequence(&ds, 0x0020, 0x9222, dimensions);
  }
  PutUnsignedShort(&ds, 0x0028, 0x0002, 1);
  PutText(&ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  PutUnsignedShort(&ds, 0x0028, 0x0010, kRows);
  PutUnsignedShort(&ds, 0x0028, 0x0011, kColumns);
  PutUnsignedShort(&ds, 0x0028, 0x0100, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0101, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0102, 15);
  PutUnsignedShort(&ds, 0x0028, 0x0103, 1);

  const double orientation[6] = {kCos, kSin, 0.0, 0.0, 0.0, -1.0};
  gdcm::DataSet orientationItem;
  PutText(&orientationItem, 0x0020, 0x0037, gdcm::VR::DS, Decimals(orientation, 6));
  gdcm::DataSet measures;
  PutText(&measures, 0x0028, 0x0030, gdcm::VR::DS, "0.8\\0.6");
  PutText(&measures, 0x0018, 0x0050, gdcm::VR::DS, "1.5");
  gdcm::DataSet shared;
  PutMacro(&shared, 0x0028, 0x9110, measures);
  gdcm::DataSet voi;
  PutText(&voi, 0x0028, 0x1050, gdcm::VR::DS, "40");
  PutText(&voi, 0x0028, 0x1051, gdcm::VR::DS, "400");
  PutMacro(&shared, 0x0028, 0x9132, voi);
  if (!shape.orientationPerFrame) {
    PutMacro(&shared, 0x0020, 0x9116, orientationItem);
    // A misleading top-level value that the functional groups override.
    PutText(&ds, 0x0020, 0x0037, gdcm::VR::DS, "1\\0\\0\\0\\1\\0");
  }
  PutMacro(&ds, 0x5200, 0x9229, shared);

  std::vector<gdcm::DataSet> frames;
  for (int f = 0; f < FrameCount(shape) + shape.itemSurplus; ++f) {
    gdcm::DataSet frame;
    gdcm::DataSet position;
    const std::array<double, 3> p = FramePosition(f % kFrames);
    PutText(&position, 0x0020, 0x0032, gdcm::VR::DS, Decimals(p.data(), 3));
    PutMacro(&frame, 0x0020, 0x9113, position);
    if (shape.orientationPerFrame) {
      PutMacro(&frame, 0x0020, 0x9116, orientationItem);
    }
    gdcm::DataSet transform;
    PutText(&transform, 0x0028, 0x1052, gdcm::VR::DS, "-1024");
    PutText(&transform, 0x0028, 0x1053, gdcm::VR::DS, "1");
    PutText(&transform, 0x0028, 0x1054, gdcm::VR::LO, "HU");
    PutMacro(&frame, 0x0028, 0x9145, transform);
    gdcm::DataSet content;
    PutText(&content, 0x0020, 0x9056, gdcm::VR::SH, "1");
    const auto inStack = static_cast<std::uint32_t>(kStackIndexOfFrame[f % kFrames] + 1);
    const auto time = static_cast<std::uint32_t>(f / kFrames + 1);
    PutUnsignedLong(&content, 0x0020, 0x9057, inStack);
    if (shape.times > 1) {
      PutUnsignedLong(&content, 0x0020, 0x9128, time);
    }
    if (shape.dimension_index) {
      PutUnsignedLongs(&content, 0x0020, 0x9157, {1, inStack, time});
    }
    PutMacro(&frame, 0x0020, 0x9111, content);
    frames.push_back(frame);
  }
  PutSequence(&ds, 0x5200, 0x9230, frames);

  std::vector<char> pixels;
  for (int f = 0; f < FrameCount(shape); ++f) {
    for (int i = 0; i < kColumns * kRows; ++i) {
      const auto value = static_cast<std::uint16_t>(StoredValue(f, i));
      pixels.push_back(static_cast<char>(value & 0xFF));
      pixels.push_back(static_cast<char>(value >> 8));
    }
  }
  gdcm::DataElement pixelData(gdcm::Tag(0x7FE0, 0x0010));
  pixelData.SetVR(gdcm::VR::OW);
  pixelData.SetByteValue(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
  ds.Replace(pixelData);
  return ds;
}

class MultiFrameFile : public ::testing::TestWithParam<FileShape> {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("mpr_multiframe_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::create_directories(folder_);
    path_ = (folder_ / "enhanced.dcm").string();
    ASSERT_TRUE(testing::WriteDataSet(EnhancedCt(GetParam()), path_));
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string path_;
};

// Every frame gets its own position from its functional group, the shared
// orientation and spacing, its own rescale and its own pixels, and the
// file's series attributes.
TEST_P(MultiFrameFile, FramesCarryTheirFunctionalGroups) {
  MultiFrameVolume volume;
  std::string error;
  ASSERT_TRUE(ReadMultiFrameFile(path_, 0, &volume, &error)) << error;
  EXPECT_EQ(volume.volumes, 1);
  const std::vector<Slice>& frames = volume.slices;
  const std::vector<FrameContent>& content = volume.content;
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(content.size(), static_cast<std::size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    const SliceHeader& h = frames[f].header;
    EXPECT_EQ(h.source, "enhanced.dcm frame " + std::to_string(f + 1));
    EXPECT_EQ(h.frames, 1);
    EXPECT_EQ(h.modality, "CT");  // listed with the series, as a single-frame file's
    EXPECT_EQ(h.columns, kColumns);
    EXPECT_EQ(h.rows, kRows);
    ASSERT_TRUE(h.hasPosition);
    const std::array<double, 3> p = FramePosition(f);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(h.position[a], p[a], 1e-6);
    }
    ASSERT_TRUE(h.hasOrientation);
    EXPECT_NEAR(h.orientation[0], kCos, 1e-8);
    EXPECT_NEAR(h.orientation[1], kSin, 1e-8);
    EXPECT_NEAR(h.orientation[5], -1.0, 1e-12);
    ASSERT_TRUE(h.hasPixelSpacing);
    EXPECT_DOUBLE_EQ(h.pixelSpacing[0], 0.8);
    EXPECT_DOUBLE_EQ(h.pixelSpacing[1], 0.6);
    EXPECT_DOUBLE_EQ(h.intercept, -1024.0);
    ASSERT_TRUE(h.hasWindow);
    EXPECT_DOUBLE_EQ(h.windowWidth, 400.0);
    EXPECT_EQ(content[f].stackId, 1);
    EXPECT_EQ(content[f].inStackPosition, kStackIndexOfFrame[f] + 1);
    ASSERT_EQ(frames[f].pixels.size(), static_cast<std::size_t>(kColumns * kRows));
    for (int i = 0; i < kColumns * kRows; ++i) {
      EXPECT_EQ(static_cast<std::int16_t>(frames[f].pixels[i]), StoredValue(f, i));
    }
  }
}

// The frames make one stack for the series checks, sorted along the normal.
TEST_P(MultiFrameFile, FramesAssembleAsOneStack) {
  MultiFrameVolume volume;
  std::string error;
  ASSERT_TRUE(ReadMultiFrameFile(path_, 0, &volume, &error)) << error;
  Series series;
  ASSERT_TRUE(AssembleSlices(volume.slices, path_, &series, &error)) << error;
  EXPECT_NEAR(series.layout.sliceSpacing, kSliceStep, 1e-6);
  EXPECT_DOUBLE_EQ(series.layout.rowSpacing, 0.8);
  EXPECT_DOUBLE_EQ(series.layout.columnSpacing, 0.6);
  ASSERT_EQ(series.slices.size(), static_cast<std::size_t>(kFrames));
  for (int k = 0; k < kFrames; ++k) {
    // Stack index k holds the frame stored at the place with that index.
    int frame = 0;
    while (kStackIndexOfFrame[frame] != k) {
      ++frame;
    }
    EXPECT_EQ(static_cast<std::int16_t>(series.slices[k].pixels[0]), StoredValue(frame, 0)) << k;
  }
}

// A file cut short inside its last frame is refused by name, not read with
// a frame of whatever followed in memory.
TEST_P(MultiFrameFile, CutShortIsRefused) {
  fs::resize_file(path_, fs::file_size(path_) - 10);
  MultiFrameVolume volume;
  std::string error;
  EXPECT_FALSE(ReadMultiFrameFile(path_, 0, &volume, &error));
  EXPECT_NE(error.find("enhanced.dcm"), std::string::npos) << error;
  EXPECT_TRUE(volume.slices.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, MultiFrameFile,
                         ::testing::Values(FileShape{"shared_orientation", false, 0},
                                           FileShape{"orientation_per_frame", true, 0}),
                         [](const ::testing::TestParamInfo<FileShape>& info) { return info.param.name; });

class MultiFrameRefusal : public MultiFrameFile {};

// A file whose per-frame groups do not match its frames is refused by name,
// and leaves the output as it was.
TEST_P(MultiFrameRefusal, NamesTheFile) {
  MultiFrameVolume volume;
  volume.volumes = 7;
  std::string error;
  EXPECT_FALSE(ReadMultiFrameFile(path_, 0, &volume, &error));
  EXPECT_NE(error.find("enhanced.dcm"), std::string::npos) << error;
  EXPECT_NE(error.find("PerFrameFunctionalGroupsSequence"), std::string::npos) << error;
  EXPECT_EQ(volume.volumes, 7);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MultiFrameRefusal,
                         ::testing::Values(FileShape{"too_few_items", false, -1},
                                           FileShape{"too_many_items", false, 2}),
                         [](const ::testing::TestParamInfo<FileShape>& info) { return info.param.name; });

// A header value that is out of range as the file holds it, or a geometry
// value that is there but no numbers, is named as for a single-frame file,
// not put right by GDCM or taken as missing.
struct SpoiltValue {
  const char* name;
  std::uint16_t group, element;
  bool inSharedMeasures;  // else at the top level
  const char* text;       // a DS value, or null for the unsigned short below
  std::uint16_t number;
  const char* reason;  // words the refusal holds
};

void PrintTo(const SpoiltValue& spoilt, std::ostream* stream) { *stream << spoilt.name; }

class MultiFrameSpoiltValue : public ::testing::TestWithParam<SpoiltValue> {};

TEST_P(MultiFrameSpoiltValue, IsNamedNotCorrected) {
  const SpoiltValue& spoilt = GetParam();
  const fs::path folder =
      fs::temp_directory_path() / ("mpr_multiframe_spoilt_" + std::to_string(::getpid()) + "_" + spoilt.name);
  fs::create_directories(folder);
  const std::string path = (folder / "enhanced.dcm").string();
  gdcm::DataSet ds = EnhancedCt(FileShape{spoilt.name, true, 0});
  if (spoilt.inSharedMeasures) {
    gdcm::DataSet measures;
    PutText(&measures, spoilt.group, spoilt.element, gdcm::VR::DS, spoilt.text);
    gdcm::DataSet shared;
    PutMacro(&shared, 0x0028, 0x9110, measures);
    PutMacro(&ds, 0x5200, 0x9229, shared);
  } else {
    PutUnsignedShort(&ds, spoilt.group, spoilt.element, spoilt.number);
  }
  ASSERT_TRUE(testing::WriteDataSet(ds, path));
  MultiFrameVolume volume;
  std::string error;
  Series series;
  const bool taken =
      ReadMultiFrameFile(path, 0, &volume, &error) && AssembleSlices(volume.slices, path, &series, &error);
  EXPECT_FALSE(taken);
  EXPECT_NE(error.find(spoilt.reason), std::string::npos) << error;
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MultiFrameSpoiltValue,
    ::testing::Values(
        SpoiltValue{"bits_stored_zero", 0x0028, 0x0101, false, nullptr, 0, "stores 0 bits"},
        SpoiltValue{"bits_stored_past_allocated", 0x0028, 0x0101, false, nullptr, 17, "stores 17 bits"},
        SpoiltValue{"pixel_representation_two", 0x0028, 0x0103, false, nullptr, 2, "pixel representation 2"},
        SpoiltValue{"pixel_spacing_letters", 0x0028, 0x0030, true, "abc\\def", 0, "PixelSpacing"}),
    [](const ::testing::TestParamInfo<SpoiltValue>& info) { return info.param.name; });

// A missing file is a reason naming it, not a crash.
TEST(MultiFrameFileErrors, MissingFileIsAReason) {
  MultiFrameVolume volume;
  std::string error;
  EXPECT_FALSE(ReadMultiFrameFile("/nonexistent/enhanced.dcm", 0, &volume, &error));
  EXPECT_NE(error.find("enhanced.dcm"), std::string::npos) << error;
}

class MultiFrameTimes : public MultiFrameFile {};

// Stacks at two temporal positions in one file are two volumes, told apart
// by the dimension index or, without one, by the temporal position; each
// volume is a stack of its own frames.
TEST_P(MultiFrameTimes, VolumesAreTheirOwnStacks) {
  for (long long v = 0; v < 2; ++v) {
    MultiFrameVolume volume;
    std::string error;
    ASSERT_TRUE(ReadMultiFrameFile(path_, v, &volume, &error)) << error;
    EXPECT_EQ(volume.volumes, 2);
    ASSERT_EQ(volume.slices.size(), static_cast<std::size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f) {
      const int fileFrame = static_cast<int>(v) * kFrames + f;
      EXPECT_EQ(volume.slices[f].header.source, "enhanced.dcm frame " + std::to_string(fileFrame + 1));
      EXPECT_EQ(static_cast<std::int16_t>(volume.slices[f].pixels[3]), StoredValue(fileFrame, 3));
      EXPECT_EQ(volume.content[f].temporalPosition, v + 1);
    }
    Series series;
    ASSERT_TRUE(AssembleSlices(volume.slices, path_, &series, &error)) << error;
    EXPECT_NEAR(series.layout.sliceSpacing, kSliceStep, 1e-6);
  }
  MultiFrameVolume untouched;
  std::string error;
  EXPECT_FALSE(ReadMultiFrameFile(path_, 2, &untouched, &error));
  EXPECT_NE(error.find("2 volumes (0 to 1)"), std::string::npos) << error;
  EXPECT_TRUE(untouched.slices.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, MultiFrameTimes,
                         ::testing::Values(FileShape{"dimension_index", false, 0, 2, true},
                                           FileShape{"temporal_position_only", false, 0, 2, false}),
                         [](const ::testing::TestParamInfo<FileShape>& info) { return info.param.name; });

}  // namespace
}  // namespace mpr::series
