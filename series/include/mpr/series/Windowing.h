// Display windows: rescaled values (stored * RescaleSlope + RescaleIntercept)
// mapped to 8-bit grey as the DICOM linear VOI function defines it.
#pragma once

#include <cstdint>

#include <mpr/series/Series.h>
#include <mpr/series/Slice.h>

namespace mpr::series {

// A window in rescaled units; width >= 1.
struct Window {
  double center;
  double width;
};

// The rescaled value of a stored 16-bit pattern (read as int16_t when isSigned).
double RescaledValue(std::uint16_t stored, bool isSigned, double slope, double intercept);

// The DICOM linear window: values at or below c - 0.5 - (w - 1) / 2 give 0,
// values above c - 0.5 + (w - 1) / 2 give 255, and in between
// ((v - (c - 0.5)) / (w - 1) + 0.5) * 255, rounded to the nearest grey.
std::uint8_t WindowToByte(double value, const Window& window);

// The window that maps low to 0 and high to 255 (width 1 when they are
// equal); its centre and width stay finite for any finite range, the width
// then at most the largest double.
Window WindowForRange(double low, double high);

// The series' own window (that of its middle slice), or else the range of
// its rescaled values over all slices.
Window DefaultWindow(const Series& series);

// Windows every stored value of one slice into out (columns x rows bytes),
// with that slice's own rescale; invert turns the grey scale round, as
// MONOCHROME1 asks.
void WindowSlice(const Slice& slice, bool isSigned, const Window& window, bool invert, std::uint8_t* out);

}  // namespace mpr::series
