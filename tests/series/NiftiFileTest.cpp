// NIfTI files written with libnifti in the test and read back as slices,
// and sections written as NIfTI and read back with libnifti.
#include <gtest/gtest.h>
#include <nifti2_io.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/NiftiFile.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

struct ImageDeleter {
  void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using ImagePtr = std::unique_ptr<nifti_image, ImageDeleter>;

class NiftiFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mpr_nifti_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

// An oblique voxel-to-RAS affine: a rotation of 0.4 rad about (1, 2, 2)/3,
// voxels of 0.9 x 1.1 x 2 mm, the first voxel at (-50, 20, 35).
nifti_dmat44 ObliqueAffine() {
  const double axis[3] = {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
  const double a = 0.4;
  const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  const double rotation[3][3] = {
      {t * axis[0] * axis[0] + c, t * axis[0] * axis[1] - s * axis[2], t * axis[0] * axis[2] + s * axis[1]},
      {t * axis[0] * axis[1] + s * axis[2], t * axis[1] * axis[1] + c, t * axis[1] * axis[2] - s * axis[0]},
      {t * axis[0] * axis[2] - s * axis[1], t * axis[1] * axis[2] + s * axis[0], t * axis[2] * axis[2] + c}};
  const double size[3] = {0.9, 1.1, 2.0};
  const double offset[3] = {-50.0, 20.0, 35.0};
  nifti_dmat44 m{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      m.m[r][k] = rotation[r][k] * size[k];
    }
    m.m[r][3] = offset[r];
  }
  m.m[3][3] = 1.0;
  return m;
}

struct VolumeFile {
  const char* name;  // file name, its extension choosing the compression
  int nifti_type;
  bool sform;  // else the same affine as a qform only
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const VolumeFile& file, std::ostream* stream) { *stream << file.name; }

constexpr int kNx = 5, kNy = 4, kNz = 3;

// Writes a volume of the oblique affine whose voxel (i, j, k, t) holds
// value(i, j, k, t).
void WriteVolume(const std::string& path, const VolumeFile& file, int datatype, int volumes,
                 const std::function<double(int, int, int, int)>& value,
                 const std::function<void(nifti_image*)>& edit = nullptr) {
  const int64_t dims[8] = {volumes > 1 ? 4 : 3, kNx, kNy, kNz, volumes, 1, 1, 1};
  ImagePtr image(nifti_make_new_nim(dims, datatype, 1));
  ASSERT_TRUE(image);
  nifti_image& n = *image;
  n.nifti_type = file.nifti_type;
  const nifti_dmat44 m = ObliqueAffine();
  double dx, dy, dz;
  nifti_dmat44_to_quatern(m, &n.quatern_b, &n.quatern_c, &n.quatern_d, &n.qoffset_x, &n.qoffset_y,
                          &n.qoffset_z, &dx, &dy, &dz, &n.qfac);
  n.dx = n.pixdim[1] = dx;
  n.dy = n.pixdim[2] = dy;
  n.dz = n.pixdim[3] = dz;
  if (file.sform) {
    n.sform_code = NIFTI_XFORM_SCANNER_ANAT;
    n.sto_xyz = m;
    // A qform that disagrees, to show the sform wins.
    n.qform_code = NIFTI_XFORM_ALIGNED_ANAT;
    n.quatern_b = n.quatern_c = n.quatern_d = 0.0;
    n.qoffset_x = 7.0;
  } else {
    n.qform_code = NIFTI_XFORM_SCANNER_ANAT;
  }
  for (int t = 0; t < volumes; ++t) {
    for (int k = 0; k < kNz; ++k) {
      for (int j = 0; j < kNy; ++j) {
        for (int i = 0; i < kNx; ++i) {
          const int index = ((t * kNz + k) * kNy + j) * kNx + i;
          const double v = value(i, j, k, t);
          switch (datatype) {
            case DT_INT16:
              static_cast<std::int16_t*>(n.data)[index] = static_cast<std::int16_t>(v);
              break;
            case DT_FLOAT32:
              static_cast<float*>(n.data)[index] = static_cast<float>(v);
              break;
            default:
              FAIL() << "type not written by the test";
          }
        }
      }
    }
  }
  if (edit) {
    edit(image.get());
  }
  ASSERT_EQ(nifti_set_filenames(image.get(), path.c_str(), 0, 1), 0);
  nifti_image_write(image.get());
  ASSERT_TRUE(fs::exists(path));
}

// The LPS point of voxel (i, j, k) under the oblique affine.
std::array<double, 3> PatientPoint(double i, double j, double k) {
  const nifti_dmat44 m = ObliqueAffine();
  std::array<double, 3> p{};
  for (int r = 0; r < 3; ++r) {
    p[r] = m.m[r][0] * i + m.m[r][1] * j + m.m[r][2] * k + m.m[r][3];
  }
  return {-p[0], -p[1], p[2]};
}

double Value(int i, int j, int k, int t) { return i + 10 * j + 100 * k - 300 + 1000 * t; }

class NiftiVolumeFile : public NiftiFolder, public ::testing::WithParamInterface<VolumeFile> {};

// Every slice lies where the affine puts it, in LPS, with the voxels of its
// plane; the slices make one stack of the affine's k spacing.
TEST_P(NiftiVolumeFile, SlicesLieOnTheAffine) {
  const std::string path = Path(GetParam().name);
  WriteVolume(path, GetParam(), DT_INT16, 1, Value);
  NiftiVolume volume;
  std::string error;
  ASSERT_TRUE(ReadNiftiFile(path, 0, &volume, &error)) << error;
  EXPECT_TRUE(volume.warnings.empty());
  EXPECT_EQ(volume.volumes, 1);
  ASSERT_EQ(volume.slices.size(), static_cast<std::size_t>(kNz));
  for (int k = 0; k < kNz; ++k) {
    const SliceHeader& h = volume.slices[k].header;
    EXPECT_EQ(h.columns, kNx);
    EXPECT_EQ(h.rows, kNy);
    EXPECT_EQ(h.pixelRepresentation, 1);
    const std::array<double, 3> origin = PatientPoint(0, 0, k);
    const std::array<double, 3> next_column = PatientPoint(1, 0, k);
    const std::array<double, 3> next_row = PatientPoint(0, 1, k);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(h.position[a], origin[a], 1e-4) << k << " " << a;
      EXPECT_NEAR(h.orientation[a], (next_column[a] - origin[a]) / 0.9, 1e-5) << a;
      EXPECT_NEAR(h.orientation[3 + a], (next_row[a] - origin[a]) / 1.1, 1e-5) << a;
    }
    EXPECT_NEAR(h.pixelSpacing[0], 1.1, 1e-5);
    EXPECT_NEAR(h.pixelSpacing[1], 0.9, 1e-5);
    for (int j = 0; j < kNy; ++j) {
      for (int i = 0; i < kNx; ++i) {
        EXPECT_EQ(static_cast<std::int16_t>(volume.slices[k].pixels[j * kNx + i]), Value(i, j, k, 0));
      }
    }
  }
  Series series;
  ASSERT_TRUE(AssembleSlices(volume.slices, path, &series, &error)) << error;
  EXPECT_NEAR(series.layout.sliceSpacing, 2.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Formats, NiftiVolumeFile,
                         ::testing::Values(VolumeFile{"one.nii", NIFTI_FTYPE_NIFTI1_1, true},
                                           VolumeFile{"one.nii.gz", NIFTI_FTYPE_NIFTI1_1, true},
                                           VolumeFile{"two.nii", NIFTI_FTYPE_NIFTI2_1, true},
                                           VolumeFile{"two_qform.nii.gz", NIFTI_FTYPE_NIFTI2_1, false}),
                         [](const ::testing::TestParamInfo<VolumeFile>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A 4-D file gives the volume asked for, and names its range otherwise.
TEST_F(NiftiFolder, FourDimensionsTakeAVolumeIndex) {
  const std::string path = Path("series.nii.gz");
  WriteVolume(path, VolumeFile{"", NIFTI_FTYPE_NIFTI1_1, true}, DT_INT16, 3, Value);
  NiftiVolume volume;
  std::string error;
  ASSERT_TRUE(ReadNiftiFile(path, 2, &volume, &error)) << error;
  EXPECT_EQ(volume.volumes, 3);
  ASSERT_EQ(volume.slices.size(), static_cast<std::size_t>(kNz));
  EXPECT_EQ(static_cast<std::int16_t>(volume.slices[1].pixels[7]), Value(2, 1, 1, 2));
  for (long long wrong : {3LL, -1LL}) {
    NiftiVolume untouched;
    EXPECT_FALSE(ReadNiftiFile(path, wrong, &untouched, &error));
    EXPECT_NE(error.find("3 volumes (0 to 2)"), std::string::npos) << error;
    EXPECT_TRUE(untouched.slices.empty());
  }
}

// The voxels are read a slice at a time: a later volume is found at its
// offset in plain and compressed files, for the types converted directly
// and for those whose range is taken first; a file cut short in the volume
// asked for is refused with nothing given, while an earlier, whole volume
// still reads.
struct CutFile {
  const char* name;
  int datatype;
};

void PrintTo(const CutFile& file, std::ostream* stream) { *stream << file.name; }

class NiftiCutFile : public NiftiFolder, public ::testing::WithParamInterface<CutFile> {};

TEST_P(NiftiCutFile, LaterVolumesReadWholeOrNotAtAll) {
  const std::string path = Path(GetParam().name);
  WriteVolume(path, VolumeFile{"", NIFTI_FTYPE_NIFTI1_1, true}, GetParam().datatype, 2, Value);
  const auto ExpectVolume = [&](long long t) {
    NiftiVolume volume;
    std::string error;
    ASSERT_TRUE(ReadNiftiFile(path, t, &volume, &error)) << error;
    ASSERT_EQ(volume.slices.size(), static_cast<std::size_t>(kNz));
    for (int k = 0; k < kNz; ++k) {
      for (int p = 0; p < kNx * kNy; ++p) {
        EXPECT_EQ(static_cast<std::int16_t>(volume.slices[k].pixels[p]), Value(p % kNx, p / kNx, k, t))
            << t << " " << k << " " << p;
      }
    }
  };
  ExpectVolume(1);
  const bool compressed = fs::path(path).extension() == ".gz";
  const std::uintmax_t size = fs::file_size(path);
  // Half the last slice of a plain file; the end of a compressed stream.
  const std::uintmax_t cut = compressed ? 24 : kNx * kNy * (GetParam().datatype == DT_INT16 ? 2 : 4) / 2;
  fs::resize_file(path, size - cut);
  NiftiVolume untouched;
  std::string error;
  EXPECT_FALSE(ReadNiftiFile(path, 1, &untouched, &error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  EXPECT_TRUE(untouched.slices.empty());
  if (!compressed) {
    ExpectVolume(0);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, NiftiCutFile,
                         ::testing::Values(CutFile{"int16.nii", DT_INT16}, CutFile{"int16.nii.gz", DT_INT16},
                                           CutFile{"float.nii", DT_FLOAT32},
                                           CutFile{"float.nii.gz", DT_FLOAT32}),
                         [](const ::testing::TestParamInfo<CutFile>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Float voxels that are whole numbers stay exact; fractions are quantised
// in steps the warning gives, each voxel within half a step.
TEST_F(NiftiFolder, FloatVoxelsAreKeptOrQuantised) {
  struct Case {
    double scale;
    bool quantised;
  };
  for (const Case& c : {Case{1.0, false}, Case{0.013, true}}) {
    const std::string path = Path(c.quantised ? "fractions.nii" : "whole.nii");
    const auto value = [&](int i, int j, int k, int t) { return Value(i, j, k, t) * c.scale; };
    WriteVolume(path, VolumeFile{"", NIFTI_FTYPE_NIFTI1_1, true}, DT_FLOAT32, 1, value);
    NiftiVolume volume;
    std::string error;
    ASSERT_TRUE(ReadNiftiFile(path, 0, &volume, &error)) << error;
    EXPECT_EQ(volume.warnings.size(), c.quantised ? 1u : 0u);
    const SliceHeader& h = volume.slices[0].header;
    const double tolerance = c.quantised ? h.slope / 2.0 + 1e-6 : 0.0;
    for (int k = 0; k < kNz; ++k) {
      for (int p = 0; p < kNx * kNy; ++p) {
        const std::uint16_t stored = volume.slices[k].pixels[p];
        const double read =
            (h.pixelRepresentation != 0 ? static_cast<std::int16_t>(stored) : stored) * h.slope + h.intercept;
        EXPECT_NEAR(read, static_cast<float>(value(p % kNx, p / kNx, k, 0)), tolerance) << k << " " << p;
      }
    }
  }
}

// A sheared affine cannot place slices and is refused; a file with neither
// transform is placed by its voxel sizes, with a warning.
TEST_F(NiftiFolder, TransformsThatCannotPlaceSlices) {
  const std::string sheared = Path("sheared.nii");
  WriteVolume(sheared, VolumeFile{"", NIFTI_FTYPE_NIFTI1_1, true}, DT_INT16, 1, Value,
              [](nifti_image* n) { n->sto_xyz.m[0][1] += 0.5; });
  NiftiVolume volume;
  std::string error;
  EXPECT_FALSE(ReadNiftiFile(sheared, 0, &volume, &error));
  EXPECT_NE(error.find("sheared"), std::string::npos) << error;

  const std::string bare = Path("bare.nii");
  WriteVolume(bare, VolumeFile{"", NIFTI_FTYPE_NIFTI1_1, true}, DT_INT16, 1, Value, [](nifti_image* n) {
    n->sform_code = 0;
    n->qform_code = 0;
  });
  ASSERT_TRUE(ReadNiftiFile(bare, 0, &volume, &error)) << error;
  ASSERT_EQ(volume.warnings.size(), 1u);
  EXPECT_NE(volume.warnings[0].find("neither an sform nor a qform"), std::string::npos) << volume.warnings[0];
  EXPECT_NEAR(volume.slices[2].header.position[2], 2 * 2.0, 1e-5);
  EXPECT_NEAR(volume.slices[2].header.pixelSpacing[1], 0.9, 1e-5);
}

// What is not a NIfTI file is a reason naming it.
TEST_F(NiftiFolder, OtherFilesAreRefusedByName) {
  const std::string path = Path("notes.nii");
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not an image at all, and too short to be one", file);
    std::fclose(file);
  }
  NiftiVolume volume;
  std::string error;
  EXPECT_FALSE(ReadNiftiFile(path, 0, &volume, &error));
  EXPECT_NE(error.find("notes.nii"), std::string::npos) << error;
  EXPECT_FALSE(ReadNiftiFile(Path("missing.nii"), 0, &volume, &error));
  EXPECT_NE(error.find("missing.nii"), std::string::npos) << error;
}

// A section on an oblique plane: rows along (cos, sin, 0), columns along
// (0, 0, -1), first pixel at (12, -30, 40), 0.7 mm columns, 1.3 mm rows.
SectionImage ObliqueSection(int columns, int rows, double shift = 0.0) {
  SectionImage image;
  image.columns = columns;
  image.rows = rows;
  image.isSigned = true;
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double row[3] = {c, s, 0.0};
  const double column[3] = {0.0, 0.0, -1.0};
  const double normal[3] = {s, -c, 0.0};
  for (int a = 0; a < 3; ++a) {
    image.plane.rowDirection[a] = row[a];
    image.plane.columnDirection[a] = column[a];
  }
  image.plane.origin[0] = 12.0 + shift * normal[0];
  image.plane.origin[1] = -30.0 + shift * normal[1];
  image.plane.origin[2] = 40.0 + shift * normal[2];
  image.plane.columnSpacing = 0.7;
  image.plane.rowSpacing = 1.3;
  for (int p = 0; p < columns * rows; ++p) {
    image.pixels.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(p * 37 - 400 + shift)));
  }
  return image;
}

ValueScale SourceScale() {
  ValueScale scale;
  scale.slope = 1.0;
  scale.intercept = -1024.0;
  scale.hasWindow = true;
  scale.windowCenter = 40.0;
  scale.windowWidth = 400.0;
  return scale;
}

// The RAS affine column that a LPS vector gives.
void ExpectColumn(const nifti_dmat44& m, int column, const double* lps, double length) {
  EXPECT_NEAR(m.m[0][column], -lps[0] * length, 1e-6) << column;
  EXPECT_NEAR(m.m[1][column], -lps[1] * length, 1e-6) << column;
  EXPECT_NEAR(m.m[2][column], lps[2] * length, 1e-6) << column;
}

class NiftiOutput : public NiftiFolder, public ::testing::WithParamInterface<const char*> {};

// A section reads back with its plane as the affine (sform and qform, in
// RAS), its values, rescale and window.
TEST_P(NiftiOutput, SectionCarriesItsPlane) {
  const std::string path = Path(std::string("section") + GetParam());
  const SectionImage section = ObliqueSection(6, 4);
  std::string warning, error;
  ASSERT_TRUE(WriteNiftiFile(path, {section}, SourceScale(), &warning, &error)) << error;
  EXPECT_TRUE(warning.empty()) << warning;
  ImagePtr back(nifti_image_read(path.c_str(), 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nifti_type, NIFTI_FTYPE_NIFTI1_1);
  EXPECT_EQ(back->nx, 6);
  EXPECT_EQ(back->ny, 4);
  EXPECT_EQ(back->nz, 1);
  EXPECT_EQ(back->datatype, DT_INT16);
  EXPECT_DOUBLE_EQ(back->scl_inter, -1024.0);
  EXPECT_DOUBLE_EQ(back->cal_min, -160.0);
  EXPECT_DOUBLE_EQ(back->cal_max, 240.0);
  ASSERT_EQ(back->sform_code, NIFTI_XFORM_SCANNER_ANAT);
  ASSERT_EQ(back->qform_code, NIFTI_XFORM_SCANNER_ANAT);
  for (const nifti_dmat44* m : {&back->sto_xyz, &back->qto_xyz}) {
    ExpectColumn(*m, 0, section.plane.rowDirection, 0.7);
    ExpectColumn(*m, 1, section.plane.columnDirection, 1.3);
    ExpectColumn(*m, 3, section.plane.origin, 1.0);
  }
  EXPECT_EQ(std::memcmp(back->data, section.pixels.data(), section.pixels.size() * 2), 0);
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Parallel, evenly spaced cross-sections become one volume whose k axis is
// the step between them; read back as slices they form the same stack.
TEST_P(NiftiOutput, ParallelCutsShareOneAffine) {
  const std::string path = Path(std::string("cuts") + GetParam());
  std::vector<SectionImage> cuts;
  cuts.reserve(3);
  for (int n = 0; n < 3; ++n) {
    cuts.push_back(ObliqueSection(5, 3, 2.5 * n));
  }
  std::string warning, error;
  ASSERT_TRUE(WriteNiftiFile(path, cuts, SourceScale(), &warning, &error)) << error;
  EXPECT_TRUE(warning.empty()) << warning;
  ImagePtr back(nifti_image_read(path.c_str(), 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nz, 3);
  ASSERT_EQ(back->sform_code, NIFTI_XFORM_SCANNER_ANAT);
  const double step[3] = {cuts[1].plane.origin[0] - cuts[0].plane.origin[0],
                          cuts[1].plane.origin[1] - cuts[0].plane.origin[1],
                          cuts[1].plane.origin[2] - cuts[0].plane.origin[2]};
  ExpectColumn(back->sto_xyz, 2, step, 1.0);
  NiftiVolume volume;
  ASSERT_TRUE(ReadNiftiFile(path, 0, &volume, &error)) << error;
  ASSERT_EQ(volume.slices.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(volume.slices[n].header.position[a], cuts[n].plane.origin[a], 1e-5);
    }
    EXPECT_EQ(volume.slices[n].pixels, cuts[n].pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Compression, NiftiOutput, ::testing::Values(".nii", ".nii.gz"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == ".nii" ? "plain" : "gzip";
                         });

// Images no single affine places (a panoramic, cuts along a curve) keep
// their voxel sizes, carry no affine, and the warning says why.
TEST_F(NiftiFolder, UnplacedImagesSayWhy) {
  SectionImage panoramic = ObliqueSection(6, 4);
  panoramic.curved = true;
  std::vector<SectionImage> turning = {ObliqueSection(5, 3), ObliqueSection(5, 3, 2.0)};
  turning[1].plane.rowDirection[0] = std::cos(0.6);
  turning[1].plane.rowDirection[1] = std::sin(0.6);
  struct Case {
    std::vector<SectionImage> images;
    const char* reason;
  };
  for (const Case& c : {Case{{panoramic}, "panoramic"}, Case{turning, "parallel"}}) {
    const std::string path = Path("unplaced.nii");
    std::string warning, error;
    ASSERT_TRUE(WriteNiftiFile(path, c.images, SourceScale(), &warning, &error)) << error;
    EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
    ImagePtr back(nifti_image_read(path.c_str(), 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sform_code, 0);
    EXPECT_EQ(back->qform_code, 0);
    EXPECT_NEAR(back->dx, 0.7, 1e-6);
    EXPECT_NEAR(back->dy, 1.3, 1e-6);
  }
}

// A write that cannot complete reports it and leaves nothing: a full device
// (which stays the device), a missing folder, a name that is no NIfTI name.
// An existing file is replaced whole.
TEST_F(NiftiFolder, FailedWritesLeaveNothing) {
  const SectionImage section = ObliqueSection(6, 4);
  std::string warning, error;
  struct stat before {};
  ASSERT_EQ(::stat("/dev/full", &before), 0);
  for (NiftiEncoding encoding : {NiftiEncoding::kPlain, NiftiEncoding::kGzip}) {
    EXPECT_FALSE(WriteNiftiFile("/dev/full", {section}, SourceScale(), &warning, &error, encoding));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_NE(error.find("space"), std::string::npos) << error;
  }
  EXPECT_FALSE(WriteNiftiFile(Path("missing/section.nii"), {section}, SourceScale(), &warning, &error));
  EXPECT_NE(error.find("missing/section.nii"), std::string::npos) << error;
  EXPECT_FALSE(WriteNiftiFile(Path("section.png"), {section}, SourceScale(), &warning, &error));
  EXPECT_NE(error.find(".nii.gz"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(folder_));
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  for (const auto& entry : fs::directory_iterator("/dev")) {
    EXPECT_EQ(entry.path().filename().string().rfind(".full", 0), std::string::npos) << entry.path();
  }

  const std::string path = Path("section.nii");
  ASSERT_TRUE(WriteNiftiFile(path, {ObliqueSection(8, 8)}, SourceScale(), &warning, &error)) << error;
  ASSERT_TRUE(WriteNiftiFile(path, {section}, SourceScale(), &warning, &error)) << error;
  ImagePtr back(nifti_image_read(path.c_str(), 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nx, 6);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace mpr::series
