// Decoding of the text values in a DICOM header, from raw bytes of any
// content: what a file holds is never trusted to be well formed.
#pragma once

#include <cstddef>
#include <string>

namespace mpr::series {

// The text of a value with its padding (spaces, NULs) taken off both ends.
std::string TrimValue(const char* bytes, std::size_t length);

// Reads the first `wanted` numbers of a decimal string value (DS: numbers
// separated by backslashes, each with optional surrounding spaces and sign).
// Returns true only when the value holds at least `wanted` numbers and each
// of them is well formed and finite; values is then filled.
bool ParseDecimals(const char* bytes, std::size_t length, double* values, std::size_t wanted);

}  // namespace mpr::series
