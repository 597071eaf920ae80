// Decodes PNG bytes with libpng, for comparing what the tool wrote and what
// the viewer sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagDecodedPng {
  int nWidth = 0;
  int nHeight = 0;
  int nChannels = 0;  // 1 grey, 3 RGB
  int nBitDepth = 0;
  std::vector<std::uint16_t> vecSamples;  // row-major, channels interleaved
  double dPixelWidthMm = 0.0;             // from pHYs, 0 when absent
  double dPixelHeightMm = 0.0;
  std::string strComment;
};

// False when the bytes are not a PNG that libpng reads.
bool DecodePng(const std::string& strBytes, tagDecodedPng* pPng);

// False when the file is missing or not a PNG that libpng reads.
bool ReadPng(const std::string& strPath, tagDecodedPng* pPng);
