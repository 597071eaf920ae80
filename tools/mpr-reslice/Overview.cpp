/*
 * Turns a grey slice into an RGB picture and paints a line or polyline on it, then a disc on the
 * first point. The disc comes last so that the line does not cover it. Coloured pixels go through
 * Paint, which does the clipping, so line ends and discs may lie outside the slice.
 */
#include "Overview.h"

#include <algorithm>
#include <cstdlib>

namespace mprtool {
namespace {

void Paint(std::vector<std::uint8_t>* pRgb, int nWidth, int nHeight, int nX, int nY,
           const std::uint8_t* pColour) {
  if (nX < 0 || nY < 0 || nX >= nWidth || nY >= nHeight) {
    return;
  }
  std::uint8_t* p = pRgb->data() + (static_cast<std::size_t>(nY) * nWidth + nX) * 3;
  p[0] = pColour[0];
  p[1] = pColour[1];
  p[2] = pColour[2];
}

// Bresenham: every pixel the line crosses, one per step along the longer axis.
void DrawSegment(std::vector<std::uint8_t>* pRgb, int nWidth, int nHeight, int nX0, int nY0, int nX1,
                 int nY1) {
  const long long nDx = std::llabs(static_cast<long long>(nX1) - nX0);
  const long long nDy = -std::llabs(static_cast<long long>(nY1) - nY0);
  const int nStepX = nX0 < nX1 ? 1 : -1;
  const int nStepY = nY0 < nY1 ? 1 : -1;
  // The error term decides the steps: (0, 0) to (3, 1) starts with nDx = 3, nDy = -1, nError = 2
  // and paints (0, 0), (1, 0), (2, 1), (3, 1). Both tests below use nTwice from before the step,
  // so one pass can move diagonally. Equal ends paint one pixel.
  long long nError = nDx + nDy;
  long long nX = nX0;
  long long nY = nY0;
  for (;;) {
    Paint(pRgb, nWidth, nHeight, static_cast<int>(nX), static_cast<int>(nY), kLineRgb);
    if (nX == nX1 && nY == nY1) {
      break;
    }
    const long long nTwice = 2 * nError;
    if (nTwice >= nDy) {
      nError += nDy;
      nX += nStepX;
    }
    if (nTwice <= nDx) {
      nError += nDx;
      nY += nStepY;
    }
  }
}

std::vector<std::uint8_t> GreyToRgb(const std::uint8_t* pGrey, int nWidth, int nHeight) {
  const std::size_t nPixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
  std::vector<std::uint8_t> vecRgb(nPixels * 3);
  for (std::size_t i = 0; i < nPixels; ++i) {
    vecRgb[3 * i] = vecRgb[3 * i + 1] = vecRgb[3 * i + 2] = pGrey[i];
  }
  return vecRgb;
}

void DrawStartMark(std::vector<std::uint8_t>* pRgb, int nWidth, int nHeight, int nX0, int nY0) {
  const int nRadius = StartMarkRadius(nWidth, nHeight);
  for (int dy = -nRadius; dy <= nRadius; ++dy) {
    for (int dx = -nRadius; dx <= nRadius; ++dx) {
      // With radius 3, the offset (2, 2) is inside since 8 <= 9, and (3, 1) is outside since 10 >
      // 9.
      if (dx * dx + dy * dy <= nRadius * nRadius) {
        Paint(pRgb, nWidth, nHeight, nX0 + dx, nY0 + dy, kStartRgb);
      }
    }
  }
}

}  // namespace

// The shorter side rules: 512 x 256 gives 256 / 40 = 6, while 100 x 80 gives 2, which is raised to
// 3.
int StartMarkRadius(int nWidth, int nHeight) { return std::max(3, std::min(nWidth, nHeight) / 40); }

std::vector<std::uint8_t> DrawOverview(const std::uint8_t* pGrey, int nWidth, int nHeight, int nX0, int nY0,
                                       int nX1, int nY1) {
  std::vector<std::uint8_t> vecRgb = GreyToRgb(pGrey, nWidth, nHeight);
  DrawSegment(&vecRgb, nWidth, nHeight, nX0, nY0, nX1, nY1);
  DrawStartMark(&vecRgb, nWidth, nHeight, nX0, nY0);
  return vecRgb;
}

std::vector<std::uint8_t> DrawPathOverview(const std::uint8_t* pGrey, int nWidth, int nHeight,
                                           const std::vector<int>& vecPoints) {
  std::vector<std::uint8_t> vecRgb = GreyToRgb(pGrey, nWidth, nHeight);
  // i is the index of the x of a segment's end, so six values give segments at 2 and 4. A single
  // point gets only the disc, and an odd last value is ignored.
  for (std::size_t i = 2; i + 1 < vecPoints.size(); i += 2) {
    DrawSegment(&vecRgb, nWidth, nHeight, vecPoints[i - 2], vecPoints[i - 1], vecPoints[i], vecPoints[i + 1]);
  }
  if (vecPoints.size() >= 2) {
    DrawStartMark(&vecRgb, nWidth, nHeight, vecPoints[0], vecPoints[1]);
  }
  return vecRgb;
}

}  // namespace mprtool
