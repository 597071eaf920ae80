// A stack of image matrices decoded from fuzz input and listed in an Array, as
// the viewer hands one over: mostly one size and sample width for all, with
// null entries, empty matrices and odd sizes, widths and signedness in some
// runs. Each pixel block is the matrix's own allocation of exactly its size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Array.h"
#include "FuzzInput.h"
#include "MetaMatrix.h"

namespace mpr_fuzz {

constexpr int kMaxMatrixSide = 256;
constexpr int kMaxMatrices = 64;

class CMatrixStack {
 public:
  explicit CMatrixStack(CFuzzInput& in) {
    m_nWidth = in.Size(1, kMaxMatrixSide);
    m_nHeight = in.Size(1, kMaxMatrixSide);
    const int nCount = in.Size(0, kMaxMatrices);
    const std::uint8_t nFlags = in.Byte();
    m_nBits = (nFlags & 1) != 0 ? 16 : 8;
    const int nRepresentation = (nFlags & 2) != 0 ? in.AnyInt() : 0;
    // Bit 2: some null entries; bit 3: some matrices of another size or
    // sample width; bits 4-5: the pixel pattern.
    const std::uint64_t nNullMask = (nFlags & 4) != 0 ? in.U64() : 0;
    const std::uint64_t nOddMask = (nFlags & 8) != 0 ? in.U64() : 0;
    const int nPattern = (nFlags >> 4) & 3;
    CPixelSource source(in.Seed());
    for (int i = 0; i < nCount; ++i) {
      if (((nNullMask >> i) & 1) != 0) {
        m_vMatrices.emplace_back();
        m_array.Add(nullptr);
        continue;
      }
      int nWidth = m_nWidth, nHeight = m_nHeight, nBits = m_nBits, nSigned = nRepresentation;
      if (((nOddMask >> i) & 1) != 0) {
        const int kBits[] = {8, 16, 32, 64};
        nWidth = in.Range(0, kMaxMatrixSide);
        nHeight = in.Range(0, kMaxMatrixSide);
        nBits = kBits[in.Byte() & 3];
        nSigned = in.Bool() ? nRepresentation : !nRepresentation;
      }
      m_vMatrices.push_back(std::make_unique<MetaMatrix>(nWidth, nHeight, nBits, nSigned));
      Fill(*m_vMatrices.back(), nPattern, i, source);
      m_array.Add(m_vMatrices.back().get());
    }
  }
  CMatrixStack(const CMatrixStack&) = delete;
  CMatrixStack& operator=(const CMatrixStack&) = delete;

  Array<MetaMatrix*>* Get() { return &m_array; }
  int GetCount() const { return m_array.GetCount(); }
  // The size most matrices share.
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  // Matrix i, or null.
  MetaMatrix* At(int i) const { return m_vMatrices[static_cast<std::size_t>(i)].get(); }

  // Element nIndex of matrix i read as ELEMENT, or 0 for a null entry.
  template <class ELEMENT>
  ELEMENT Element(int i, std::size_t nIndex) const {
    MetaMatrix* pMatrix = At(i);
    if (pMatrix == nullptr) {
      return 0;
    }
    ELEMENT value;
    std::memcpy(&value, pMatrix->GetPixelData() + nIndex * sizeof(ELEMENT), sizeof(ELEMENT));
    return value;
  }

 private:
  static void Fill(MetaMatrix& matrix, int nPattern, int nSlice, CPixelSource& source) {
    char* pPixels = matrix.GetPixelData();
    const std::size_t nBytes = matrix.GetPixelDataSize();
    const std::uint64_t nDraw = source.Next();
    for (std::size_t i = 0; i < nBytes; i += 2) {
      std::uint16_t nSample = 0;
      switch (nPattern) {
        case 0:
          // One value per matrix.
          nSample = static_cast<std::uint16_t>(nDraw);
          break;
        case 1:
          // A ramp over the block, wrapping.
          nSample =
              static_cast<std::uint16_t>(i * (nDraw & 15) + static_cast<std::size_t>(nSlice) * (nDraw >> 48));
          break;
        case 2:
          nSample = static_cast<std::uint16_t>(source.Next() >> 20);
          break;
        default:
          // The extremes of both readings.
          nSample = (source.Next() & 0x10000) != 0 ? 0x7FFF : 0x8000;
          if ((source.Next() & 0x10000) != 0) {
            nSample = static_cast<std::uint16_t>(nSample == 0x7FFF ? 0xFFFF : 0);
          }
          break;
      }
      std::memcpy(pPixels + i, &nSample, std::min<std::size_t>(2, nBytes - i));
    }
  }

  int m_nWidth;
  int m_nHeight;
  int m_nBits;
  std::vector<std::unique_ptr<MetaMatrix>> m_vMatrices;
  Array<MetaMatrix*> m_array;
};

}  // namespace mpr_fuzz
