// PNG output through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace mprtool {

// The largest width and height libpng writes (its default user limits).
constexpr long long kPngMaxColumns = 1000000;
constexpr long long kPngMaxRows = 1000000;

// One picture to write. Samples are row-major without padding: one byte per
// channel at 8 bits, one host-order std::uint16_t per channel at 16.
struct tagPngPicture {
  int nWidth = 0;
  int nHeight = 0;
  int nChannels = 1;  // 1 grey, 3 RGB
  int nBitDepth = 8;  // 8 or 16
  const void* pSamples = nullptr;
  double dPixelWidthMm = 0.0;  // both > 0: stored as the physical pixel size
  double dPixelHeightMm = 0.0;
  std::string strComment;  // non-empty: stored as a "Comment" text chunk
};

// Writes the picture to pFile (opened for binary writing; not closed).
// Returns false with the reason in *pError.
bool WritePng(std::FILE* pFile, const tagPngPicture& picture, std::string* pError);

}  // namespace mprtool
