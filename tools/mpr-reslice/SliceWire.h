// A slice as bytes and back, for handing slices from the reading process to
// the tool (see DicomReading.h). The decoder trusts nothing it is given.
#pragma once

#include <cstddef>
#include <string>

#include <mpr/series/Slice.h>

namespace mprtool {

using mpr::series::Slice;
using mpr::series::SliceHeader;

// Appends the slice, header and pixels, to *pBytes.
void EncodeSlice(const Slice& slice, std::string* pBytes);

// Reads one slice written by EncodeSlice from the nLength bytes at pBytes.
// False, with *pSlice unspecified, for bytes that are not exactly one slice.
bool DecodeSlice(const char* pBytes, std::size_t nLength, Slice* pSlice);

}  // namespace mprtool
