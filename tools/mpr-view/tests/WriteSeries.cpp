// Writes a generated CT series as DICOM files with GDCM, for the browser
// test to open as a user's folder: the head phantom at a size of its own,
// with the positions and orientation a scanner writes.
//   mpr_view_write_series FOLDER [SIZE SLICES]
#include <cstdio>
#include <string>

#include <mpr/series/Phantom.h>

#include "DicomSeriesWriter.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: mpr_view_write_series FOLDER [SIZE SLICES]\n");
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
