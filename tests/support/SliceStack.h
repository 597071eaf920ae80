// A stack of 8-bit slices held as a viewer holds them: pixel blocks owned
// here, handed over in a CPtrList.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "PtrList.h"

class CSliceStack {
 public:
  // Slice k's pixel (x, y) is fnValue(x, y, k), truncated to a byte.
  CSliceStack(int nWidth, int nHeight, int nCount, const std::function<int(int, int, int)>& fnValue)
      : m_nWidth(nWidth), m_nHeight(nHeight) {
    m_slices.resize(static_cast<size_t>(nCount));
    for (int k = 0; k < nCount; ++k) {
      m_slices[k].resize(static_cast<size_t>(nWidth) * nHeight);
      for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
          m_slices[k][static_cast<size_t>(y) * nWidth + x] = static_cast<std::uint8_t>(fnValue(x, y, k));
        }
      }
    }
    for (auto& slice : m_slices) {
      m_list.AddTail(slice.data());
    }
  }
  CSliceStack(const CSliceStack&) = delete;
  CSliceStack& operator=(const CSliceStack&) = delete;

  CPtrList* List() { return &m_list; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int Count() const { return static_cast<int>(m_slices.size()); }
  std::uint8_t At(int x, int y, int k) const { return m_slices[k][static_cast<size_t>(y) * m_nWidth + x]; }

 private:
  int m_nWidth;
  int m_nHeight;
  std::vector<std::vector<std::uint8_t>> m_slices;
  CPtrList m_list;
};
