#include "TableBuilders.h"

#include <algorithm>
#include <cmath>

namespace mpr::reformat::detail {

namespace {

// The lower neighbour of a position in [0, nSize - 1] and the fraction past
// it; on the last pixel the upper neighbour is the same pixel with weight 0,
// so that no read leaves the slice. bNextAtZero: on a whole position the
// upper neighbour is still the next pixel, with weight 0.
void Neighbours(double d, int nSize, bool bNextAtZero, std::ptrdiff_t* pLow, std::ptrdiff_t* pHigh,
                double* pFraction) {
  const double dFloor = std::floor(d);
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(dFloor);
  double f = d - dFloor;
  if (n >= nSize - 1) {
    n = nSize - 1;
    f = 0.0;
  }
  *pLow = n;
  *pHigh = (f > 0.0 || bNextAtZero) && n + 1 < nSize ? n + 1 : n;
  *pFraction = f;
}

}  // namespace

tagCOLUMN_TABLE tagCOLUMN_STORAGE::Table() const {
  const bool bWeights = nTaps == kBilinearTaps;
  return {nColumns,
          nTaps,
          offset.data(),
          bWeights ? wx0.data() : nullptr,
          bWeights ? wx1.data() : nullptr,
          bWeights ? wy0.data() : nullptr,
          bWeights ? wy1.data() : nullptr};
}

void BuildColumnTable(const StackView& view, const std::vector<Column>& columns,
                      const std::vector<double>& dOffsets, Sampling sampling, tagCOLUMN_STORAGE* pTable) {
  const std::size_t nAcross = dOffsets.size();
  const std::size_t nColumns = columns.size();
  const std::size_t nSamples = nColumns * nAcross;
  const bool bBilinear = sampling != Sampling::Nearest;
  pTable->nColumns = nColumns;
  pTable->nAcross = nAcross;
  pTable->nTaps = bBilinear ? kBilinearTaps : kNearestTaps;
  pTable->offset.assign(nSamples * static_cast<std::size_t>(pTable->nTaps), 0);
  const std::size_t nWeights = bBilinear ? nSamples : 0;
  pTable->wx0.assign(nWeights, 1.0);
  pTable->wx1.assign(nWeights, 0.0);
  pTable->wy0.assign(nWeights, 1.0);
  pTable->wy1.assign(nWeights, 0.0);
  pTable->inside.assign(nSamples, 0);
  // Integer pixels read the next pixel along x even on a whole position:
  // its weight 0 makes its term a zero, which changes no rounded result, and
  // the two pixels of a row stay neighbours, which the kernel loads as one.
  // A float pixel keeps reading the same pixel twice, as an infinite
  // neighbour times 0 would be NaN.
  const bool bNextAtZero = view.type != PixelType::Float32;
  const double dMaxX = static_cast<double>(view.width - 1);
  const double dMaxY = static_cast<double>(view.height - 1);
  for (std::size_t k = 0; k < nAcross; ++k) {
    const double t = dOffsets[k];
    for (std::size_t c = 0; c < nColumns; ++c) {
      const Column& col = columns[c];
      const std::size_t e = k * nColumns + c;
      const double x = col.x + t * col.normalX / view.spacingX;
      const double y = col.y + t * col.normalY / view.spacingY;
      // Negated comparisons also keep out a NaN, should one ever arise.
      if (!(x >= 0.0 && x <= dMaxX && y >= 0.0 && y <= dMaxY)) {
        continue;
      }
      pTable->inside[e] = 1;
      std::ptrdiff_t x0, x1, y0, y1;
      double fx, fy;
      Neighbours(x, view.width, bNextAtZero, &x0, &x1, &fx);
      Neighbours(y, view.height, false, &y0, &y1, &fy);
      if (!bBilinear) {
        // Halves go up: the nearest pixel of a position exactly between two
        // is the later one, as rounding half away from zero does for x >= 0.
        const std::ptrdiff_t xi = fx >= 0.5 ? x1 : x0;
        const std::ptrdiff_t yi = fy >= 0.5 ? y1 : y0;
        pTable->offset[e] = yi * view.rowStride + xi * view.pixelStride;
        continue;
      }
      std::ptrdiff_t* pOffset = &pTable->offset[4 * e];
      pOffset[0] = y0 * view.rowStride + x0 * view.pixelStride;
      pOffset[1] = y0 * view.rowStride + x1 * view.pixelStride;
      pOffset[2] = y1 * view.rowStride + x0 * view.pixelStride;
      pOffset[3] = y1 * view.rowStride + x1 * view.pixelStride;
      pTable->wx0[e] = 1.0 - fx;
      pTable->wx1[e] = fx;
      pTable->wy0[e] = 1.0 - fy;
      pTable->wy1[e] = fy;
    }
  }
}

void BuildRowTable(const tagSTACK& stack, std::size_t nRows, double dPitch, RowOrder order, Sampling sampling,
                   std::vector<double>* pPositions, std::vector<tagROW_SAMPLE>* pRows) {
  const std::vector<double>& slicePositions = stack.positions;
  const std::size_t nSlices = slicePositions.size();
  const double dFirst = stack.dFirst;
  const double dLast = stack.dLast;
  const bool bRising = dLast >= dFirst;
  const double dLow = std::min(dFirst, dLast);
  const double dHigh = std::max(dFirst, dLast);
  const double dStart = order == RowOrder::FirstSliceFirst ? dFirst : dLast;
  const double dDirection = (order == RowOrder::FirstSliceFirst) == bRising ? 1.0 : -1.0;
  pPositions->resize(nRows);
  pRows->resize(nRows);
  for (std::size_t r = 0; r < nRows; ++r) {
    // A product from the start, not a running sum: row r lies exactly
    // r pitches away however many rows come before it.
    const double z = std::min(std::max(dStart + dDirection * (static_cast<double>(r) * dPitch), dLow), dHigh);
    (*pPositions)[r] = z;
    tagROW_SAMPLE& row = (*pRows)[r];
    if (nSlices == 1) {
      row = {0, 0, 1.0, 0.0};
      continue;
    }
    // The interval [k, k + 1] holding z, on positions in either direction.
    std::size_t k;
    if (bRising) {
      k = static_cast<std::size_t>(std::upper_bound(slicePositions.begin(), slicePositions.end(), z) -
                                   slicePositions.begin());
    } else {
      k = static_cast<std::size_t>(std::upper_bound(slicePositions.begin(), slicePositions.end(), z,
                                                    [](double a, double b) { return a > b; }) -
                                   slicePositions.begin());
    }
    k = std::min(std::max(k, static_cast<std::size_t>(1)), nSlices - 1) - 1;
    const double f =
        std::min(std::max((z - slicePositions[k]) / (slicePositions[k + 1] - slicePositions[k]), 0.0), 1.0);
    const int n0 = static_cast<int>(k);
    const int n1 = static_cast<int>(k + 1);
    if (sampling == Sampling::Nearest) {
      const int n = f >= 0.5 ? n1 : n0;
      row = {n, n, 1.0, 0.0};
    } else if (f == 0.0) {
      row = {n0, n0, 1.0, 0.0};
    } else if (f == 1.0) {
      row = {n1, n1, 1.0, 0.0};
    } else {
      row = {n0, n1, 1.0 - f, f};
    }
  }
}

std::vector<double> SlabOffsets(std::size_t nAcross, double dStep) {
  std::vector<double> offsets(nAcross);
  const double dCentre = 0.5 * static_cast<double>(nAcross - 1);
  for (std::size_t k = 0; k < nAcross; ++k) {
    offsets[k] = (static_cast<double>(k) - dCentre) * dStep;
  }
  return offsets;
}

}  // namespace mpr::reformat::detail
