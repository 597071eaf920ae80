/*
 * Checks a picture, builds a table of row pointers for it and has libpng write the PNG to a stream
 * the caller has opened. WritePng owns the buffers; WriteRows makes the libpng calls and is the
 * frame that libpng's errors jump back to. A failed write or flush is turned into a libpng error
 * by the stream callbacks, so it takes the same path as the library's own errors: OnPngError
 * stores the message in the caller's string, and WriteRows frees the libpng structures and returns
 * false.
 */
#include "PngWriting.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <vector>

#include "Messages.h"

namespace mprtool {
namespace {

// libpng reports errors by calling this and expects it not to return; the
// message is kept for the caller before the jump back into WritePng.
void OnPngError(png_structp pPng, png_const_charp pszMessage) {
  auto* pError = static_cast<std::string*>(png_get_error_ptr(pPng));
  *pError = pszMessage != nullptr ? pszMessage : "libpng failed";
  png_longjmp(pPng, 1);
}

// Warnings are dropped here; libpng's default handler would print them to standard error.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's own writer reports any failed fwrite as "Write Error"; this one
// names the cause (a full disk, a file size limit).
void WriteData(png_structp pPng, png_bytep pData, png_size_t nLength) {
  auto* pFile = static_cast<std::FILE*>(png_get_io_ptr(pPng));
  if (std::fwrite(pData, 1, nLength, pFile) != nLength) {
    // png_error does not return, so the destructor of a local string would be skipped by the jump.
    // A static string has none to skip here, and thread_local keeps threads from overwriting each
    // other's reason.
    static thread_local std::string s_strReason;
    s_strReason = ErrorText(errno);
    png_error(pPng, s_strReason.c_str());
  }
}

void FlushData(png_structp pPng) {
  auto* pFile = static_cast<std::FILE*>(png_get_io_ptr(pPng));
  if (std::fflush(pFile) != 0) {
    static thread_local std::string s_strReason;
    s_strReason = ErrorText(errno);
    png_error(pPng, s_strReason.c_str());
  }
}

// Everything libpng's longjmp can skip lives here, outside the jumping frame.
struct tagPngRows {
  std::vector<png_bytep> vecRows;
  std::vector<png_byte> vecBigEndian;
};

bool WriteRows(std::FILE* pFile, const tagPngPicture& picture, tagPngRows* pRows, std::string* pError) {
  png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, pError, OnPngError, OnPngWarning);
  if (pPng == nullptr) {
    *pError = "libpng could not start";
    return false;
  }
  png_infop pInfo = png_create_info_struct(pPng);
  if (pInfo == nullptr) {
    png_destroy_write_struct(&pPng, nullptr);
    *pError = "libpng could not start";
    return false;
  }
  // Returns 0 when first called and non-zero when an error jumps back here. pPng and pInfo are not
  // changed between the two, so their values are still defined for the cleanup.
  if (setjmp(png_jmpbuf(pPng))) {
    png_destroy_write_struct(&pPng, &pInfo);
    return false;
  }
  png_set_write_fn(pPng, pFile, WriteData, FlushData);
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(picture.nWidth),
               static_cast<png_uint_32>(picture.nHeight), picture.nBitDepth,
               picture.nChannels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.dPixelWidthMm > 0.0 && picture.dPixelHeightMm > 0.0) {
    // The pHYs chunk holds whole pixels per metre: 0.75 mm gives round(1333.33) = 1333. The range
    // test comes before the cast because a very large pixel rounds to 0 and a very small one
    // exceeds PNG's 31-bit limit; the size is then left out and the picture is still written.
    const double dPerMetreX = std::round(1000.0 / picture.dPixelWidthMm);
    const double dPerMetreY = std::round(1000.0 / picture.dPixelHeightMm);
    if (dPerMetreX >= 1.0 && dPerMetreX < 2147483647.0 && dPerMetreY >= 1.0 && dPerMetreY < 2147483647.0) {
      png_set_pHYs(pPng, pInfo, static_cast<png_uint_32>(dPerMetreX), static_cast<png_uint_32>(dPerMetreY),
                   PNG_RESOLUTION_METER);
    }
  }
  png_text text = {};
  if (!picture.strComment.empty()) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>("Comment");
    text.text = const_cast<png_charp>(picture.strComment.c_str());
    png_set_text(pPng, pInfo, &text, 1);
  }
  png_write_info(pPng, pInfo);
  png_write_image(pPng, pRows->vecRows.data());
  png_write_end(pPng, pInfo);
  png_destroy_write_struct(&pPng, &pInfo);
  return true;
}

}  // namespace

bool WritePng(std::FILE* pFile, const tagPngPicture& picture, std::string* pError) {
  if (picture.nWidth < 1 || picture.nHeight < 1 || picture.pSamples == nullptr ||
      (picture.nChannels != 1 && picture.nChannels != 3) ||
      (picture.nBitDepth != 8 && picture.nBitDepth != 16)) {
    *pError = "nothing to write";
    return false;
  }
  // For example, 100 RGB pixels at 16 bits take 100 * 3 * 2 = 600 bytes.
  const std::size_t nRowBytes =
      static_cast<std::size_t>(picture.nWidth) * picture.nChannels * (picture.nBitDepth / 8);
  tagPngRows rows;
  rows.vecRows.resize(static_cast<std::size_t>(picture.nHeight));
  if (picture.nBitDepth == 16) {
    // PNG stores 16-bit samples most significant byte first.
    const auto* pSamples = static_cast<const std::uint16_t*>(picture.pSamples);
    const std::size_t nSamples = nRowBytes / 2 * static_cast<std::size_t>(picture.nHeight);
    rows.vecBigEndian.resize(nSamples * 2);
    for (std::size_t i = 0; i < nSamples; ++i) {
      // 0x1234 becomes the bytes 0x12, 0x34 whatever the byte order of the host.
      rows.vecBigEndian[2 * i] = static_cast<png_byte>(pSamples[i] >> 8);
      rows.vecBigEndian[2 * i + 1] = static_cast<png_byte>(pSamples[i] & 0xFF);
    }
    for (std::size_t r = 0; r < rows.vecRows.size(); ++r) {
      rows.vecRows[r] = rows.vecBigEndian.data() + r * nRowBytes;
    }
  } else {
    // At 8 bits the rows point straight into the caller's samples, which must stay alive until the
    // call returns. The const_cast only satisfies libpng's row type.
    auto* pBytes = static_cast<png_bytep>(const_cast<void*>(picture.pSamples));
    for (std::size_t r = 0; r < rows.vecRows.size(); ++r) {
      rows.vecRows[r] = pBytes + r * nRowBytes;
    }
  }
  return WriteRows(pFile, picture, &rows, pError);
}

}  // namespace mprtool
