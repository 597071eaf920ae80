#include "MetaMatrix.h"

#include <cstdint>
#include <stdexcept>

namespace {

int CheckedBits(int nBitsAllocated) {
  if (nBitsAllocated != 8 && nBitsAllocated != 16 && nBitsAllocated != 32 && nBitsAllocated != 64) {
    throw std::invalid_argument("MetaMatrix: bits allocated must be 8, 16, 32 or 64");
  }
  return nBitsAllocated;
}

// Width x height x bytes per sample, checked before it is computed: every
// factor comes from the caller. Two ints multiply exactly in 64 bits, so
// only the last factor needs a division test.
std::size_t BlockSize(int nWidth, int nHeight, int nBitsAllocated) {
  if (nWidth < 0 || nHeight < 0) {
    throw std::invalid_argument("MetaMatrix: negative size");
  }
  const std::uint64_t nBytes = static_cast<std::uint64_t>(CheckedBits(nBitsAllocated) / 8);
  const std::uint64_t nSamples = static_cast<std::uint64_t>(nWidth) * static_cast<std::uint64_t>(nHeight);
  if (nSamples > static_cast<std::uint64_t>(PTRDIFF_MAX) / nBytes) {
    throw std::length_error("MetaMatrix: pixel block too large");
  }
  return static_cast<std::size_t>(nSamples * nBytes);
}

}  // namespace

MetaMatrix::MetaMatrix(int nWidth, int nHeight, int nBitsAllocated, int nPixelRepresentation)
    : m_Data{nWidth, nHeight, nBitsAllocated, nPixelRepresentation},
      m_nDataSize(BlockSize(nWidth, nHeight, nBitsAllocated)),
      m_pPixelData(m_nDataSize > 0 ? new char[m_nDataSize]() : nullptr) {}

MetaMatrix::~MetaMatrix() { delete[] m_pPixelData; }

MetaMatrixData* MetaMatrix::GetData() const { return &m_Data; }

char* MetaMatrix::GetPixelData() { return m_pPixelData; }

std::size_t MetaMatrix::GetPixelDataSize() const { return m_nDataSize; }
