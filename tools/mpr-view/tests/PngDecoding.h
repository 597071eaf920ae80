// PNG bytes back to grey pixels with libpng, for checking what the server sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedGrey {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, 8-bit grey
};

// False when the bytes are not a PNG libpng reads.
bool DecodeGreyPng(const std::string& bytes, DecodedGrey* pImage);
