// Decoding of the text values in a DICOM header, from raw bytes of any
// content: what a file holds is never trusted to be well formed.
#pragma once

#include <cstddef>
#include <string>

namespace mprtool {

// The text of a value with its padding (spaces, NULs) taken off both ends.
std::string TrimValue(const char* pBytes, std::size_t nLength);

// Reads the first nWanted numbers of a decimal string value (DS: numbers
// separated by backslashes, each with optional surrounding spaces and sign).
// Returns true only when the value holds at least nWanted numbers and each of
// them is well formed and finite; pValues is then filled.
bool ParseDecimals(const char* pBytes, std::size_t nLength, double* pValues, std::size_t nWanted);

}  // namespace mprtool
