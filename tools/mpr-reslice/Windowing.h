// Display windows: rescaled values (stored * RescaleSlope + RescaleIntercept)
// mapped to 8-bit grey as the DICOM linear VOI function defines it.
#pragma once

#include <cstdint>

#include "SeriesTypes.h"

namespace mprtool {

// A window in rescaled units; dWidth >= 1.
struct tagWindow {
  double dCenter;
  double dWidth;
};

// The rescaled value of a stored 16-bit pattern (read as int16_t when bSigned).
double RescaledValue(std::uint16_t nStored, bool bSigned, double dSlope, double dIntercept);

// The DICOM linear window: values at or below c - 0.5 - (w - 1) / 2 give 0,
// values above c - 0.5 + (w - 1) / 2 give 255, and in between
// ((v - (c - 0.5)) / (w - 1) + 0.5) * 255, rounded to the nearest grey.
std::uint8_t WindowToByte(double dValue, const tagWindow& window);

// The window that maps dMin to 0 and dMax to 255 (width 1 when they are equal);
// its centre and width stay finite for any finite range, the width then at
// most the largest double.
tagWindow WindowForRange(double dMin, double dMax);

// The series' own window (that of its middle slice), or else the range of
// its rescaled values over all slices.
tagWindow DefaultWindow(const tagSeries& series);

// Windows every stored value of one slice into pOut (nColumns x nRows bytes),
// with that slice's own rescale; bInvert turns the grey scale round, as
// MONOCHROME1 asks.
void WindowSlice(const tagSlice& slice, bool bSigned, const tagWindow& window, bool bInvert,
                 std::uint8_t* pOut);

}  // namespace mprtool
