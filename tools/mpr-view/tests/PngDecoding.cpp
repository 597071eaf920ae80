/*
 * Decodes a PNG held in memory with libpng's simplified API, taking the size from its header
 * before reading the pixels.
 */
#include "PngDecoding.h"

#include <png.h>

#include <cstring>

bool DecodeGreyPng(const std::string& bytes, DecodedGrey* pImage) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  // PNG_IMAGE_SIZE below depends on this format: one byte a pixel.
  image.format = PNG_FORMAT_GRAY;
  pImage->width = static_cast<int>(image.width);
  pImage->height = static_cast<int>(image.height);
  pImage->pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pImage->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}
