// Writes a generated CT series as DICOM files with GDCM, for the browser
// test to open as a user's folder: the head phantom at a size of its own,
// with the positions and orientation a scanner writes.
//   mpr_view_write_series FOLDER [SIZE SLICES]
//   mpr_view_write_series FOLDER spheres
// The second writes 128 x 128 x 96 voxels of 0.5 mm, axial, centred on the
// patient origin: a sphere of 20.0 mm across at the centre (0 HU in -1000)
// and a marker sphere of 8 mm at 17 mm superior (1000 HU), their edges
// blended over a voxel so that half the step lies on the true surface.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <mpr/series/Phantom.h>

#include "DicomSeriesWriter.h"

namespace {

int WriteSpheres(const std::string& folder) {
  constexpr int kSize = 128;
  constexpr int kSlices = 96;
  constexpr double kVoxel = 0.5;
  const auto inside = [](double distance, double radius) {
    return std::clamp(0.5 + (radius - distance) / kVoxel, 0.0, 1.0);
  };
  for (int k = 0; k < kSlices; ++k) {
    tagTestSlice slice;
    slice.nWidth = kSize;
    slice.nHeight = kSize;
    slice.bSigned = true;
    const double first = -0.5 * (kSize - 1) * kVoxel;
    const double z = -0.5 * (kSlices - 1) * kVoxel + k * kVoxel;
    slice.adPosition[0] = first;
    slice.adPosition[1] = first;
    slice.adPosition[2] = z;
    slice.dRowSpacing = kVoxel;
    slice.dColumnSpacing = kVoxel;
    slice.dIntercept = -1000.0;
    slice.bHasWindow = true;
    slice.dWindowCenter = 0;
    slice.dWindowWidth = 2000;
    slice.nInstance = k + 1;
    // A series of its own beside the head, for a folder that holds both.
    slice.strSeriesUid = "1.2.826.0.1.3680043.9.7777.2";
    slice.strDescription = "spheres";
    slice.vecPixels.resize(static_cast<std::size_t>(kSize) * kSize);
    for (int r = 0; r < kSize; ++r) {
      for (int c = 0; c < kSize; ++c) {
        const double x = first + c * kVoxel;
        const double y = first + r * kVoxel;
        const double sphere = inside(std::sqrt(x * x + y * y + z * z), 10.0);
        const double marker = inside(std::sqrt(x * x + y * y + (z - 17.0) * (z - 17.0)), 4.0);
        const double value = std::max(1000.0 * sphere, 2000.0 * marker);
        slice.vecPixels[static_cast<std::size_t>(r) * kSize + c] =
            static_cast<std::uint16_t>(std::lround(value));
      }
    }
    char name[32];
    std::snprintf(name, sizeof(name), "/sphere%04d.dcm", k);
    if (!WriteDicomSlice(folder + name, slice)) {
      std::fprintf(stderr, "mpr_view_write_series: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  std::printf("%d slices of %d x %d in %s\n", kSlices, kSize, kSize, folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[2]) == "spheres") return WriteSpheres(argv[1]);
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: mpr_view_write_series FOLDER [SIZE SLICES | spheres]\n");
    return 2;
  }
  const std::string folder = argv[1];
  mpr::series::PhantomShape shape;
  shape.size = argc == 4 ? std::stoi(argv[2]) : 192;
  shape.slices = argc == 4 ? std::stoi(argv[3]) : 64;
  // The same 240 mm field of view and 223 mm of stack at any size.
  shape.pixelMm = 240.0 / shape.size;
  shape.sliceMm = 222.75 / (shape.slices - 1);
  const std::vector<mpr::series::Slice> slices = mpr::series::MakeHeadPhantom(shape);
  for (std::size_t k = 0; k < slices.size(); ++k) {
    const mpr::series::SliceHeader& header = slices[k].header;
    tagTestSlice slice;
    slice.nWidth = header.columns;
    slice.nHeight = header.rows;
    slice.bSigned = true;
    slice.vecPixels = slices[k].pixels;
    for (int i = 0; i < 3; ++i) slice.adPosition[i] = header.position[i];
    slice.dRowSpacing = shape.pixelMm;
    slice.dColumnSpacing = shape.pixelMm;
    slice.bHasWindow = true;
    slice.dWindowCenter = 40;
    slice.dWindowWidth = 100;
    slice.nInstance = static_cast<int>(k) + 1;
    char name[32];
    std::snprintf(name, sizeof(name), "/slice%04d.dcm", static_cast<int>(k));
    if (!WriteDicomSlice(folder + name, slice)) {
      std::fprintf(stderr, "mpr_view_write_series: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  std::printf("%zu slices of %d x %d in %s\n", slices.size(), shape.size, shape.size, folder.c_str());
  return 0;
}
