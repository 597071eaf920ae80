#include "PlaneKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace mpr::reformat::detail {

namespace {

// Samples a pass takes at a time: the positions, then the reads, then the
// blends, each a loop of its own that the compiler can widen to the copy's
// registers (the reads are gathers either way).
constexpr std::size_t kPass = 64;

template <class Pixel>
MPR_INLINE_KERNEL Pixel LoadPixel(const char* p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Two neighbouring pixels of a row read as one wider word: half the loads
// and stores of the reads pass. Pixel ix is the word's low half on a
// little-endian processor, the only kind the pairs are used on.
template <class Pixel>
using PairOf = std::conditional_t<sizeof(Pixel) == 1, std::uint16_t, std::uint32_t>;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#elif defined(_WIN32)
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

template <class Pixel>
MPR_INLINE_KERNEL double LowOf(PairOf<Pixel> q) {
  using Unsigned = std::make_unsigned_t<Pixel>;
  return static_cast<double>(static_cast<Pixel>(static_cast<Unsigned>(q)));
}

template <class Pixel>
MPR_INLINE_KERNEL double HighOf(PairOf<Pixel> q) {
  using Unsigned = std::make_unsigned_t<Pixel>;
  return static_cast<double>(static_cast<Pixel>(static_cast<Unsigned>(q >> (8 * sizeof(Pixel)))));
}

template <class Pixel>
struct LinearBody {
  template <eKERNEL Kernel>
  // out set: the rounded pixels; otherwise the values into values and
  // whether each sample is inside into insideOut.
  static MPR_INLINE_KERNEL void Run(const LinearRow& row, Pixel fill, Pixel* out, double* values,
                                    unsigned char* insideOut) {
    // Pairs where a row's pixels are packed and there are two of them.
    const bool usePairs =
        kLittleEndian && row.pixelStride == static_cast<std::ptrdiff_t>(sizeof(Pixel)) && row.nx > 1;
    if (out != nullptr) {
      usePairs ? Passes<true, false>(row, fill, out, values, insideOut)
               : Passes<false, false>(row, fill, out, values, insideOut);
    } else {
      usePairs ? Passes<true, true>(row, fill, out, values, insideOut)
               : Passes<false, true>(row, fill, out, values, insideOut);
    }
  }

  template <bool Pairs, bool Values>
  static MPR_INLINE_KERNEL void Passes(const LinearRow& row, Pixel fill, Pixel* out, double* values,
                                       unsigned char* insideOut) {
    using Pair = PairOf<Pixel>;
    const double lastX = static_cast<double>(row.nx - 1);
    const double lastY = static_cast<double>(row.ny - 1);
    const double lastZ = static_cast<double>(row.nk - 1);
    const int baseX = std::max(row.nx - 2, 0);
    const int baseY = std::max(row.ny - 2, 0);
    const int baseZ = std::max(row.nk - 2, 0);
    const std::ptrdiff_t nextX = row.nx > 1 ? row.pixelStride : 0;
    const std::ptrdiff_t nextY = row.ny > 1 ? row.rowStride : 0;
    const int nextZ = row.nk > 1 ? 1 : 0;

    alignas(64) double fx[kPass];
    alignas(64) double fy[kPass];
    alignas(64) double fz[kPass];
    alignas(64) std::ptrdiff_t offset[kPass];
    alignas(64) int slice[kPass];
    alignas(64) unsigned char inside[kPass];
    alignas(64) Pixel p[Pairs ? 1 : 8][kPass];
    alignas(64) Pair pairs[Pairs ? 4 : 1][kPass];
    for (std::size_t c0 = 0; c0 < row.columns; c0 += kPass) {
      const std::size_t m = std::min(kPass, row.columns - c0);
      for (std::size_t j = 0; j < m; ++j) {
        const double dc = static_cast<double>(c0 + j);
        double x = row.x0 + dc * row.dx;
        double y = row.y0 + dc * row.dy;
        double z = row.z0 + dc * row.dz;
        // & rather than &&: no branch, so that the loop widens.
        const bool inX = (x >= -row.slack) & (x <= lastX + row.slack);
        const bool inY = (y >= -row.slack) & (y <= lastY + row.slack);
        const bool inZ = (z >= -row.slack) & (z <= lastZ + row.slack);
        inside[j] = static_cast<unsigned char>(inX & inY & inZ);
        // Outside (NaN included) the clamps still give a place in the stack,
        // whose pixels are never read.
        x = x > 0.0 ? x : 0.0;
        y = y > 0.0 ? y : 0.0;
        z = z > 0.0 ? z : 0.0;
        x = x < lastX ? x : lastX;
        y = y < lastY ? y : lastY;
        z = z < lastZ ? z : lastZ;
        int ix = static_cast<int>(x);
        int iy = static_cast<int>(y);
        int iz = static_cast<int>(z);
        ix = ix < baseX ? ix : baseX;
        iy = iy < baseY ? iy : baseY;
        iz = iz < baseZ ? iz : baseZ;
        fx[j] = x - static_cast<double>(ix);
        fy[j] = y - static_cast<double>(iy);
        fz[j] = z - static_cast<double>(iz);
        offset[j] = iy * row.rowStride + ix * row.pixelStride;
        slice[j] = iz;
      }
      for (std::size_t j = 0; j < m; ++j) {
        if (!inside[j]) {
          if constexpr (Pairs) {
            for (int t = 0; t < 4; ++t) {
              pairs[t][j] = 0;
            }
          } else {
            for (int t = 0; t < 8; ++t) {
              p[t][j] = 0;
            }
          }
          continue;
        }
        const char* a = row.bases[slice[j]] + offset[j];
        const char* b = row.bases[slice[j] + nextZ] + offset[j];
        if constexpr (Pairs) {
          pairs[0][j] = LoadPixel<Pair>(a);
          pairs[1][j] = LoadPixel<Pair>(a + nextY);
          pairs[2][j] = LoadPixel<Pair>(b);
          pairs[3][j] = LoadPixel<Pair>(b + nextY);
          continue;
        }
        p[0][j] = LoadPixel<Pixel>(a);
        p[1][j] = LoadPixel<Pixel>(a + nextX);
        p[2][j] = LoadPixel<Pixel>(a + nextY);
        p[3][j] = LoadPixel<Pixel>(a + nextY + nextX);
        p[4][j] = LoadPixel<Pixel>(b);
        p[5][j] = LoadPixel<Pixel>(b + nextX);
        p[6][j] = LoadPixel<Pixel>(b + nextY);
        p[7][j] = LoadPixel<Pixel>(b + nextY + nextX);
      }
      Pixel* dest = out + c0;
      for (std::size_t j = 0; j < m; ++j) {
        double q[8];
        if constexpr (Pairs) {
          for (std::size_t t = 0; t < 4; ++t) {
            q[2 * t] = LowOf<Pixel>(pairs[t][j]);
            q[2 * t + 1] = HighOf<Pixel>(pairs[t][j]);
          }
        } else {
          for (int t = 0; t < 8; ++t) {
            q[t] = static_cast<double>(p[t][j]);
          }
        }
        const double top = q[0] + fx[j] * (q[1] - q[0]);
        const double bottom = q[2] + fx[j] * (q[3] - q[2]);
        const double v = top + fy[j] * (bottom - top);
        const double top1 = q[4] + fx[j] * (q[5] - q[4]);
        const double bottom1 = q[6] + fx[j] * (q[7] - q[6]);
        const double v1 = top1 + fy[j] * (bottom1 - top1);
        // Where fz is 0 this is v itself (the pixels are whole numbers, and
        // v + 0 only loses the sign of a zero, which rounding drops).
        double value = v + fz[j] * (v1 - v);
        if constexpr (Values) {
          values[c0 + j] = value;
          insideOut[c0 + j] = inside[j];
          continue;
        }
        // Halves away from zero on the exact remainder, as the kernels
        // round (RoundToPixel). Their clamp to the type is left out: each
        // blend a + f (b - a), f in [0, 1], rounds to a value between a and
        // b, so the value never leaves the pixels' range (and the clamp's
        // comparisons would keep the loop from widening).
        const std::int32_t n = static_cast<std::int32_t>(value);
        const double rest = value - static_cast<double>(n);
        const Pixel rounded = static_cast<Pixel>(n + static_cast<std::int32_t>(rest + rest));
        // A mask rather than a choice, for the same reason.
        const Pixel mask = static_cast<Pixel>(-static_cast<int>(inside[j]));
        dest[j] = static_cast<Pixel>((rounded & mask) | (fill & ~mask));
      }
    }
  }
};

// The copy's widest registers, as vectors of doubles and of masks.
template <eKERNEL Kernel>
struct Lanes {
  static constexpr std::size_t kCount = Kernel == eKERNEL::Avx512 ? 8 : (Kernel == eKERNEL::Avx2 ? 4 : 2);
  typedef double Doubles __attribute__((vector_size(kCount * sizeof(double))));
  typedef long long Mask __attribute__((vector_size(kCount * sizeof(long long))));
};

// One layer of a slab folded into the running maxima (or minima), sums and
// counts, lane by lane in the copy's widest registers. A vector's ?: keeps
// a lane where its mask is clear, without the branch that keeps a plain
// loop from widening.
template <bool TakeMax>
struct FoldBody {
  template <eKERNEL Kernel>
  static MPR_INLINE_KERNEL void Run(const double* values, const unsigned char* insideOut, std::size_t n,
                                    double* bestOut, double* sumOut, double* countOut) {
    constexpr std::size_t kLanes = Lanes<Kernel>::kCount;
    using Doubles = typename Lanes<Kernel>::Doubles;
    using Mask = typename Lanes<Kernel>::Mask;
    std::size_t c = 0;
    for (; c + kLanes <= n; c += kLanes) {
      Doubles v;
      Doubles best;
      Doubles sum;
      Doubles count;
      std::memcpy(&v, values + c, sizeof v);
      std::memcpy(&best, bestOut + c, sizeof best);
      std::memcpy(&sum, sumOut + c, sizeof sum);
      std::memcpy(&count, countOut + c, sizeof count);
      Mask inside;
      for (std::size_t l = 0; l < kLanes; ++l) {
        inside[l] = insideOut[c + l] != 0 ? -1 : 0;
      }
      const Mask better = TakeMax ? (v > best) : (v < best);
      const Doubles one = v * 0.0 + 1.0;
      best = (inside & better) ? v : best;
      sum = inside ? sum + v : sum;
      count = inside ? count + one : count;
      std::memcpy(bestOut + c, &best, sizeof best);
      std::memcpy(sumOut + c, &sum, sizeof sum);
      std::memcpy(countOut + c, &count, sizeof count);
    }
    for (; c < n; ++c) {
      if (insideOut[c] == 0) {
        continue;
      }
      const double v = values[c];
      if (TakeMax ? v > bestOut[c] : v < bestOut[c]) {
        bestOut[c] = v;
      }
      sumOut[c] += v;
      countOut[c] += 1.0;
    }
  }
};

}  // namespace

void FoldSlabLayer(const double* values, const unsigned char* insideOut, std::size_t n, bool isMax,
                   double* bestOut, double* sumOut, double* countOut, eKERNEL kernel) {
  if (isMax) {
    RunKernel<FoldBody<true>>(kernel, values, insideOut, n, bestOut, sumOut, countOut);
  } else {
    RunKernel<FoldBody<false>>(kernel, values, insideOut, n, bestOut, sumOut, countOut);
  }
}

template <class Pixel>
void LinearEvenRow(const LinearRow& row, Pixel fill, Pixel* out, eKERNEL kernel) {
  RunKernel<LinearBody<Pixel>>(kernel, row, fill, out, static_cast<double*>(nullptr),
                               static_cast<unsigned char*>(nullptr));
}

template <class Pixel>
void LinearEvenValues(const LinearRow& row, double* values, unsigned char* insideOut, eKERNEL kernel) {
  RunKernel<LinearBody<Pixel>>(kernel, row, Pixel{}, static_cast<Pixel*>(nullptr), values, insideOut);
}

template void LinearEvenRow<std::uint8_t>(const LinearRow&, std::uint8_t, std::uint8_t*, eKERNEL);
template void LinearEvenRow<std::int16_t>(const LinearRow&, std::int16_t, std::int16_t*, eKERNEL);
template void LinearEvenRow<std::uint16_t>(const LinearRow&, std::uint16_t, std::uint16_t*, eKERNEL);
template void LinearEvenValues<std::uint8_t>(const LinearRow&, double*, unsigned char*, eKERNEL);
template void LinearEvenValues<std::int16_t>(const LinearRow&, double*, unsigned char*, eKERNEL);
template void LinearEvenValues<std::uint16_t>(const LinearRow&, double*, unsigned char*, eKERNEL);

}  // namespace mpr::reformat::detail
