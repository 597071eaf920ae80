// A stack of 8-bit slices decoded from fuzz input, lent out as the CPtrList a
// viewer passes. Each slice is its own allocation of exactly width x height
// bytes, so that a read past a slice is a sanitizer report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "PtrList.h"

namespace mpr_fuzz {

constexpr int kMaxSide = 256;
constexpr int kMaxSlices = 64;

class CListStack {
 public:
  // Up to kMaxSlices slices of up to kMaxSide x kMaxSide pixels; some entries
  // of the list may be null.
  explicit CListStack(CFuzzInput& in) {
    m_nWidth = in.Size(1, kMaxSide);
    m_nHeight = in.Size(1, kMaxSide);
    const int nSlices = in.Size(0, kMaxSlices);
    const std::uint8_t nPattern = in.Byte();
    const std::uint64_t nNullMask = (nPattern & 0x80) != 0 ? in.U64() : 0;
    CPixelSource source(in.Seed());
    const std::size_t nBytes = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
    for (int s = 0; s < nSlices; ++s) {
      if (((nNullMask >> s) & 1) != 0) {
        m_vSlices.emplace_back();
        m_list.AddTail(nullptr);
        continue;
      }
      std::unique_ptr<unsigned char[]> pSlice(new unsigned char[nBytes]);
      Fill(pSlice.get(), nPattern & 3, s, source);
      m_list.AddTail(pSlice.get());
      m_vSlices.push_back(std::move(pSlice));
    }
  }
  CListStack(const CListStack&) = delete;
  CListStack& operator=(const CListStack&) = delete;

  CPtrList* GetList() { return &m_list; }
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetCount() const { return static_cast<int>(m_vSlices.size()); }

  // The byte slice nSlice holds at nOffset, or 0 for a null entry or a slice
  // beyond the list: what a section block row holds for it.
  int Value(int nSlice, std::size_t nOffset) const {
    if (nSlice < 0 || nSlice >= GetCount() || !m_vSlices[static_cast<std::size_t>(nSlice)]) {
      return 0;
    }
    return m_vSlices[static_cast<std::size_t>(nSlice)][nOffset];
  }

 private:
  void Fill(unsigned char* pSlice, int nPattern, int nSlice, CPixelSource& source) const {
    const std::size_t nBytes = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
    switch (nPattern) {
      case 0: {
        // One grey value per slice: columns are step functions across the stack.
        const unsigned char nValue = static_cast<unsigned char>(source.Next());
        for (std::size_t i = 0; i < nBytes; ++i) {
          pSlice[i] = nValue;
        }
        break;
      }
      case 1: {
        // A ramp in x, y and slice, wrapping at 256.
        const std::uint64_t nCoeff = source.Next();
        for (int y = 0; y < m_nHeight; ++y) {
          for (int x = 0; x < m_nWidth; ++x) {
            pSlice[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
                   static_cast<std::size_t>(x)] =
                static_cast<unsigned char>(x * (nCoeff & 7) + y * ((nCoeff >> 3) & 7) +
                                           nSlice * ((nCoeff >> 6) & 63));
          }
        }
        break;
      }
      case 2:
        for (std::size_t i = 0; i < nBytes; ++i) {
          pSlice[i] = static_cast<unsigned char>(source.Next() >> 24);
        }
        break;
      default:
        // Black and white: the steepest columns.
        for (std::size_t i = 0; i < nBytes; ++i) {
          pSlice[i] = (source.Next() & 0x100) != 0 ? 255 : 0;
        }
        break;
    }
  }

  int m_nWidth;
  int m_nHeight;
  std::vector<std::unique_ptr<unsigned char[]>> m_vSlices;
  CPtrList m_list;
};

}  // namespace mpr_fuzz
