// A slice as bytes and back, for handing slices from the reading process to
// the program that reads through it (see FileReading.h). The decoder trusts nothing it is given.
#pragma once

#include <cstddef>
#include <string>

#include <mpr/series/Slice.h>

namespace mpr::series {

// Appends the slice, header and pixels, to *bytes.
void EncodeSlice(const Slice& slice, std::string* bytes);

// Reads one slice written by EncodeSlice from the length bytes at bytes.
// False, with *slice unspecified, for bytes that are not exactly one slice.
bool DecodeSlice(const char* bytes, std::size_t length, Slice* slice);

}  // namespace mpr::series
