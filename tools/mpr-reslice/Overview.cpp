/*
 * Draws a section line or a polyline over a grey slice and returns the picture as RGB. Both entry
 * points work on one buffer in the same order: the grey values are spread to three channels, the
 * segments are drawn, and the start disc goes on last so that it covers the line. Line and disc
 * reach the buffer through Paint, which drops what lies off the slice, so neither needs clipping
 * of its own.
 */
#include "Overview.h"

#include <algorithm>
#include <cstdlib>

namespace mprtool {
namespace {

void Paint(std::vector<std::uint8_t>* rgb, int nWidth, int nHeight, int nX, int nY,
           const std::uint8_t* colour) {
  if (nX < 0 || nY < 0 || nX >= nWidth || nY >= nHeight) {
    return;
  }
  std::uint8_t* p = rgb->data() + (static_cast<std::size_t>(nY) * nWidth + nX) * 3;
  p[0] = colour[0];
  p[1] = colour[1];
  p[2] = colour[2];
}

// Bresenham: every pixel the line crosses, one per step along the longer axis.
void DrawSegment(std::vector<std::uint8_t>* rgb, int nWidth, int nHeight, int x0, int y0, int x1, int y1) {
  // 64-bit, because the difference of two ints, and twice the error below, may not fit an int.
  const long long nDx = std::llabs(static_cast<long long>(x1) - x0);
  const long long nDy = -std::llabs(static_cast<long long>(y1) - y0);
  const int nStepX = x0 < x1 ? 1 : -1;
  const int nStepY = y0 < y1 ? 1 : -1;
  long long nError = nDx + nDy;
  long long nX = x0;
  long long nY = y0;
  for (;;) {
    Paint(rgb, nWidth, nHeight, static_cast<int>(nX), static_cast<int>(nY), kLineRgb);
    if (nX == x1 && nY == y1) {
      break;
    }
    // From (0,0) to (3,1) the error starts at 3 - 1 = 2 and the pixels are (0,0), (1,0), (2,1),
    // (3,1): at x = 1 twice is 2, which passes both tests, so that step is diagonal.
    const long long twice = 2 * nError;
    if (twice >= nDy) {
      nError += nDy;
      nX += nStepX;
    }
    if (twice <= nDx) {
      nError += nDx;
      nY += nStepY;
    }
  }
}

std::vector<std::uint8_t> GreyToRgb(const std::uint8_t* grey, int nWidth, int nHeight) {
  const std::size_t pixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
  std::vector<std::uint8_t> rgb(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
  }
  return rgb;
}

void DrawStartMark(std::vector<std::uint8_t>* rgb, int nWidth, int nHeight, int x0, int y0) {
  const int radius = StartMarkRadius(nWidth, nHeight);
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx * dx + dy * dy <= radius * radius) {
        Paint(rgb, nWidth, nHeight, x0 + dx, y0 + dy, kStartRgb);
      }
    }
  }
}

}  // namespace

// A 512x512 slice gives 512 / 40 = 12; below 160 pixels on the shorter side the minimum of 3 takes
// over.
int StartMarkRadius(int nWidth, int nHeight) { return std::max(3, std::min(nWidth, nHeight) / 40); }

std::vector<std::uint8_t> DrawOverview(const std::uint8_t* grey, int nWidth, int nHeight, int x0, int y0,
                                       int x1, int y1) {
  std::vector<std::uint8_t> rgb = GreyToRgb(grey, nWidth, nHeight);
  DrawSegment(&rgb, nWidth, nHeight, x0, y0, x1, y1);
  DrawStartMark(&rgb, nWidth, nHeight, x0, y0);
  return rgb;
}

std::vector<std::uint8_t> DrawPathOverview(const std::uint8_t* grey, int nWidth, int nHeight,
                                           const std::vector<int>& vecPoints) {
  std::vector<std::uint8_t> rgb = GreyToRgb(grey, nWidth, nHeight);
  // i is the x of a segment's end point, so three points (6 numbers) give i = 2 and 4; a single
  // point draws no segment but still gets its disc.
  for (std::size_t i = 2; i + 1 < vecPoints.size(); i += 2) {
    DrawSegment(&rgb, nWidth, nHeight, vecPoints[i - 2], vecPoints[i - 1], vecPoints[i], vecPoints[i + 1]);
  }
  if (vecPoints.size() >= 2) {
    DrawStartMark(&rgb, nWidth, nHeight, vecPoints[0], vecPoints[1]);
  }
  return rgb;
}

}  // namespace mprtool
