// The smallest complete use of libmpr: a generated stack of 8-bit slices, one
// linear reslice along a diagonal, the section written as a binary PGM.
#include <cstdio>
#include <vector>

#include <mpr/MPRAPI.h>

int main(int argc, char** argv) {
  const char* pszOut = argc > 1 ? argv[1] : "section.pgm";
  const int nWidth = 128, nHeight = 128, nCount = 40;
  const double dSpacing = 2.0;  // slice distance, in units of the row pitch MPR_ROW_PITCH

  // A bright ball in the middle of the volume; the viewer owns the slices.
  std::vector<std::vector<unsigned char>> slices(nCount, std::vector<unsigned char>(nWidth * nHeight));
  CPtrList sliceLst;
  for (int k = 0; k < nCount; ++k) {
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) {
        const double dx = x - 64.0, dy = y - 64.0, dz = (k - 20.0) * 3.3;
        slices[k][y * nWidth + x] = (dx * dx + dy * dy + dz * dz < 45.0 * 45.0) ? 220 : 30;
      }
    }
    sliceLst.AddTail(slices[k].data());
  }

  CMPR mpr;
  unsigned char* pSection =
      mpr.MPRRebuild(CPoint(10, 10), CPoint(117, 117), nCount, dSpacing, &sliceLst, nWidth, nHeight, B_Line);
  if (pSection == nullptr) {
    std::fprintf(stderr, "reslice refused\n");
    return 1;
  }
  std::FILE* pFile = std::fopen(pszOut, "wb");
  if (pFile == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", pszOut);
    delete[] pSection;
    return 1;
  }
  std::fprintf(pFile, "P5\n%d %d\n255\n", mpr.m_nWidth, mpr.m_nHeight);
  const size_t nBytes = static_cast<size_t>(mpr.m_nWidth) * mpr.m_nHeight;
  const bool bWritten = std::fwrite(pSection, 1, nBytes, pFile) == nBytes;
  delete[] pSection;  // the caller owns the section image
  if (std::fclose(pFile) != 0 || !bWritten) {
    std::fprintf(stderr, "cannot write %s\n", pszOut);
    return 1;
  }
  std::printf("wrote %s: %d x %d (library %s)\n", pszOut, mpr.m_nWidth, mpr.m_nHeight,
              GetSoftwareVersionString());
  return 0;
}
