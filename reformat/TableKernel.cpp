#include "TableKernel.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define MPR_REFORMAT_SSE2 1
#endif

namespace mpr::reformat::detail {

namespace {

// How many slices ahead of the one being read its pixels are asked for: the
// reads of one slice follow the path through its rows, one or two cache
// lines a column, and without the hint they wait for memory a few at a time.
constexpr int kPrefetchSlices = 2;

inline void PrefetchForRead(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, 0, 3);
#else
  static_cast<void>(p);
#endif
}

template <class T>
inline double Load(const unsigned char* p) {
  // memcpy: a caller's block need not be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

// The slice part L(s, e) of every sample into pLine, dFill where the sample
// lies outside; pAhead (nullable) is the base of a slice read soon after.
template <class T>
void FormLine(const unsigned char* pBase, const unsigned char* pAhead, const tagCOLUMN_TABLE& columns,
              const std::vector<double>& weights, double dFill, double* pLine) {
  const std::size_t nSamples = columns.inside.size();
  const std::ptrdiff_t* pOffset = columns.offset.data();
  const unsigned char* pInside = columns.inside.data();
  // The hints go with the reads, a sample at a time, so that they overlap
  // the arithmetic instead of queueing for memory ahead of it. Each sample
  // of a path lies less than a row from the one before, so row y1 of every
  // sample and row y0 of the first are all the rows the reads need.
  const unsigned char* pHint = pAhead != nullptr ? pAhead : pBase;
  if (nSamples > 0) {
    PrefetchForRead(pHint + pOffset[0]);
  }
  if (columns.nTaps == 1) {
    for (std::size_t e = 0; e < nSamples; ++e) {
      PrefetchForRead(pHint + pOffset[4 * e]);
      pLine[e] = pInside[e] ? Load<T>(pBase + pOffset[4 * e]) : dFill;
    }
    return;
  }
  const double* w = weights.data();
  for (std::size_t e = 0; e < nSamples; ++e) {
    const std::ptrdiff_t* o = pOffset + 4 * e;
    PrefetchForRead(pHint + o[2]);
    if (!pInside[e]) {
      pLine[e] = dFill;
      continue;
    }
    const double* we = w + 4 * e;
    pLine[e] = Load<T>(pBase + o[0]) * we[0] + Load<T>(pBase + o[1]) * we[1] + Load<T>(pBase + o[2]) * we[2] +
               Load<T>(pBase + o[3]) * we[3];
  }
}

// Lines of the two slices read last, so that rows between the same two
// slices, and the next interval's shared slice, read nothing twice.
template <class T>
class CLineCache {
 public:
  CLineCache(const std::vector<const unsigned char*>& bases, const tagCOLUMN_TABLE& columns,
             const std::vector<tagROW_SAMPLE>& rows, double dFill)
      : m_bases(bases), m_columns(columns), m_dFill(dFill), m_ahead(bases.size(), -1) {
    // The slices in the order the rows first read them, each told which one
    // comes kPrefetchSlices after it.
    std::vector<int> order;
    std::vector<unsigned char> seen(bases.size(), 0);
    for (const tagROW_SAMPLE& row : rows) {
      for (int n : {row.nSlice0, row.nSlice1}) {
        if (!seen[static_cast<std::size_t>(n)]) {
          seen[static_cast<std::size_t>(n)] = 1;
          order.push_back(n);
        }
      }
    }
    for (std::size_t i = 0; i + kPrefetchSlices < order.size(); ++i) {
      m_ahead[static_cast<std::size_t>(order[i])] = order[i + kPrefetchSlices];
    }
    const std::size_t nSamples = columns.inside.size();
    m_line[0].resize(nSamples);
    m_line[1].resize(nSamples);
    if (columns.nTaps == 4) {
      // The in-plane weight products, once for all slices.
      m_weights.resize(4 * nSamples);
      for (std::size_t e = 0; e < nSamples; ++e) {
        m_weights[4 * e + 0] = columns.wx0[e] * columns.wy0[e];
        m_weights[4 * e + 1] = columns.wx1[e] * columns.wy0[e];
        m_weights[4 * e + 2] = columns.wx0[e] * columns.wy1[e];
        m_weights[4 * e + 3] = columns.wx1[e] * columns.wy1[e];
      }
    }
  }

  // The line of nSlice, never evicting the line of nKeep.
  const double* Get(int nSlice, int nKeep) {
    for (int i = 0; i < 2; ++i) {
      if (m_slice[i] == nSlice) {
        return m_line[i].data();
      }
    }
    const int nVictim = m_slice[0] == nKeep ? 1 : 0;
    const int nAhead = m_ahead[static_cast<std::size_t>(nSlice)];
    FormLine<T>(m_bases[static_cast<std::size_t>(nSlice)],
                nAhead < 0 ? nullptr : m_bases[static_cast<std::size_t>(nAhead)], m_columns, m_weights,
                m_dFill, m_line[nVictim].data());
    m_slice[nVictim] = nSlice;
    return m_line[nVictim].data();
  }

 private:
  const std::vector<const unsigned char*>& m_bases;
  const tagCOLUMN_TABLE& m_columns;
  double m_dFill;
  std::vector<int> m_ahead;
  std::vector<double> m_weights;
  std::vector<double> m_line[2];
  int m_slice[2] = {-1, -1};
};

// ToPixel over a row, in blocks written so that compilers vectorize them:
// the same clamp and the same rounding on the exact remainder, on doubles,
// then the narrowing.
template <class T>
void StoreValues(const double* pValues, std::size_t n, T* pRow) {
  if constexpr (std::is_floating_point_v<T>) {
    for (std::size_t c = 0; c < n; ++c) {
      pRow[c] = ToPixel<T>(pValues[c]);
    }
  } else {
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
    constexpr std::size_t kBlock = 256;
    std::int32_t rounded[kBlock];
    for (std::size_t c0 = 0; c0 < n; c0 += kBlock) {
      const std::size_t m = n - c0 < kBlock ? n - c0 : kBlock;
      const double* v = pValues + c0;
      std::size_t c = 0;
#if defined(MPR_REFORMAT_SSE2)
      // Two at a time: max/min give the low end for a NaN as the scalar
      // form does, and the remainder test is the same on each lane.
      const __m128d low = _mm_set1_pd(kLow);
      const __m128d high = _mm_set1_pd(kHigh);
      const __m128d half = _mm_set1_pd(0.5);
      const __m128d minusHalf = _mm_set1_pd(-0.5);
      const __m128d one = _mm_set1_pd(1.0);
      for (; c + 2 <= m; c += 2) {
        const __m128d x = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(v + c), low), high);
        const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
        const __m128d rest = _mm_sub_pd(x, t);
        const __m128d up = _mm_and_pd(_mm_cmpge_pd(rest, half), one);
        const __m128d down = _mm_and_pd(_mm_cmple_pd(rest, minusHalf), one);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rounded + c),
                         _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(t, up), down)));
      }
#endif
      for (; c < m; ++c) {
        rounded[c] = static_cast<std::int32_t>(ToPixel<T>(v[c]));
      }
      for (std::size_t c = 0; c < m; ++c) {
        pRow[c0 + c] = static_cast<T>(rounded[c]);
      }
    }
  }
}

template <class T>
void StoreRow(const double* pSamples, std::size_t nColumns, std::size_t nAcross, SlabMode slabMode, T* pRow) {
  if (nAcross == 1) {
    StoreValues<T>(pSamples, nColumns, pRow);
    return;
  }
  for (std::size_t c = 0; c < nColumns; ++c) {
    const double* s = pSamples + c * nAcross;
    double v = s[0];
    if (slabMode == SlabMode::Max) {
      for (std::size_t k = 1; k < nAcross; ++k) {
        v = s[k] > v ? s[k] : v;
      }
    } else if (slabMode == SlabMode::Min) {
      for (std::size_t k = 1; k < nAcross; ++k) {
        v = s[k] < v ? s[k] : v;
      }
    } else {
      for (std::size_t k = 1; k < nAcross; ++k) {
        v += s[k];
      }
      v /= static_cast<double>(nAcross);
    }
    pRow[c] = ToPixel<T>(v);
  }
}

}  // namespace

template <class T>
T ToPixel(double v) {
  if constexpr (std::is_floating_point_v<T>) {
    if (v > FLT_MAX) {
      return std::numeric_limits<float>::infinity();
    }
    if (v < -FLT_MAX) {
      return -std::numeric_limits<float>::infinity();
    }
    return static_cast<T>(v);
  } else {
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
    // Clamped first (a NaN goes to the low end), then halves away from zero,
    // decided on the exact remainder: v - trunc(v) is exact here, where
    // adding 0.5 first would round 0.49999999999999994 up to 1.
    v = v > kLow ? v : kLow;
    v = v < kHigh ? v : kHigh;
    const int n = static_cast<int>(v);
    const double dRest = v - static_cast<double>(n);
    return static_cast<T>(n + (dRest >= 0.5) - (dRest <= -0.5));
  }
}

template <class T>
void RunTables(const std::vector<const unsigned char*>& bases, const tagCOLUMN_TABLE& columns,
               const std::vector<tagROW_SAMPLE>& rows, SlabMode slabMode, double dFill, T* pOut) {
  const std::size_t nColumns = columns.nColumns;
  const std::size_t nAcross = columns.nAcross;
  const std::size_t nSamples = nColumns * nAcross;
  CLineCache<T> cache(bases, columns, rows, dFill);
  std::vector<double> samples(nSamples);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const tagROW_SAMPLE& row = rows[r];
    T* pRow = pOut + r * nColumns;
    const double* a = cache.Get(row.nSlice0, row.nSlice1);
    if (row.dWeight1 == 0.0) {
      StoreRow<T>(a, nColumns, nAcross, slabMode, pRow);
      continue;
    }
    const double* b = cache.Get(row.nSlice1, row.nSlice0);
    // a + w1 (b - a): where both lines hold the fill (a sample outside the
    // slice), b - a is 0 and the fill comes through exactly.
    const double w1 = row.dWeight1;
    double* v = samples.data();
    for (std::size_t e = 0; e < nSamples; ++e) {
      v[e] = a[e] + w1 * (b[e] - a[e]);
    }
    StoreRow<T>(v, nColumns, nAcross, slabMode, pRow);
  }
}

void RunTablesFor(PixelType type, const std::vector<const unsigned char*>& bases,
                  const tagCOLUMN_TABLE& columns, const std::vector<tagROW_SAMPLE>& rows, SlabMode slabMode,
                  double dFill, void* pOut) {
  switch (type) {
    case PixelType::UInt8:
      RunTables(bases, columns, rows, slabMode, dFill, static_cast<std::uint8_t*>(pOut));
      break;
    case PixelType::Int16:
      RunTables(bases, columns, rows, slabMode, dFill, static_cast<std::int16_t*>(pOut));
      break;
    case PixelType::UInt16:
      RunTables(bases, columns, rows, slabMode, dFill, static_cast<std::uint16_t*>(pOut));
      break;
    case PixelType::Float32:
      RunTables(bases, columns, rows, slabMode, dFill, static_cast<float*>(pOut));
      break;
  }
}

template std::uint8_t ToPixel<std::uint8_t>(double);
template std::int16_t ToPixel<std::int16_t>(double);
template std::uint16_t ToPixel<std::uint16_t>(double);
template float ToPixel<float>(double);

}  // namespace mpr::reformat::detail
