/*
 * Encodes 8-bit or 16-bit grey or RGB samples as a PNG held in memory. EncodePng checks the
 * picture, builds one pointer per row and, for 16-bit samples, a copy in PNG's byte order, then
 * passes the rows to WriteRows, which drives libpng. The callbacks append the output to the
 * caller's string, or store an error's text and jump back into WriteRows, which then returns
 * false. The output string is emptied on entry and again after a failed write, so a failure leaves
 * no partial PNG in it.
 */
#include <mpr/series/PngWriting.h>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <vector>

namespace mpr::series {
namespace {

// libpng reports errors by calling this and expects it not to return; the
// message is kept for the caller before the jump back.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message != nullptr ? message : "libpng failed";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void OnPngFlush(png_structp) {}

// Everything libpng's longjmp can skip lives in the caller's frame.
bool WriteRows(const PngPicture& picture, const std::vector<png_bytep>& rows, std::string* bytes,
               std::string* error) {
  // The error string travels as libpng's error pointer; OnPngError casts it back, so both must
  // agree on std::string.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "libpng could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "libpng could not start";
    return false;
  }
  // Returns 0 when first reached; an error in a later libpng call arrives here again with 1, so
  // both structs are freed before the failure is reported.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, OnPngWrite, OnPngFlush);
  // Fast effort accepts larger files for speed: lowest compression level, run-length matching and
  // no row filtering. Otherwise libpng's defaults stay.
  if (picture.effort == PngEffort::kFast) {
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
               picture.bitDepth, picture.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.pixelWidthMm > 0.0 && picture.pixelHeightMm > 0.0) {
    // The pHYs chunk takes whole pixels per metre: 0.7 mm gives 1428.57, stored as 1429. A spacing
    // that rounds to 0 or exceeds 31 bits is left out, and the picture is written without a
    // physical size.
    const double perMetreX = std::round(1000.0 / picture.pixelWidthMm);
    const double perMetreY = std::round(1000.0 / picture.pixelHeightMm);
    if (perMetreX >= 1.0 && perMetreX < 2147483647.0 && perMetreY >= 1.0 && perMetreY < 2147483647.0) {
      png_set_pHYs(png, info, static_cast<png_uint_32>(perMetreX), static_cast<png_uint_32>(perMetreY),
                   PNG_RESOLUTION_METER);
    }
  }
  png_text text = {};
  if (!picture.comment.empty()) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    // The casts only satisfy libpng's non-const fields; png_set_text copies both strings.
    text.key = const_cast<png_charp>("Comment");
    text.text = const_cast<png_charp>(picture.comment.c_str());
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const PngPicture& picture, std::string* bytes, std::string* error) {
  bytes->clear();
  if (picture.width < 1 || picture.height < 1 || picture.samples == nullptr ||
      (picture.channels != 1 && picture.channels != 3) || (picture.bitDepth != 8 && picture.bitDepth != 16)) {
    *error = "no picture to encode";
    return false;
  }
  if (picture.width > kPngMaxColumns || picture.height > kPngMaxRows) {
    *error = "the picture is larger than a PNG holds";
    return false;
  }
  // Rows are taken as tightly packed, with no padding: 512 RGB pixels of 16 bits make 512 * 3 * 2
  // = 3072 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) *
                               static_cast<std::size_t>(picture.channels) *
                               static_cast<std::size_t>(picture.bitDepth / 8);
  const auto height = static_cast<std::size_t>(picture.height);
  std::vector<png_bytep> rows(height);
  std::vector<png_byte> bigEndian;
  if (picture.bitDepth == 16) {
    // PNG stores 16-bit samples most significant byte first.
    const auto* samples = static_cast<const std::uint16_t*>(picture.samples);
    const std::size_t count = rowBytes / 2 * height;
    bigEndian.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
      // Shifting gives the same order on any host: 0x1234 becomes 0x12, 0x34.
      bigEndian[2 * i] = static_cast<png_byte>(samples[i] >> 8);
      bigEndian[2 * i + 1] = static_cast<png_byte>(samples[i] & 0xFF);
    }
    for (std::size_t r = 0; r < height; ++r) {
      rows[r] = bigEndian.data() + r * rowBytes;
    }
  } else {
    // 8-bit rows point straight into the caller's samples, without a copy.
    auto* samples = static_cast<png_bytep>(const_cast<void*>(picture.samples));
    for (std::size_t r = 0; r < height; ++r) {
      rows[r] = samples + r * rowBytes;
    }
  }
  // Half the raw picture is a fair first guess for a compressed one.
  bytes->reserve(rowBytes * height / 2 + 1024);
  if (!WriteRows(picture, rows, bytes, error)) {
    bytes->clear();
    return false;
  }
  return true;
}

}  // namespace mpr::series
