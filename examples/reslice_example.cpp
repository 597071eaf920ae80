// The smallest complete use of libmpr: a generated stack of 8-bit slices, one
// linear reslice along a diagonal, the section written as a binary PGM in the
// proportions of the volume.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <mpr/MPRAPI.h>

int main(int argc, char** argv) {
  const char* pszOut = argc > 1 ? argv[1] : "section.pgm";
  const int nWidth = 128, nHeight = 128, nCount = 40;
  // dSpacing: the distance between neighbouring slices in a unit of the
  // caller's choice, here pixels (slice distance / pixel spacing): the slices
  // are 3.3 pixels apart. The output rows are MPR_ROW_PITCH of that unit
  // apart before the rounding below.
  const double dSpacing = 3.3;

  // A bright ball in the middle of the volume; the viewer owns the slices.
  std::vector<std::vector<unsigned char>> slices(nCount, std::vector<unsigned char>(nWidth * nHeight));
  CPtrList sliceLst;
  for (int k = 0; k < nCount; ++k) {
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) {
        const double dx = x - 64.0, dy = y - 64.0, dz = (k - 20.0) * dSpacing;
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

  // The 8-bit reslices give every slice interval the same whole number of
  // rows, nRowStep = m_nHeight / (nCount - 1) truncated, and put slice i on
  // row i * nRowStep. The rows after the last slice's row hold nothing of the
  // stack (they stay 0), so a viewer shows only the content rows, each
  // dSpacing / nRowStep pixels tall: here 5 rows of 0.66 pixels per slice,
  // and 17 empty rows left out. Columns are one pixel of line length apart
  // (m_nWidth - 1 steps from one end point to the other, about 1.002 pixels).
  const int nRowStep = mpr.m_nHeight / (nCount - 1);
  const int nContentRows = std::min(mpr.m_nHeight, (nCount - 1) * nRowStep + 1);
  const double dRowPixels = dSpacing / nRowStep;
  const int nShownRows = static_cast<int>(std::lround((nContentRows - 1) * dRowPixels)) + 1;
  std::vector<unsigned char> shown(static_cast<size_t>(mpr.m_nWidth) * nShownRows);
  for (int r = 0; r < nShownRows; ++r) {
    const int nFrom = std::min(nContentRows - 1, static_cast<int>(std::lround(r / dRowPixels)));
    std::copy_n(pSection + static_cast<size_t>(nFrom) * mpr.m_nWidth, mpr.m_nWidth,
                shown.begin() + static_cast<std::ptrdiff_t>(r) * mpr.m_nWidth);
  }
  delete[] pSection;  // the caller owns the section image

  std::FILE* pFile = std::fopen(pszOut, "wb");
  if (pFile == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", pszOut);
    return 1;
  }
  std::fprintf(pFile, "P5\n%d %d\n255\n", mpr.m_nWidth, nShownRows);
  const bool bWritten = std::fwrite(shown.data(), 1, shown.size(), pFile) == shown.size();
  if (std::fclose(pFile) != 0 || !bWritten) {
    std::fprintf(stderr, "cannot write %s\n", pszOut);
    return 1;
  }
  std::printf("wrote %s: %d x %d, from %d of %d rows at %d rows a slice (library %s)\n", pszOut, mpr.m_nWidth,
              nShownRows, nContentRows, mpr.m_nHeight, nRowStep, GetSoftwareVersionString());
  return 0;
}
