// LineMPR16 through the library's C++ interface, for the Python tests to
// compare mpr.legacy.line_mpr16 with byte for byte:
//   line_mpr16_reference IN OUT SLICES ROWS COLUMNS SIGNED X0 Y0 X1 Y1 SPACING PIXEL_SIZE
// IN holds the slices' 16-bit samples in C order, in the machine's byte
// order. Writes the result's samples to OUT and "COLUMNS ROWS" to standard
// output; exit status 1 when the library refuses, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "Array.h"
#include "MPRAPI.h"
#include "MetaMatrix.h"

int main(int argc, char** argv) {
  if (argc != 13) {
    std::cerr
        << "usage: line_mpr16_reference IN OUT SLICES ROWS COLUMNS SIGNED X0 Y0 X1 Y1 SPACING PIXEL_SIZE\n";
    return 2;
  }
  const int nCount = std::atoi(argv[3]);
  const int nHeight = std::atoi(argv[4]);
  const int nWidth = std::atoi(argv[5]);
  const int nPixelRepresentation = std::atoi(argv[6]);
  const CPoint ptStart(std::atoi(argv[7]), std::atoi(argv[8]));
  const CPoint ptEnd(std::atoi(argv[9]), std::atoi(argv[10]));
  const double dSpacing = std::strtod(argv[11], nullptr);
  const double dPixelSize = std::strtod(argv[12], nullptr);

  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::unique_ptr<MetaMatrix>> matrices;
  Array<MetaMatrix*> matrixArray;
  for (int k = 0; k < nCount; ++k) {
    matrices.push_back(std::make_unique<MetaMatrix>(nWidth, nHeight, 16, nPixelRepresentation));
    in.read(matrices.back()->GetPixelData(),
            static_cast<std::streamsize>(matrices.back()->GetPixelDataSize()));
    matrixArray.Add(matrices.back().get());
  }
  if (!in) {
    std::cerr << "line_mpr16_reference: " << argv[1] << " holds fewer samples than the stack\n";
    return 2;
  }

  CMPR mpr;
  const unsigned short* result =
      mpr.LineMPR16(ptStart, ptEnd, dSpacing, dPixelSize, nWidth, nHeight, &matrixArray);
  if (result == nullptr) {
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(result),
            static_cast<std::streamsize>(sizeof(unsigned short) * static_cast<std::size_t>(mpr.m_nWidth) *
                                         static_cast<std::size_t>(mpr.m_nHeight)));
  if (!out) {
    std::cerr << "line_mpr16_reference: cannot write " << argv[2] << "\n";
    return 2;
  }
  std::cout << mpr.m_nWidth << " " << mpr.m_nHeight << "\n";
  return 0;
}
