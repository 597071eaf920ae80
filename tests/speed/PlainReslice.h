// The 8-bit reslices and the line path in their plain forms: the linear fill
// column by column, the Bezier reslice with a CLine per flat part in a list
// walked column by column, and the step-by-step walk of CreateLine with the
// general rounding rule. The library's fast forms must reproduce them to the
// bit; they are kept naive on purpose and share no code with the library.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "MPRAPI.h"

namespace plain {

// Nearest integer, exact halves away from zero; NaN 0, saturating.
inline int Round(double x) {
  if (std::isnan(x)) {
    return 0;
  }
  const double t = std::trunc(x);
  if (x > 0) {
    if (t >= static_cast<double>(INT_MAX)) {
      return INT_MAX;
    }
    const int n = static_cast<int>(t);
    return (x - t >= 0.5) ? n + 1 : n;
  }
  if (t <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  const int n = static_cast<int>(t);
  return (t - x >= 0.5) ? n - 1 : n;
}

// The points CreateLine(ptFrom, ptTo) stores: a DDA whose position is
// accumulated in double on both axes, rounded after each step.
inline std::vector<CPoint> LinePoints(CPoint ptFrom, CPoint ptTo) {
  std::vector<CPoint> points;
  const double dx = static_cast<double>(static_cast<long long>(ptTo.x) - ptFrom.x);
  const double dy = static_cast<double>(static_cast<long long>(ptTo.y) - ptFrom.y);
  const double n = (std::fabs(dx) > std::fabs(dy)) ? std::fabs(dx) : std::fabs(dy);
  if (n == 0) {
    return points;
  }
  const double incX = dx / n;
  const double incY = dy / n;
  double x = ptFrom.x;
  double y = ptFrom.y;
  CPoint ptCur = ptFrom;
  for (double nStep = 0; (ptCur.x != ptTo.x || ptCur.y != ptTo.y) && nStep < n; ++nStep) {
    x += incX;
    y += incY;
    ptCur = CPoint(Round(x), Round(y));
    points.push_back(ptCur);
  }
  return points;
}

// Fills columns 0 .. nColumns - 1 of the zeroed image pOut column by column
// from a slope table of nCount records, refilled for every column.
inline void FillLinearRows(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth,
                           int nOutHeight, int nRowStep, unsigned char* pOut) {
  const std::size_t nStride = static_cast<std::size_t>(nOutWidth);
  const int nLastRow = (nCount - 1) * nRowStep;
  std::vector<tagLINE_SLOPE> vSlope(static_cast<std::size_t>(nCount));
  for (int c = 0; c < nColumns; ++c) {
    for (tagLINE_SLOPE& slope : vSlope) {
      slope = tagLINE_SLOPE{0, 0, 0.0};
    }
    for (int i = 0; i + 1 < nCount; ++i) {
      const int p = pSection[static_cast<std::size_t>(i) * nStride + c];
      const int q = pSection[static_cast<std::size_t>(i + 1) * nStride + c];
      vSlope[i].nBase = p;
      vSlope[i].nStartRow = i * nRowStep;
      vSlope[i].dSlope = static_cast<double>(q - p) / nRowStep;
    }
    for (int r = 0; r < nOutHeight; ++r) {
      const int k = r / nRowStep;
      unsigned char nValue = 0;
      if (k < nCount - 1) {
        const tagLINE_SLOPE& slope = vSlope[k];
        const double dValue = (r - slope.nStartRow) * slope.dSlope + slope.nBase;
        nValue = static_cast<unsigned char>(static_cast<int>(dValue) & 0xFF);
      } else if (r == nLastRow) {
        nValue = pSection[static_cast<std::size_t>(nCount - 1) * nStride + c];
      }
      pOut[static_cast<std::size_t>(r) * nStride + c] = nValue;
    }
  }
}

struct tagPLAIN_PT {
  double x;
  double y;
};

// The recursive flattening of one cubic piece; appends each flat part's
// rounded ends to vParts, in curve order.
inline void FlattenPiece(const tagPLAIN_PT* pPt, int nDepth, std::vector<CPoint>& vParts) {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(pPt[i].x) || !std::isfinite(pPt[i].y)) {
      return;
    }
  }
  const double a = pPt[3].y - pPt[0].y;
  const double b = pPt[0].x - pPt[3].x;
  const double c = -b * pPt[0].y - pPt[0].x * a;
  const double D = a * a + b * b;
  const double d1 = (a * pPt[1].x + b * pPt[1].y) + c;
  const double d2 = (a * pPt[2].x + b * pPt[2].y) + c;
  bool bNearStart = true;
  for (int i = 1; i < 4; ++i) {
    const double dx = pPt[i].x - pPt[0].x;
    const double dy = pPt[i].y - pPt[0].y;
    bNearStart = bNearStart && dx * dx + dy * dy < 1.0;
  }
  if ((d1 * d1 < D && d2 * d2 < D) || bNearStart || nDepth >= 16) {
    auto fnInt = [](double v) { return v > -2147483648.5 && v < 2147483647.5; };
    if (!fnInt(pPt[0].x) || !fnInt(pPt[0].y) || !fnInt(pPt[3].x) || !fnInt(pPt[3].y)) {
      return;
    }
    const CPoint ptFrom(Round(pPt[0].x), Round(pPt[0].y));
    const CPoint ptTo(Round(pPt[3].x), Round(pPt[3].y));
    vParts.push_back(ptFrom);
    vParts.push_back(ptTo);
    return;
  }
  const tagPLAIN_PT s01 = {pPt[0].x + pPt[1].x, pPt[0].y + pPt[1].y};
  const tagPLAIN_PT s12 = {pPt[1].x + pPt[2].x, pPt[1].y + pPt[2].y};
  const tagPLAIN_PT s23 = {pPt[2].x + pPt[3].x, pPt[2].y + pPt[3].y};
  const tagPLAIN_PT s012 = {s01.x + s12.x, s01.y + s12.y};
  const tagPLAIN_PT s123 = {s12.x + s23.x, s12.y + s23.y};
  const tagPLAIN_PT s0123 = {s012.x + s123.x, s012.y + s123.y};
  const tagPLAIN_PT ptMid = {s0123.x / 8, s0123.y / 8};
  const tagPLAIN_PT left[4] = {pPt[0], {s01.x / 2, s01.y / 2}, {s012.x / 4, s012.y / 4}, ptMid};
  const tagPLAIN_PT right[4] = {ptMid, {s123.x / 4, s123.y / 4}, {s23.x / 2, s23.y / 2}, pPt[3]};
  FlattenPiece(left, nDepth + 1, vParts);
  FlattenPiece(right, nDepth + 1, vParts);
}

// What the Bezier reslice leaves behind.
struct tagBEZIER_RESULT {
  std::vector<unsigned char> vImage;  // nWidth x nHeight, row-major
  std::vector<tagPT_COLOR> vSamples;  // the last column's samples with their mends
};

// The Bezier reslice of the nCount x nWidth section block, column by column:
// each column's samples are mended and cut into pieces, every flat part
// becomes a point list, and the lists' points are written in order, after
// the points of vLeftovers in column 0 only.
inline tagBEZIER_RESULT BezierReslice(const unsigned char* pSection, int nCount, int nWidth, int nHeight,
                                      int nRowStep, const std::vector<std::vector<CPoint>>& vLeftovers) {
  tagBEZIER_RESULT result;
  result.vImage.assign(static_cast<std::size_t>(nWidth) * nHeight, 0);
  const std::size_t nStride = static_cast<std::size_t>(nWidth);
  for (int j = 0; j < nWidth; ++j) {
    std::vector<tagPT_COLOR> vSamples;
    for (int i = 0; i < nCount; ++i) {
      tagPT_COLOR ptColor;
      ptColor.ptPos = CPoint(j, i * nRowStep);
      ptColor.nColor = pSection[static_cast<std::size_t>(i) * nStride + j];
      vSamples.push_back(ptColor);
    }
    const unsigned nRemainder = (static_cast<unsigned>(vSamples.size()) - 1u) % 3u;
    if (nRemainder != 0) {
      const tagPT_COLOR ptColorMend = vSamples.back();
      vSamples.push_back(ptColorMend);
      if (nRemainder == 1) {
        vSamples.push_back(ptColorMend);
      }
    }
    result.vImage[j] = pSection[j];
    auto fnPlot = [&](CPoint pt) {
      if (pt.x >= 0 && pt.x < nHeight) {
        result.vImage[static_cast<std::size_t>(pt.x) * nStride + j] =
            static_cast<unsigned char>(static_cast<unsigned int>(pt.y));
      }
    };
    if (j == 0) {
      for (const std::vector<CPoint>& vLine : vLeftovers) {
        for (CPoint pt : vLine) {
          fnPlot(pt);
        }
      }
    }
    for (std::size_t i = 0; i + 1 < vSamples.size(); i += 3) {
      tagPLAIN_PT piece[4];
      for (int k = 0; k < 4; ++k) {
        piece[k] = {static_cast<double>(vSamples[i + k].ptPos.y),
                    static_cast<double>(vSamples[i + k].nColor)};
      }
      // A piece whose control polygon takes more than 2^24 raster steps is
      // left out.
      double dSteps = 0;
      for (int k = 0; k < 3; ++k) {
        dSteps += std::max(std::fabs(piece[k + 1].x - piece[k].x), std::fabs(piece[k + 1].y - piece[k].y));
      }
      std::vector<CPoint> vParts;
      if (dSteps <= 16777216.0) {
        FlattenPiece(piece, 0, vParts);
      }
      for (std::size_t p = 0; p < vParts.size(); p += 2) {
        for (CPoint pt : LinePoints(vParts[p], vParts[p + 1])) {
          fnPlot(pt);
        }
      }
    }
    result.vSamples = vSamples;
  }
  return result;
}

}  // namespace plain
