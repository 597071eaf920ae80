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

template <class PIXEL>
MPR_INLINE_KERNEL PIXEL LoadPixel(const char* p) {
  PIXEL v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Two neighbouring pixels of a row read as one wider word: half the loads
// and stores of the reads pass. Pixel ix is the word's low half on a
// little-endian processor, the only kind the pairs are used on.
template <class PIXEL>
using PairOf = std::conditional_t<sizeof(PIXEL) == 1, std::uint16_t, std::uint32_t>;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#elif defined(_WIN32)
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

template <class PIXEL>
MPR_INLINE_KERNEL double LowOf(PairOf<PIXEL> q) {
  using Unsigned = std::make_unsigned_t<PIXEL>;
  return static_cast<double>(static_cast<PIXEL>(static_cast<Unsigned>(q)));
}

template <class PIXEL>
MPR_INLINE_KERNEL double HighOf(PairOf<PIXEL> q) {
  using Unsigned = std::make_unsigned_t<PIXEL>;
  return static_cast<double>(static_cast<PIXEL>(static_cast<Unsigned>(q >> (8 * sizeof(PIXEL)))));
}

template <class PIXEL>
struct LinearBody {
  template <eKERNEL KERNEL>
  // pOut set: the rounded pixels; otherwise the values into pValues and
  // whether each sample is inside into pInside.
  static MPR_INLINE_KERNEL void Run(const LinearRow& row, PIXEL fill, PIXEL* pOut, double* pValues,
                                    unsigned char* pInside) {
    // Pairs where a row's pixels are packed and there are two of them.
    const bool bPairs =
        kLittleEndian && row.pixelStride == static_cast<std::ptrdiff_t>(sizeof(PIXEL)) && row.nx > 1;
    if (pOut != nullptr) {
      bPairs ? Passes<true, false>(row, fill, pOut, pValues, pInside)
             : Passes<false, false>(row, fill, pOut, pValues, pInside);
    } else {
      bPairs ? Passes<true, true>(row, fill, pOut, pValues, pInside)
             : Passes<false, true>(row, fill, pOut, pValues, pInside);
    }
  }

  template <bool PAIRS, bool VALUES>
  static MPR_INLINE_KERNEL void Passes(const LinearRow& row, PIXEL fill, PIXEL* pOut, double* pValues,
                                       unsigned char* pInside) {
    using Pair = PairOf<PIXEL>;
    const double dLastX = static_cast<double>(row.nx - 1);
    const double dLastY = static_cast<double>(row.ny - 1);
    const double dLastZ = static_cast<double>(row.nk - 1);
    const int nBaseX = std::max(row.nx - 2, 0);
    const int nBaseY = std::max(row.ny - 2, 0);
    const int nBaseZ = std::max(row.nk - 2, 0);
    const std::ptrdiff_t nNextX = row.nx > 1 ? row.pixelStride : 0;
    const std::ptrdiff_t nNextY = row.ny > 1 ? row.rowStride : 0;
    const int nNextZ = row.nk > 1 ? 1 : 0;

    alignas(64) double fx[kPass];
    alignas(64) double fy[kPass];
    alignas(64) double fz[kPass];
    alignas(64) std::ptrdiff_t offset[kPass];
    alignas(64) int slice[kPass];
    alignas(64) unsigned char inside[kPass];
    alignas(64) PIXEL p[PAIRS ? 1 : 8][kPass];
    alignas(64) Pair pairs[PAIRS ? 4 : 1][kPass];
    for (std::size_t c0 = 0; c0 < row.columns; c0 += kPass) {
      const std::size_t m = std::min(kPass, row.columns - c0);
      for (std::size_t j = 0; j < m; ++j) {
        const double dc = static_cast<double>(c0 + j);
        double x = row.x0 + dc * row.dx;
        double y = row.y0 + dc * row.dy;
        double z = row.z0 + dc * row.dz;
        // & rather than &&: no branch, so that the loop widens.
        const bool bInX = (x >= -row.slack) & (x <= dLastX + row.slack);
        const bool bInY = (y >= -row.slack) & (y <= dLastY + row.slack);
        const bool bInZ = (z >= -row.slack) & (z <= dLastZ + row.slack);
        inside[j] = static_cast<unsigned char>(bInX & bInY & bInZ);
        // Outside (NaN included) the clamps still give a place in the stack,
        // whose pixels are never read.
        x = x > 0.0 ? x : 0.0;
        y = y > 0.0 ? y : 0.0;
        z = z > 0.0 ? z : 0.0;
        x = x < dLastX ? x : dLastX;
        y = y < dLastY ? y : dLastY;
        z = z < dLastZ ? z : dLastZ;
        int ix = static_cast<int>(x);
        int iy = static_cast<int>(y);
        int iz = static_cast<int>(z);
        ix = ix < nBaseX ? ix : nBaseX;
        iy = iy < nBaseY ? iy : nBaseY;
        iz = iz < nBaseZ ? iz : nBaseZ;
        fx[j] = x - static_cast<double>(ix);
        fy[j] = y - static_cast<double>(iy);
        fz[j] = z - static_cast<double>(iz);
        offset[j] = iy * row.rowStride + ix * row.pixelStride;
        slice[j] = iz;
      }
      for (std::size_t j = 0; j < m; ++j) {
        if (!inside[j]) {
          if constexpr (PAIRS) {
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
        const char* b = row.bases[slice[j] + nNextZ] + offset[j];
        if constexpr (PAIRS) {
          pairs[0][j] = LoadPixel<Pair>(a);
          pairs[1][j] = LoadPixel<Pair>(a + nNextY);
          pairs[2][j] = LoadPixel<Pair>(b);
          pairs[3][j] = LoadPixel<Pair>(b + nNextY);
          continue;
        }
        p[0][j] = LoadPixel<PIXEL>(a);
        p[1][j] = LoadPixel<PIXEL>(a + nNextX);
        p[2][j] = LoadPixel<PIXEL>(a + nNextY);
        p[3][j] = LoadPixel<PIXEL>(a + nNextY + nNextX);
        p[4][j] = LoadPixel<PIXEL>(b);
        p[5][j] = LoadPixel<PIXEL>(b + nNextX);
        p[6][j] = LoadPixel<PIXEL>(b + nNextY);
        p[7][j] = LoadPixel<PIXEL>(b + nNextY + nNextX);
      }
      PIXEL* pDest = pOut + c0;
      for (std::size_t j = 0; j < m; ++j) {
        double q[8];
        if constexpr (PAIRS) {
          for (std::size_t t = 0; t < 4; ++t) {
            q[2 * t] = LowOf<PIXEL>(pairs[t][j]);
            q[2 * t + 1] = HighOf<PIXEL>(pairs[t][j]);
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
        if constexpr (VALUES) {
          pValues[c0 + j] = value;
          pInside[c0 + j] = inside[j];
          continue;
        }
        // Halves away from zero on the exact remainder, as the kernels
        // round (RoundToPixel). Their clamp to the type is left out: each
        // blend a + f (b - a), f in [0, 1], rounds to a value between a and
        // b, so the value never leaves the pixels' range (and the clamp's
        // comparisons would keep the loop from widening).
        const std::int32_t n = static_cast<std::int32_t>(value);
        const double dRest = value - static_cast<double>(n);
        const PIXEL rounded = static_cast<PIXEL>(n + static_cast<std::int32_t>(dRest + dRest));
        // A mask rather than a choice, for the same reason.
        const PIXEL mask = static_cast<PIXEL>(-static_cast<int>(inside[j]));
        pDest[j] = static_cast<PIXEL>((rounded & mask) | (fill & ~mask));
      }
    }
  }
};

// The copy's widest registers, as vectors of doubles and of masks.
template <eKERNEL KERNEL>
struct Lanes {
  static constexpr std::size_t kCount = KERNEL == eKERNEL::Avx512 ? 8 : (KERNEL == eKERNEL::Avx2 ? 4 : 2);
  typedef double Doubles __attribute__((vector_size(kCount * sizeof(double))));
  typedef long long Mask __attribute__((vector_size(kCount * sizeof(long long))));
};

// One layer of a slab folded into the running maxima (or minima), sums and
// counts, lane by lane in the copy's widest registers. A vector's ?: keeps
// a lane where its mask is clear, without the branch that keeps a plain
// loop from widening.
template <bool MAX>
struct FoldBody {
  template <eKERNEL KERNEL>
  static MPR_INLINE_KERNEL void Run(const double* pValues, const unsigned char* pInside, std::size_t n,
                                    double* pBest, double* pSum, double* pCount) {
    constexpr std::size_t kLanes = Lanes<KERNEL>::kCount;
    using Doubles = typename Lanes<KERNEL>::Doubles;
    using Mask = typename Lanes<KERNEL>::Mask;
    std::size_t c = 0;
    for (; c + kLanes <= n; c += kLanes) {
      Doubles v;
      Doubles best;
      Doubles sum;
      Doubles count;
      std::memcpy(&v, pValues + c, sizeof v);
      std::memcpy(&best, pBest + c, sizeof best);
      std::memcpy(&sum, pSum + c, sizeof sum);
      std::memcpy(&count, pCount + c, sizeof count);
      Mask inside;
      for (std::size_t l = 0; l < kLanes; ++l) {
        inside[l] = pInside[c + l] != 0 ? -1 : 0;
      }
      const Mask better = MAX ? (v > best) : (v < best);
      const Doubles one = v * 0.0 + 1.0;
      best = (inside & better) ? v : best;
      sum = inside ? sum + v : sum;
      count = inside ? count + one : count;
      std::memcpy(pBest + c, &best, sizeof best);
      std::memcpy(pSum + c, &sum, sizeof sum);
      std::memcpy(pCount + c, &count, sizeof count);
    }
    for (; c < n; ++c) {
      if (pInside[c] == 0) {
        continue;
      }
      const double v = pValues[c];
      if (MAX ? v > pBest[c] : v < pBest[c]) {
        pBest[c] = v;
      }
      pSum[c] += v;
      pCount[c] += 1.0;
    }
  }
};

}  // namespace

void FoldSlabLayer(const double* pValues, const unsigned char* pInside, std::size_t n, bool bMax,
                   double* pBest, double* pSum, double* pCount, eKERNEL nKernel) {
  if (bMax) {
    RunKernel<FoldBody<true>>(nKernel, pValues, pInside, n, pBest, pSum, pCount);
  } else {
    RunKernel<FoldBody<false>>(nKernel, pValues, pInside, n, pBest, pSum, pCount);
  }
}

template <class PIXEL>
void LinearEvenRow(const LinearRow& row, PIXEL fill, PIXEL* pOut, eKERNEL nKernel) {
  RunKernel<LinearBody<PIXEL>>(nKernel, row, fill, pOut, static_cast<double*>(nullptr),
                               static_cast<unsigned char*>(nullptr));
}

template <class PIXEL>
void LinearEvenValues(const LinearRow& row, double* pValues, unsigned char* pInside, eKERNEL nKernel) {
  RunKernel<LinearBody<PIXEL>>(nKernel, row, PIXEL{}, static_cast<PIXEL*>(nullptr), pValues, pInside);
}

template void LinearEvenRow<std::uint8_t>(const LinearRow&, std::uint8_t, std::uint8_t*, eKERNEL);
template void LinearEvenRow<std::int16_t>(const LinearRow&, std::int16_t, std::int16_t*, eKERNEL);
template void LinearEvenRow<std::uint16_t>(const LinearRow&, std::uint16_t, std::uint16_t*, eKERNEL);
template void LinearEvenValues<std::uint8_t>(const LinearRow&, double*, unsigned char*, eKERNEL);
template void LinearEvenValues<std::int16_t>(const LinearRow&, double*, unsigned char*, eKERNEL);
template void LinearEvenValues<std::uint16_t>(const LinearRow&, double*, unsigned char*, eKERNEL);

}  // namespace mpr::reformat::detail
