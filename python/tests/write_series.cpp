// Writes a small DICOM series for the Python tests (load_dicom, the archive
// example), with the writer the tool's tests use:
//   write_series FOLDER COLUMNS ROWS SLICES SPACING ROW_SPACING COLUMN_SPACING
// Slice k lies at z = 10 + k * SPACING, axial; its stored value at (x, y) is
// the signed value x + 2 y + 3 k - 50, so readers can check every pixel.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DicomSeriesWriter.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: write_series FOLDER COLUMNS ROWS SLICES SPACING ROW_SPACING COLUMN_SPACING\n");
    return 2;
  }
  const std::string strFolder = argv[1];
  const int nWidth = std::atoi(argv[2]);
  const int nHeight = std::atoi(argv[3]);
  const int nCount = std::atoi(argv[4]);
  const double dSpacing = std::strtod(argv[5], nullptr);
  for (int k = 0; k < nCount; ++k) {
    tagTestSlice slice;
    slice.nWidth = nWidth;
    slice.nHeight = nHeight;
    slice.bSigned = true;
    slice.dRowSpacing = std::strtod(argv[6], nullptr);
    slice.dColumnSpacing = std::strtod(argv[7], nullptr);
    slice.adPosition[2] = 10 + k * dSpacing;
    slice.nInstance = k + 1;
    slice.vecPixels.resize(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) {
        slice.vecPixels[static_cast<std::size_t>(y) * nWidth + x] =
            static_cast<std::uint16_t>(x + 2 * y + 3 * k - 50);
      }
    }
    char szName[32];
    std::snprintf(szName, sizeof szName, "/slice%03d.dcm", k);
    if (!WriteDicomSlice(strFolder + szName, slice)) {
      std::fprintf(stderr, "write_series: GDCM refused %s%s\n", strFolder.c_str(), szName);
      return 1;
    }
  }
  return 0;
}
