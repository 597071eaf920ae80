#include "TableKernel.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mpr::reformat::detail {

namespace {

template <class T>
inline double Load(const unsigned char* p) {
  // memcpy: a caller's block need not be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

// The slice part L(s, e) of every sample, into pLine.
template <class T>
void FormLine(const unsigned char* pBase, const tagCOLUMN_TABLE& columns, const std::vector<double>& weights,
              double* pLine) {
  const std::size_t nSamples = columns.inside.size();
  const std::ptrdiff_t* pOffset = columns.offset.data();
  const unsigned char* pInside = columns.inside.data();
  if (columns.nTaps == 1) {
    for (std::size_t e = 0; e < nSamples; ++e) {
      pLine[e] = pInside[e] ? Load<T>(pBase + pOffset[4 * e]) : 0.0;
    }
    return;
  }
  const double* w = weights.data();
  for (std::size_t e = 0; e < nSamples; ++e) {
    if (!pInside[e]) {
      pLine[e] = 0.0;
      continue;
    }
    const std::ptrdiff_t* o = pOffset + 4 * e;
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
  CLineCache(const std::vector<const unsigned char*>& bases, const tagCOLUMN_TABLE& columns)
      : m_bases(bases), m_columns(columns) {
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
    FormLine<T>(m_bases[static_cast<std::size_t>(nSlice)], m_columns, m_weights, m_line[nVictim].data());
    m_slice[nVictim] = nSlice;
    return m_line[nVictim].data();
  }

 private:
  const std::vector<const unsigned char*>& m_bases;
  const tagCOLUMN_TABLE& m_columns;
  std::vector<double> m_weights;
  std::vector<double> m_line[2];
  int m_slice[2] = {-1, -1};
};

template <class T>
void StoreRow(const double* pSamples, const unsigned char* pInside, std::size_t nColumns, std::size_t nAcross,
              SlabMode slabMode, double dFill, T* pRow) {
  if (nAcross == 1) {
    for (std::size_t c = 0; c < nColumns; ++c) {
      pRow[c] = ToPixel<T>(pInside[c] ? pSamples[c] : dFill);
    }
    return;
  }
  for (std::size_t c = 0; c < nColumns; ++c) {
    const double* s = pSamples + c * nAcross;
    const unsigned char* in = pInside + c * nAcross;
    double v = in[0] ? s[0] : dFill;
    if (slabMode == SlabMode::Max) {
      for (std::size_t k = 1; k < nAcross; ++k) {
        const double x = in[k] ? s[k] : dFill;
        v = x > v ? x : v;
      }
    } else if (slabMode == SlabMode::Min) {
      for (std::size_t k = 1; k < nAcross; ++k) {
        const double x = in[k] ? s[k] : dFill;
        v = x < v ? x : v;
      }
    } else {
      for (std::size_t k = 1; k < nAcross; ++k) {
        v += in[k] ? s[k] : dFill;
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
    if (!(v > kLow)) {
      return std::numeric_limits<T>::min();
    }
    if (v >= kHigh) {
      return std::numeric_limits<T>::max();
    }
    // Halves away from zero, decided on the exact remainder: v - trunc(v)
    // is exact here, where adding 0.5 first would round 0.49999999999999994
    // up to 1.
    long n = static_cast<long>(v);
    const double dRest = v - static_cast<double>(n);
    n += dRest >= 0.5 ? 1 : (dRest <= -0.5 ? -1 : 0);
    return static_cast<T>(n);
  }
}

template <class T>
void RunTables(const std::vector<const unsigned char*>& bases, const tagCOLUMN_TABLE& columns,
               const std::vector<tagROW_SAMPLE>& rows, SlabMode slabMode, double dFill, T* pOut) {
  const std::size_t nColumns = columns.nColumns;
  const std::size_t nAcross = columns.nAcross;
  const std::size_t nSamples = nColumns * nAcross;
  CLineCache<T> cache(bases, columns);
  std::vector<double> samples(nAcross == 1 ? 0 : nSamples);
  const unsigned char* pInside = columns.inside.data();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const tagROW_SAMPLE& row = rows[r];
    T* pRow = pOut + r * nColumns;
    const double* a = cache.Get(row.nSlice0, row.nSlice1);
    const double* pSamples = a;
    if (row.dWeight1 != 0.0) {
      const double* b = cache.Get(row.nSlice1, row.nSlice0);
      const double w0 = row.dWeight0;
      const double w1 = row.dWeight1;
      if (nAcross == 1) {
        for (std::size_t c = 0; c < nColumns; ++c) {
          pRow[c] = ToPixel<T>(pInside[c] ? w0 * a[c] + w1 * b[c] : dFill);
        }
        continue;
      }
      for (std::size_t e = 0; e < nSamples; ++e) {
        samples[e] = w0 * a[e] + w1 * b[e];
      }
      pSamples = samples.data();
    }
    StoreRow<T>(pSamples, pInside, nColumns, nAcross, slabMode, dFill, pRow);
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
