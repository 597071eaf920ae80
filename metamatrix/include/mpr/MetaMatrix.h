// The image matrix of one slice, as the viewer's image-matrix library hands it
// to the reslicer: a descriptor and a pixel block the matrix owns.
#pragma once

#include <cstddef>

#include "MetaMatrixExport.h"

// Descriptor of a MetaMatrix. The geometry is fixed when the matrix is built,
// so the pixel block always holds Width x Height samples of BitsAllocated
// bits; PixelRepresentation stays writable for a loader that learns it later.
struct MetaMatrixData {
  const int Width;          // samples per row, also the row stride
  const int Height;         // rows
  const int BitsAllocated;  // bits per sample: 8, 16, 32 or 64
  int PixelRepresentation;  // 0: unsigned samples; any other value: two's-complement signed
};

class METAMATRIX_API MetaMatrix {
 public:
  // Owns a zero-filled block of nWidth x nHeight samples of nBitsAllocated
  // bits, row-major without gaps (pixel (x, y) is sample y * nWidth + x).
  // Throws std::invalid_argument for a negative size or a bit count other
  // than 8, 16, 32 or 64, and std::length_error for a block of more than
  // PTRDIFF_MAX bytes. A size of 0 gives an empty block.
  MetaMatrix(int nWidth, int nHeight, int nBitsAllocated, int nPixelRepresentation);
  ~MetaMatrix();

  // The matrix owns its block; a copy would free it twice.
  MetaMatrix(const MetaMatrix&) = delete;
  MetaMatrix& operator=(const MetaMatrix&) = delete;

  // The descriptor; valid while the matrix lives.
  MetaMatrixData* GetData() const;
  // Start of the pixel block, writable so that a caller can fill it; samples
  // wider than a byte are in the machine's byte order. Null for an empty block.
  char* GetPixelData();
  // Size of the pixel block in bytes.
  std::size_t GetPixelDataSize() const;

 private:
  // GetData hands out a writable descriptor from a const matrix, as the
  // viewer's library does; only PixelRepresentation can change through it.
  mutable MetaMatrixData m_Data;
  std::size_t m_nDataSize;
  char* m_pPixelData;
};
