// Decodes a fuzzer's bytes into bounded call arguments, shared by every
// harness. Reading past the end yields zeros, so every input, the empty one
// included, decodes to a complete call sequence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "MPRAPI.h"
#include "Point.h"

namespace mpr_fuzz {

class CFuzzInput {
 public:
  CFuzzInput(const std::uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize), m_nPos(0) {}

  bool IsExhausted() const { return m_nPos >= m_nSize; }

  std::uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
  bool Bool() { return (Byte() & 1) != 0; }
  std::uint16_t U16() {
    const std::uint16_t nLow = Byte();
    return static_cast<std::uint16_t>(nLow | (Byte() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t nLow = U16();
    return nLow | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::uint64_t U64() {
    const std::uint64_t nLow = U32();
    return nLow | (static_cast<std::uint64_t>(U32()) << 32);
  }

  // An integer in [nLo, nHi] (nLo <= nHi), read from as few bytes as the span
  // needs, so that a mutation of one byte moves one argument.
  int Range(int nLo, int nHi) {
    const std::uint64_t nSpan = static_cast<std::uint64_t>(static_cast<long long>(nHi) - nLo) + 1;
    const std::uint64_t nRaw = nSpan <= 0x100 ? Byte() : nSpan <= 0x10000 ? U16() : U32();
    return static_cast<int>(static_cast<long long>(nLo) + static_cast<long long>(nRaw % nSpan));
  }

  // Any int: mostly small, often at an edge of a range that matters, sometimes
  // raw.
  int AnyInt() {
    static const int kEdges[] = {std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::min() + 1,
                                 -65536,
                                 -32768,
                                 -256,
                                 -2,
                                 -1,
                                 0,
                                 1,
                                 2,
                                 3,
                                 255,
                                 256,
                                 32767,
                                 65535,
                                 65536,
                                 1 << 24,
                                 46341,
                                 std::numeric_limits<int>::max() / 2,
                                 std::numeric_limits<int>::max() - 1,
                                 std::numeric_limits<int>::max()};
    switch (Byte() % 4) {
      case 0:
      case 1:
        return Range(-300, 300);
      case 2:
        return kEdges[Byte() % (sizeof(kEdges) / sizeof(kEdges[0]))];
      default:
        return static_cast<int>(U32());
    }
  }

  // Any double: small binary fractions, special values (NaN, infinities,
  // extremes, subnormals, the edges of the int range), a raw bit pattern, or
  // a magnitude anywhere in the exponent range (where sums and products
  // begin to overflow or underflow).
  double AnyDouble() {
    static const double kSpecial[] = {0.0,
                                      -0.0,
                                      0.5,
                                      MPR_ROW_PITCH,
                                      1.0,
                                      -1.0,
                                      2.5,
                                      1e-300,
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::epsilon(),
                                      1e9,
                                      1e18,
                                      1e300,
                                      -1e300,
                                      std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      -std::numeric_limits<double>::quiet_NaN(),
                                      2147483647.0,
                                      2147483647.5,
                                      2147483648.0,
                                      -2147483648.0,
                                      -2147483648.5,
                                      -2147483649.0,
                                      4294967296.0,
                                      9007199254740992.0};
    switch (Byte() % 5) {
      case 0:
        return static_cast<std::int16_t>(U16()) / 16.0;
      case 1:
        return kSpecial[Byte() % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
      case 2:
        return AnyInt();
      case 3: {
        const std::uint64_t nBits = U64();
        double d;
        std::memcpy(&d, &nBits, sizeof(d));
        return d;
      }
      default: {
        const double dMantissa = (Bool() ? -1.0 : 1.0) * (1.0 + Byte() / 256.0);
        return std::ldexp(dMantissa, Range(-1074, 1023));
      }
    }
  }

  // A slice spacing: mostly one that gives a modest output (0 to 16 in steps
  // of 1/256), otherwise any double.
  double Spacing() {
    switch (Byte() % 4) {
      case 0:
      case 1:
        return Range(0, 4096) / 256.0;
      case 2:
        return Range(0, 1 << 20) / 16.0;
      default:
        return AnyDouble();
    }
  }

  // A size up to nMax, most often a small one: faults at the edges show on
  // small stacks as well, and small stacks run many times faster.
  int Size(int nMin, int nMax) {
    return Byte() % 4 == 0 ? Range(nMin, nMax) : Range(nMin, std::min(nMax, 24));
  }

  // A seed for pixel contents, so that a stack costs a few bytes of input.
  std::uint64_t Seed() { return U64() | 1; }

 private:
  const std::uint8_t* m_pData;
  std::size_t m_nSize;
  std::size_t m_nPos;
};

// Mostly a point on a slice of nWidth x nHeight, sometimes on or just past an
// edge, sometimes anywhere in the int range.
inline CPoint AnyPoint(CFuzzInput& in, int nWidth, int nHeight) {
  switch (in.Byte() % 8) {
    case 6: {
      const int kX[] = {-1, 0, nWidth - 1, nWidth};
      const int kY[] = {-1, 0, nHeight - 1, nHeight};
      const std::uint8_t nPick = in.Byte();
      return CPoint(kX[nPick & 3], kY[(nPick >> 2) & 3]);
    }
    case 7:
      return CPoint(in.AnyInt(), in.AnyInt());
    default:
      return CPoint(in.Range(0, nWidth - 1), in.Range(0, nHeight - 1));
  }
}

// A small xorshift generator for pixel contents and masks.
class CPixelSource {
 public:
  explicit CPixelSource(std::uint64_t nSeed) : m_nState(nSeed | 1) {}
  std::uint64_t Next() {
    m_nState ^= m_nState << 13;
    m_nState ^= m_nState >> 7;
    m_nState ^= m_nState << 17;
    return m_nState;
  }

 private:
  std::uint64_t m_nState;
};

}  // namespace mpr_fuzz
