#include "TableBuilders.h"

#include <algorithm>
#include <cmath>

namespace mpr::reformat::detail {

namespace {

// The lower neighbour of a position in [0, size - 1] and the fraction past
// it; on the last pixel the upper neighbour is the same pixel with weight 0,
// so that no read leaves the slice. nextAtZero: on a whole position the
// upper neighbour is still the next pixel, with weight 0.
void Neighbours(double d, int size, bool nextAtZero, std::ptrdiff_t* low, std::ptrdiff_t* high,
                double* fraction) {
  const double floor = std::floor(d);
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(floor);
  double f = d - floor;
  if (n >= size - 1) {
    n = size - 1;
    f = 0.0;
  }
  *low = n;
  *high = (f > 0.0 || nextAtZero) && n + 1 < size ? n + 1 : n;
  *fraction = f;
}

}  // namespace

tagCOLUMN_TABLE ColumnStorage::Table() const {
  const bool weights = nTaps == kBilinearTaps;
  return {nColumns,
          nTaps,
          offset.data(),
          weights ? wx0.data() : nullptr,
          weights ? wx1.data() : nullptr,
          weights ? wy0.data() : nullptr,
          weights ? wy1.data() : nullptr};
}

void BuildColumnTable(const StackView& view, const std::vector<Column>& columns,
                      const std::vector<double>& offsets, Sampling sampling, ColumnStorage* table) {
  const std::size_t nAcross = offsets.size();
  const std::size_t nColumns = columns.size();
  const std::size_t samples = nColumns * nAcross;
  const bool bilinear = sampling != Sampling::Nearest;
  table->nColumns = nColumns;
  table->nAcross = nAcross;
  table->nTaps = bilinear ? kBilinearTaps : kNearestTaps;
  table->offset.assign(samples * static_cast<std::size_t>(table->nTaps), 0);
  const std::size_t weights = bilinear ? samples : 0;
  table->wx0.assign(weights, 1.0);
  table->wx1.assign(weights, 0.0);
  table->wy0.assign(weights, 1.0);
  table->wy1.assign(weights, 0.0);
  table->inside.assign(samples, 0);
  // Integer pixels read the next pixel along x even on a whole position:
  // its weight 0 makes its term a zero, which changes no rounded result, and
  // the two pixels of a row stay neighbours, which the kernel loads as one.
  // A float pixel keeps reading the same pixel twice, as an infinite
  // neighbour times 0 would be NaN.
  const bool nextAtZero = view.type != PixelType::Float32;
  const double maxX = static_cast<double>(view.width - 1);
  const double maxY = static_cast<double>(view.height - 1);
  for (std::size_t k = 0; k < nAcross; ++k) {
    const double t = offsets[k];
    for (std::size_t c = 0; c < nColumns; ++c) {
      const Column& col = columns[c];
      const std::size_t e = k * nColumns + c;
      const double x = col.x + t * col.normalX / view.spacingX;
      const double y = col.y + t * col.normalY / view.spacingY;
      // Negated comparisons also keep out a NaN, should one ever arise.
      if (!(x >= 0.0 && x <= maxX && y >= 0.0 && y <= maxY)) {
        continue;
      }
      table->inside[e] = 1;
      std::ptrdiff_t x0, x1, y0, y1;
      double fx, fy;
      Neighbours(x, view.width, nextAtZero, &x0, &x1, &fx);
      Neighbours(y, view.height, false, &y0, &y1, &fy);
      if (!bilinear) {
        // Halves go up: the nearest pixel of a position exactly between two
        // is the later one, as rounding half away from zero does for x >= 0.
        const std::ptrdiff_t xi = fx >= 0.5 ? x1 : x0;
        const std::ptrdiff_t yi = fy >= 0.5 ? y1 : y0;
        table->offset[e] = yi * view.rowStride + xi * view.pixelStride;
        continue;
      }
      std::ptrdiff_t* offset = &table->offset[4 * e];
      offset[0] = y0 * view.rowStride + x0 * view.pixelStride;
      offset[1] = y0 * view.rowStride + x1 * view.pixelStride;
      offset[2] = y1 * view.rowStride + x0 * view.pixelStride;
      offset[3] = y1 * view.rowStride + x1 * view.pixelStride;
      table->wx0[e] = 1.0 - fx;
      table->wx1[e] = fx;
      table->wy0[e] = 1.0 - fy;
      table->wy1[e] = fy;
    }
  }
}

void BuildRowTable(const Stack& stack, std::size_t rows, double pitch, RowOrder order, Sampling sampling,
                   std::vector<double>* positions, std::vector<tagROW_SAMPLE>* rowsOut) {
  const std::vector<double>& slicePositions = stack.positions;
  const std::size_t slices = slicePositions.size();
  const double first = stack.first;
  const double last = stack.last;
  const bool rising = last >= first;
  const double low = std::min(first, last);
  const double high = std::max(first, last);
  const double start = order == RowOrder::FirstSliceFirst ? first : last;
  const double direction = (order == RowOrder::FirstSliceFirst) == rising ? 1.0 : -1.0;
  positions->resize(rows);
  rowsOut->resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    // A product from the start, not a running sum: row r lies exactly
    // r pitches away however many rows come before it.
    const double z = std::min(std::max(start + direction * (static_cast<double>(r) * pitch), low), high);
    (*positions)[r] = z;
    tagROW_SAMPLE& row = (*rowsOut)[r];
    if (slices == 1) {
      row = {0, 0, 1.0, 0.0};
      continue;
    }
    // The interval [k, k + 1] holding z, on positions in either direction.
    std::size_t k;
    if (rising) {
      k = static_cast<std::size_t>(std::upper_bound(slicePositions.begin(), slicePositions.end(), z) -
                                   slicePositions.begin());
    } else {
      k = static_cast<std::size_t>(std::upper_bound(slicePositions.begin(), slicePositions.end(), z,
                                                    [](double a, double b) { return a > b; }) -
                                   slicePositions.begin());
    }
    k = std::min(std::max(k, static_cast<std::size_t>(1)), slices - 1) - 1;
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

std::vector<double> SlabOffsets(std::size_t nAcross, double step) {
  std::vector<double> offsets(nAcross);
  const double centre = 0.5 * static_cast<double>(nAcross - 1);
  for (std::size_t k = 0; k < nAcross; ++k) {
    offsets[k] = (static_cast<double>(k) - centre) * step;
  }
  return offsets;
}

}  // namespace mpr::reformat::detail
