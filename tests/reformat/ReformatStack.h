// A test's own stack for the reformat API: slices of any pixel type held in
// vectors, with the plain double-precision reference the library is checked
// against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mpr/reformat/Reformat.h"

namespace reformat_test {

namespace rf = mpr::reformat;

// Declared without a body, so only the four pixel types specialised below can be turned into a
// PixelType; CStack's constructor depends on this.
template <class T>
constexpr rf::PixelType TypeOf();
template <>
constexpr rf::PixelType TypeOf<std::uint8_t>() {
  return rf::PixelType::UInt8;
}
template <>
constexpr rf::PixelType TypeOf<std::int16_t>() {
  return rf::PixelType::Int16;
}
template <>
constexpr rf::PixelType TypeOf<std::uint16_t>() {
  return rf::PixelType::UInt16;
}
template <>
constexpr rf::PixelType TypeOf<float>() {
  return rf::PixelType::Float32;
}

// Rounded half away from zero and clamped to T, written out plainly.
template <class T>
double Quantize(double v) {
  // Floats must leave here: numeric_limits<float>::min() is the smallest positive normal value, so
  // the clamp below would turn every negative into it.
  if (std::is_floating_point_v<T>) {
    return static_cast<double>(static_cast<float>(v));
  }
  // For uint8_t, 2.5 gives 3, 300 gives 255 and -7 gives 0. A NaN passes through both comparisons
  // unchanged.
  const double r = std::round(v);
  return std::min(std::max(r, static_cast<double>(std::numeric_limits<T>::min())),
                  static_cast<double>(std::numeric_limits<T>::max()));
}

template <class T>
class CStack {
 public:
  // nCount slices of nWidth x nHeight at positions (mm), value fn(x, y, k).
  template <class FN>
  CStack(int nWidth, int nHeight, std::vector<double> positions, double dSpacingX, double dSpacingY, FN fn)
      : m_nWidth(nWidth), m_nHeight(nHeight), m_positions(std::move(positions)) {
    // Read from the member, because the positions parameter has already been moved from.
    const int nCount = static_cast<int>(m_positions.size());
    m_slices.resize(static_cast<std::size_t>(nCount));
    for (int k = 0; k < nCount; ++k) {
      std::vector<T>& slice = m_slices[static_cast<std::size_t>(k)];
      slice.resize(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
      for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
          // A plain cast, neither rounded nor clamped: fn must return values that T can hold, and
          // 2.9 is stored as 2 in an integer stack.
          slice[static_cast<std::size_t>(y) * nWidth + x] = static_cast<T>(fn(x, y, k));
        }
      }
    }
    // Addresses are taken only once every slice has its final size, since a later resize could
    // move the samples.
    for (auto& slice : m_slices) {
      m_pointers.push_back(slice.data());
    }
    m_view = rf::StackView::Slices(TypeOf<T>(), m_pointers.data(), nWidth, nHeight, nCount, dSpacingX,
                                   dSpacingY, m_positions.data());
  }

  const rf::StackView& View() const { return m_view; }
  rf::StackView& View() { return m_view; }
  double Pixel(int x, int y, int k) const {
    return static_cast<double>(
        m_slices[static_cast<std::size_t>(k)][static_cast<std::size_t>(y) * m_nWidth + x]);
  }
  const std::vector<T>& Slice(int k) const { return m_slices[static_cast<std::size_t>(k)]; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int Count() const { return static_cast<int>(m_positions.size()); }
  const std::vector<double>& Positions() const { return m_positions; }

  // The plain reference: trilinear (or nearest) at (x, y) pixels and z mm,
  // or nullopt-like NaN outside [0, w-1] x [0, h-1].
  double Sample(double x, double y, double z, bool bLinear) const {
    // Written as a negated test so that a NaN x or y also lands here. z is not checked: beyond the
    // end slices it extrapolates.
    if (!(x >= 0 && x <= m_nWidth - 1 && y >= 0 && y <= m_nHeight - 1)) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    const int nCount = Count();
    int k = 0;
    double fz = 0.0;
    if (nCount > 1) {
      const bool bRising = m_positions.back() > m_positions.front();
      // Finds the pair k, k+1 around z and stops at the last pair. With positions 0, 1, 2, 3 and z
      // = 1.5, k is 1 and fz is 0.5; falling positions only flip the comparison, and fz keeps its
      // sign.
      for (k = 0; k + 2 < nCount; ++k) {
        if (bRising ? z <= m_positions[k + 1] : z >= m_positions[k + 1]) {
          break;
        }
      }
      fz = (z - m_positions[k]) / (m_positions[k + 1] - m_positions[k]);
    }
    if (!bLinear) {
      // Halves go to the higher index, in z as in x and y.
      const int kn = fz >= 0.5 ? k + 1 : k;
      return Pixel(static_cast<int>(std::floor(x + 0.5)), static_cast<int>(std::floor(y + 0.5)), kn);
    }
    auto inSlice = [&](int kk) {
      const int x0 = static_cast<int>(std::floor(x));
      const int y0 = static_cast<int>(std::floor(y));
      // On the last column fx is 0, so the clamped neighbour has no weight and only keeps the read
      // in bounds.
      const int x1 = std::min(x0 + 1, m_nWidth - 1);
      const int y1 = std::min(y0 + 1, m_nHeight - 1);
      const double fx = x - x0;
      const double fy = y - y0;
      return (1 - fy) * ((1 - fx) * Pixel(x0, y0, kk) + fx * Pixel(x1, y0, kk)) +
             fy * ((1 - fx) * Pixel(x0, y1, kk) + fx * Pixel(x1, y1, kk));
    };
    const double a = inSlice(k);
    // A single slice always has fz 0 and returns here, as there is no slice k + 1 to read.
    return fz == 0.0 ? a : (1 - fz) * a + fz * inSlice(k + 1);
  }

 private:
  int m_nWidth;
  int m_nHeight;
  std::vector<double> m_positions;
  std::vector<std::vector<T>> m_slices;
  std::vector<const void*> m_pointers;
  rf::StackView m_view;
};

// Element (c, r, layer) of a result as a double.
template <class T>
double At(const rf::Image& image, int c, int r, int nLayer = 0) {
  T v;
  // Layers are packed without padding: at 10 x 4, column 3, row 2, layer 1 is element (1 * 4 + 2)
  // * 10 + 3 = 63. T must match the image's pixel type.
  const std::size_t n = (static_cast<std::size_t>(nLayer) * image.height + r) * image.width + c;
  std::memcpy(&v, image.bytes.data() + n * sizeof(T), sizeof(T));
  return static_cast<double>(v);
}

}  // namespace reformat_test
