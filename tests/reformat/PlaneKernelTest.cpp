// The plane kernel: every instruction-set copy gives the same bits as the
// plain per-sample form of its contract, at the stack's edges, outside it,
// at the pixel type's extremes and on stacks one pixel, row or slice thin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "PlaneKernel.h"

namespace {

namespace dt = mpr::reformat::detail;

// The contract, sample by sample, with the clamp and the choice the copies
// leave out.
template <class T>
T Plain(const dt::LinearRow& row, T fill, std::size_t c) {
  const double dc = static_cast<double>(c);
  double x = row.x0 + dc * row.dx;
  double y = row.y0 + dc * row.dy;
  double z = row.z0 + dc * row.dz;
  if (!(x >= -row.slack && x <= row.nx - 1 + row.slack && y >= -row.slack && y <= row.ny - 1 + row.slack &&
        z >= -row.slack && z <= row.nk - 1 + row.slack)) {
    return fill;
  }
  x = std::min(std::max(x, 0.0), row.nx - 1.0);
  y = std::min(std::max(y, 0.0), row.ny - 1.0);
  z = std::min(std::max(z, 0.0), row.nk - 1.0);
  const int ix = std::min(static_cast<int>(std::floor(x)), std::max(row.nx - 2, 0));
  const int iy = std::min(static_cast<int>(std::floor(y)), std::max(row.ny - 2, 0));
  const int k = std::min(static_cast<int>(std::floor(z)), std::max(row.nk - 2, 0));
  const double fx = x - ix;
  const double fy = y - iy;
  const double fz = z - k;
  auto pixel = [&](int kk, int xx, int yy) {
    T v;
    std::memcpy(&v, row.bases[kk] + yy * row.rowStride + xx * row.pixelStride, sizeof v);
    return static_cast<double>(v);
  };
  auto slice = [&](int kk) {
    const int x1 = std::min(ix + 1, row.nx - 1);
    const int y1 = std::min(iy + 1, row.ny - 1);
    const double top = pixel(kk, ix, iy) + fx * (pixel(kk, x1, iy) - pixel(kk, ix, iy));
    const double bottom = pixel(kk, ix, y1) + fx * (pixel(kk, x1, y1) - pixel(kk, ix, y1));
    return top + fy * (bottom - top);
  };
  double v = slice(k);
  if (fz != 0.0) {
    v += fz * (slice(k + 1) - v);
  }
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  v = std::min(std::max(v, lo), hi);
  const double r = std::trunc(v);
  const double rest = v - r;
  return static_cast<T>(r + (rest >= 0.5 ? 1.0 : rest <= -0.5 ? -1.0 : 0.0));
}

struct Shape {
  int nx, ny, nk;
  double x0, y0, z0, dx, dy, dz;
};

template <class T>
class PlaneKernelTypedTest : public ::testing::Test {};
using Types = ::testing::Types<std::uint8_t, std::int16_t, std::uint16_t>;
TYPED_TEST_SUITE(PlaneKernelTypedTest, Types);

TYPED_TEST(PlaneKernelTypedTest, EveryCopyIsThePlainForm) {
  using T = TypeParam;
  const Shape shapes[] = {
      {37, 29, 11, -2.3, 14.1, -1.7, 0.37, 0.09, 0.11},   // in through one side, out through another
      {37, 29, 11, 36.0, 28.0, 10.0, -0.25, -0.2, -0.1},  // from the far corner exactly
      {16, 16, 5, 0.0, 0.0, 0.0, 1.0, 1.0, 0.25},         // on whole pixels and slices
      {1, 19, 7, 0.0, -1.0, 0.5, 0.0, 0.31, 0.07},        // one pixel wide
      {23, 1, 1, -0.5, 0.0, 0.0, 0.17, 0.0, 0.0},         // one row, one slice
      {9, 9, 3, 4.0, NAN, 1.0, 0.1, 0.1, 0.1},            // not a number
      {9, 9, 3, 1e300, 4.0, 1.0, -1e299, 0.0, 0.0},       // far outside, coming in
      {12, 10, 4, 5.5, 4.5, 1.5, 1e-10, -1e-10, 1e-12},   // the same spot over and over
  };
  // Packed rows (read as pixel pairs), and every other pixel of a padded row.
  for (const int nPad : {1, 2}) {
    for (const Shape& shape : shapes) {
      std::vector<std::vector<T>> slices(static_cast<std::size_t>(shape.nk));
      std::vector<const char*> bases;
      std::uint32_t seed = 12345;
      for (auto& slice : slices) {
        slice.resize(static_cast<std::size_t>(shape.nx) * shape.ny * nPad);
        for (T& v : slice) {
          seed = seed * 1664525u + 1013904223u;
          // The type's extremes often, so that a value past them would show.
          const int pick = static_cast<int>(seed >> 28);
          v = pick < 4   ? std::numeric_limits<T>::max()
              : pick < 8 ? std::numeric_limits<T>::min()
                         : static_cast<T>(seed >> 12);
        }
        bases.push_back(reinterpret_cast<const char*>(slice.data()));
      }
      dt::LinearRow row{bases.data(),
                        shape.nx,
                        shape.ny,
                        shape.nk,
                        static_cast<std::ptrdiff_t>(sizeof(T)) * nPad,
                        static_cast<std::ptrdiff_t>(sizeof(T) * shape.nx) * nPad,
                        1e-9,
                        shape.x0,
                        shape.y0,
                        shape.z0,
                        shape.dx,
                        shape.dy,
                        shape.dz,
                        150};
      const T fill = static_cast<T>(7);
      std::vector<T> plain(row.columns);
      for (std::size_t c = 0; c < row.columns; ++c) {
        plain[c] = Plain<T>(row, fill, c);
      }
      for (mpr::eKERNEL kernel : {mpr::eKERNEL::Portable, mpr::eKERNEL::Avx2, mpr::eKERNEL::Avx512}) {
        if (!mpr::KernelAvailable(kernel)) {
          continue;
        }
        std::vector<T> out(row.columns);
        dt::LinearEvenRow<T>(row, fill, out.data(), kernel);
        EXPECT_EQ(out, plain) << "copy " << static_cast<int>(kernel) << ", shape " << shape.nx << "x"
                              << shape.ny << "x" << shape.nk << " from " << shape.x0 << ", stride " << nPad;
      }
    }
  }
}

}  // namespace

namespace {

// A slab's layers: every copy's unrounded values and its fold of them give
// the same bits as the plain fold (maximum or minimum, sum in layer order,
// count of inside samples) of the copies' common values.
TEST(PlaneKernelSlabTest, EveryCopyFoldsAsThePlainForm) {
  const int nx = 21, ny = 17, nk = 6;
  std::vector<std::vector<std::int16_t>> slices(nk);
  std::vector<const char*> bases;
  std::uint32_t seed = 99;
  for (auto& slice : slices) {
    slice.resize(static_cast<std::size_t>(nx) * ny);
    for (std::int16_t& v : slice) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<std::int16_t>(seed >> 16);
    }
    bases.push_back(reinterpret_cast<const char*>(slice.data()));
  }
  const std::size_t n = 61;
  for (const bool bMax : {true, false}) {
    std::vector<std::vector<double>> folds;
    for (mpr::eKERNEL kernel : {mpr::eKERNEL::Portable, mpr::eKERNEL::Avx2, mpr::eKERNEL::Avx512}) {
      if (!mpr::KernelAvailable(kernel)) {
        continue;
      }
      std::vector<double> best(n, bMax ? -INFINITY : INFINITY), sum(n, 0.0), count(n, 0.0);
      std::vector<double> plainBest = best, plainSum = sum, plainCount = count;
      for (int layer = 0; layer < 9; ++layer) {
        // Each layer shifted across the stack, in and out of it.
        dt::LinearRow row{
            bases.data(),       nx,   ny,   nk,   2, 2 * nx, 1e-9, -3.0 + 0.9 * layer, 2.0 + 0.4 * layer,
            -1.0 + 0.8 * layer, 0.41, 0.17, 0.03, n};
        std::vector<double> values(n);
        std::vector<unsigned char> inside(n);
        dt::LinearEvenValues<std::int16_t>(row, values.data(), inside.data(), kernel);
        for (std::size_t c = 0; c < n; ++c) {
          if (inside[c] != 0) {
            // The values round to the plain form's pixels.
            ASSERT_EQ(Plain<std::int16_t>(row, 0, c), static_cast<std::int16_t>(std::round(values[c])));
            if (bMax ? values[c] > plainBest[c] : values[c] < plainBest[c]) {
              plainBest[c] = values[c];
            }
            plainSum[c] += values[c];
            plainCount[c] += 1.0;
          }
        }
        dt::FoldSlabLayer(values.data(), inside.data(), n, bMax, best.data(), sum.data(), count.data(),
                          kernel);
      }
      EXPECT_EQ(best, plainBest);
      EXPECT_EQ(sum, plainSum);
      EXPECT_EQ(count, plainCount);
      best.insert(best.end(), sum.begin(), sum.end());
      folds.push_back(best);
    }
    for (const std::vector<double>& fold : folds) {
      EXPECT_EQ(fold, folds.front());
    }
  }
}

}  // namespace
