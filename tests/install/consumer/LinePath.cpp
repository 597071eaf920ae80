// A caller that builds its own section path with CLine::CreateLine and rounds
// with Round, neither of which libmpr exports, and samples a slice along it.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <mpr/MPRAPI.h>

static int g_nFailures = 0;

static void Expect(bool bOk, const char* pszWhat) {
  if (!bOk) {
    std::fprintf(stderr, "FAILED: %s\n", pszWhat);
    ++g_nFailures;
  }
}

int main() {
  Expect(Round(2.5) == 3 && Round(-2.5) == -3 && Round(2.49) == 2, "halves away from zero");
  Expect(Round(std::numeric_limits<double>::quiet_NaN()) == 0, "NaN rounds to 0");
  Expect(Round(3e9) == 2147483647 && Round(-3e9) == -2147483647 - 1, "saturation");

  // (0, 0) -> (4, 2): y steps by 0.5 and rounds half away, so the path is
  // (1, 1) (2, 1) (3, 2) (4, 2), the start left out.
  CLine line;
  line.CreateLine(CPoint(0, 0), CPoint(4, 2));
  const CPoint expected[] = {CPoint(1, 1), CPoint(2, 1), CPoint(3, 2), CPoint(4, 2)};
  Expect(line.GetPtCount() == 4, "path length max(|dx|, |dy|)");
  int i = 0;
  for (POSITION pos = line.m_PtLst.GetHeadPosition(); pos != nullptr && i < 4; ++i) {
    const CPoint pt = line.m_PtLst.GetNext(pos);
    Expect(pt.x == expected[i].x && pt.y == expected[i].y, "path point");
  }
  line.CreateLine(CPoint(5, 5), CPoint(5, 5));
  Expect(line.GetPtCount() == 0, "equal ends give an empty path");

  // The caller's path drives GetSectionLine: slice k holds 10 * k + x + 5 * y.
  const int nWidth = 8, nHeight = 8, nCount = 3;
  std::vector<std::vector<unsigned char>> slices(nCount, std::vector<unsigned char>(nWidth * nHeight));
  CPtrList sliceLst;
  for (int k = 0; k < nCount; ++k) {
    for (int p = 0; p < nWidth * nHeight; ++p) {
      slices[k][p] = static_cast<unsigned char>(10 * k + p % nWidth + 5 * (p / nWidth));
    }
    sliceLst.AddTail(slices[k].data());
  }
  CMPR mpr;
  mpr.m_pLine = new CLine;  // the object owns and deletes its path
  mpr.m_pLine->CreateLine(CPoint(0, 0), CPoint(4, 2));
  mpr.m_nWidth = 4;
  unsigned char* pBlock = mpr.GetSectionLine(CPoint(0, 0), CPoint(4, 2), nCount, &sliceLst, nWidth);
  Expect(pBlock != nullptr, "GetSectionLine accepts the caller's path");
  if (pBlock != nullptr) {
    for (int k = 0; k < nCount; ++k) {
      for (int c = 0; c < 4; ++c) {
        Expect(pBlock[k * 4 + c] == 10 * k + expected[c].x + 5 * expected[c].y, "section sample");
      }
    }
    delete[] pBlock;
  }
  if (g_nFailures != 0) {
    return 1;
  }
  std::printf("CLine::CreateLine and Round from the headers\n");
  return 0;
}
