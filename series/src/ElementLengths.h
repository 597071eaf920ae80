// The lengths a DICOM stream states, checked against the stream's size
// before GDCM reads it: GDCM allocates (and zeroes) what a length says before
// it reads a byte of the value, so a 9 KB file saying 4 GB costs 4 GB.
// Internal to the series library.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace mpr::series::detail {

// Where the top-level Pixel Data element's value lies, as the walk found it.
struct PixelDataItems {
  bool found = false;
  bool encapsulated = false;  // items of compressed data, not one native value
  std::uint64_t offset = 0;   // native: where the value begins
  std::uint64_t length = 0;   // native: the value's length, as far as the file holds it
  bool cutShort = false;      // native: the file ends before the value's stated length
  // Encapsulated: the fragments after the offset table item, as (offset of
  // the fragment's bytes, length).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> fragments;
  std::uint64_t offsetTableLength = 0;  // the offset table item's length
  // The data set's transfer syntax and the top-level image format values
  // the walk passed (-1 where absent), for checking compressed data before
  // GDCM's decoders see it.
  std::string transferSyntax;
  int samplesPerPixel = -1;
  int rows = -1;
  int columns = -1;
  int bitsAllocated = -1;
};

// Walks the elements of a DICOM stream of `size` bytes (Part 10 or a bare
// data set; implicit or explicit VR, little or big endian, sequences and
// encapsulated pixel data at any depth) without reading their values.
// False, with a reason that names `name`, when a stated length runs past the
// end of the stream, the items of a sequence or of pixel data break off, or
// sequences nest absurdly deep. Native pixel data that run past the end are
// not refused here but marked cut short (a file cut off in a copy, for the
// reader to name as such). A file without a Part 10 preamble is walked as
// a bare data set (GDCM takes those too) when it begins with group 0002 or
// 0008, and refused otherwise, so that any other file (a text, a picture)
// is refused here. A deflated data set passes: its stored
// lengths are those of the inflated data. *pixels gets the top-level Pixel Data element's layout
// when the walk reached it.
bool CheckElementLengths(std::istream& in, std::uint64_t size, const std::string& name,
                         PixelDataItems* pixels, std::string* reason);

// The same for a file on disk. A file that cannot be opened passes (its
// reader says why).
bool CheckFileElementLengths(const std::string& path, const std::string& name, PixelDataItems* pixels,
                             std::string* reason);

// For RLE Lossless pixel data (pixels.transferSyntax), checked before
// GDCM's decoder sees them (it reads out of bounds on some malformed
// segments): false, with a reason naming `name`, for an image format the
// RLE data cannot be checked for (rows, columns, 8, 16 or 32 bits
// allocated, one or three samples), a fragment with a malformed header
// (segment count other than the format's, offsets outside the fragment or
// out of order), and a segment that decodes to more or fewer bytes than a
// frame's rows times columns (the decoder would drop or invent data without
// a word). Each fragment after the offset table is one frame's. True for
// other transfer syntaxes.
bool CheckRleFragments(std::istream& in, const PixelDataItems& pixels, const std::string& name,
                       std::string* reason);

}  // namespace mpr::series::detail
