/*
 * Decodes PNG bytes held in memory into 16-bit samples through libpng. ReadPng loads the whole
 * file and passes it to DecodePng, which owns the cursor and buffers; Decode drives libpng, which
 * pulls its input through ReadData. A libpng error jumps back into Decode, so the buffers live in
 * its caller, outside the abandoned calls. The caller's struct is assigned only after a complete
 * decode.
 */
#include "PngDecoding.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct tagReadCursor {
  const std::string* pBytes;
  std::size_t nAt;
};

void ReadData(png_structp pRead, png_bytep pData, png_size_t nLength) {
  auto* pCursor = static_cast<tagReadCursor*>(png_get_io_ptr(pRead));
  // nAt never passes the size, so this difference cannot wrap. png_error does not return, so the
  // copy below stays in bounds.
  if (pCursor->pBytes->size() - pCursor->nAt < nLength) {
    png_error(pRead, "truncated");
  }
  std::memcpy(pData, pCursor->pBytes->data() + pCursor->nAt, nLength);
  pCursor->nAt += nLength;
}

bool Decode(tagReadCursor* pCursor, tagDecodedPng* pPng, std::vector<png_byte>* pBytes,
            std::vector<png_bytep>* pRows) {
  png_structp pRead = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (pRead == nullptr) {
    return false;
  }
  png_infop pInfo = png_create_info_struct(pRead);
  // libpng errors after this point land here a second time with a nonzero value, so one cleanup
  // serves both failures.
  if (pInfo == nullptr || setjmp(png_jmpbuf(pRead))) {
    png_destroy_read_struct(&pRead, pInfo != nullptr ? &pInfo : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(pRead, pCursor, ReadData);
  png_read_info(pRead, pInfo);
  const png_uint_32 nWidth = png_get_image_width(pRead, pInfo);
  const png_uint_32 nHeight = png_get_image_height(pRead, pInfo);
  const int nColour = png_get_color_type(pRead, pInfo);
  pPng->nWidth = static_cast<int>(nWidth);
  pPng->nHeight = static_cast<int>(nHeight);
  pPng->nBitDepth = png_get_bit_depth(pRead, pInfo);
  // Other colour types, such as palette or alpha, get 0 and are rejected by the final return.
  pPng->nChannels = nColour == PNG_COLOR_TYPE_RGB ? 3 : nColour == PNG_COLOR_TYPE_GRAY ? 1 : 0;
  png_uint_32 nPerMetreX = 0;
  png_uint_32 nPerMetreY = 0;
  int nUnit = 0;
  if (png_get_pHYs(pRead, pInfo, &nPerMetreX, &nPerMetreY, &nUnit) != 0 && nUnit == PNG_RESOLUTION_METER) {
    // Pixels per metre become millimetres per pixel: 4000 gives 0.25.
    pPng->dPixelWidthMm = 1000.0 / nPerMetreX;
    pPng->dPixelHeightMm = 1000.0 / nPerMetreY;
  }
  png_textp pText = nullptr;
  int nTexts = 0;
  png_get_text(pRead, pInfo, &pText, &nTexts);
  for (int i = 0; i < nTexts; ++i) {
    // Only text chunks ahead of the image data are known by now; the last matching one wins.
    if (std::string(pText[i].key) == "Comment") {
      pPng->strComment = pText[i].text;
    }
  }
  const std::size_t nRowBytes = png_get_rowbytes(pRead, pInfo);
  pBytes->resize(nRowBytes * nHeight);
  pRows->resize(nHeight);
  for (png_uint_32 r = 0; r < nHeight; ++r) {
    (*pRows)[r] = pBytes->data() + r * nRowBytes;
  }
  png_read_image(pRead, pRows->data());
  png_read_end(pRead, nullptr);
  png_destroy_read_struct(&pRead, &pInfo, nullptr);
  // Depths below 8 pack several samples into a byte, which DecodePng's indexing cannot split.
  return pPng->nChannels != 0 && (pPng->nBitDepth == 8 || pPng->nBitDepth == 16);
}

}  // namespace

bool DecodePng(const std::string& strBytes, tagDecodedPng* pPng) {
  tagReadCursor cursor{&strBytes, 0};
  tagDecodedPng png;
  std::vector<png_byte> vecBytes;
  std::vector<png_bytep> vecRows;
  if (!Decode(&cursor, &png, &vecBytes, &vecRows)) {
    return false;
  }
  const std::size_t nSamples = static_cast<std::size_t>(png.nWidth) * png.nHeight * png.nChannels;
  png.vecSamples.resize(nSamples);
  for (std::size_t i = 0; i < nSamples; ++i) {
    // PNG stores 16-bit samples high byte first: 0x12, 0x34 gives 0x1234. 8-bit values are kept
    // unscaled.
    png.vecSamples[i] = png.nBitDepth == 16
                            ? static_cast<std::uint16_t>(vecBytes[2 * i] << 8 | vecBytes[2 * i + 1])
                            : vecBytes[i];
  }
  *pPng = std::move(png);
  return true;
}

bool ReadPng(const std::string& strPath, tagDecodedPng* pPng) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return DecodePng(bytes.str(), pPng);
}
