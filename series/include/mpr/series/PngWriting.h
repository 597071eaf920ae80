// PNG pictures as bytes in memory, through libpng (the mpr::series_png
// part): sections, overviews and the viewer's answers alike.
#pragma once

#include <string>

namespace mpr::series {

// The largest width and height libpng writes (its default user limits).
constexpr long long kPngMaxColumns = 1000000;
constexpr long long kPngMaxRows = 1000000;

// How hard zlib works: kSmall for files (the default strategy), kFast for
// answers over loopback, where bytes are cheap and a person waits (runs
// only, the fastest level, no row filter: on a 644 x 374 CT section 40 %
// faster than the default strategy at level 1 and a tenth smaller).
enum class PngEffort { kSmall, kFast };

// One picture. Samples are row-major without padding: one byte per channel
// at 8 bits, one host-order std::uint16_t per channel at 16.
struct PngPicture {
  int width = 0;
  int height = 0;
  int channels = 1;  // 1 grey, 3 RGB
  int bitDepth = 8;  // 8 or 16
  const void* samples = nullptr;
  double pixelWidthMm = 0.0;  // both > 0: stored as the physical pixel size
  double pixelHeightMm = 0.0;
  std::string comment;  // non-empty: stored as a "Comment" text chunk
  PngEffort effort = PngEffort::kSmall;
};

// The PNG file of the picture into *bytes. The bytes depend on the picture
// only (no time stamp), so the same picture always gives the same file.
// False with a one-line reason for a picture with no pixels, a channel
// count or depth not listed, a side beyond kPngMaxColumns or kPngMaxRows,
// or a libpng failure; *bytes is left empty then.
bool EncodePng(const PngPicture& picture, std::string* bytes, std::string* error);

}  // namespace mpr::series
