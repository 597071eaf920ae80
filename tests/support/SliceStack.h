// A stack of 8-bit slices that owns its pixels and lends them out as the
// CPtrList a viewer would pass.
#pragma once

#include <cstddef>
#include <vector>

#include "PtrList.h"

class CSliceStack {
 public:
  // fnPixel(x, y, nSlice) gives the byte of pixel (x, y) of slice nSlice.
  template <class FN>
  CSliceStack(int nWidth, int nHeight, int nCount, FN fnPixel) : m_nWidth(nWidth), m_nHeight(nHeight) {
    m_slices.resize(static_cast<std::size_t>(nCount));
    for (int s = 0; s < nCount; ++s) {
      std::vector<unsigned char>& slice = m_slices[static_cast<std::size_t>(s)];
      slice.resize(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
      for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
          slice[static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) +
                static_cast<std::size_t>(x)] = static_cast<unsigned char>(fnPixel(x, y, s));
        }
      }
      m_list.AddTail(slice.data());
    }
  }

  // A stack of 1 x 1 slices: one column whose slice values are vValues
  // (returned as a prvalue, so nothing is copied or moved).
  static CSliceStack Column(const std::vector<int>& vValues) {
    return CSliceStack(1, 1, static_cast<int>(vValues.size()),
                       [&](int, int, int s) { return vValues[static_cast<std::size_t>(s)]; });
  }

  CSliceStack(const CSliceStack&) = delete;
  CSliceStack& operator=(const CSliceStack&) = delete;

  CPtrList* GetList() { return &m_list; }
  int GetCount() const { return static_cast<int>(m_slices.size()); }
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  unsigned char At(int x, int y, int nSlice) const {
    return m_slices[static_cast<std::size_t>(nSlice)]
                   [static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
                    static_cast<std::size_t>(x)];
  }

 private:
  int m_nWidth;
  int m_nHeight;
  std::vector<std::vector<unsigned char>> m_slices;
  CPtrList m_list;
};
