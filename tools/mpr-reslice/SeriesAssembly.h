// Turns the decoded headers of a folder's images into one stack: checks that
// they belong together, sorts them along the slice normal and measures the
// spacing. Works on plain values only, so it can be driven without files.
#pragma once

#include <string>
#include <vector>

#include "SeriesTypes.h"

namespace mprtool {

// Direction cosines of two slices may differ by this much and still count as
// one orientation (about 0.06 degrees; scanners write six decimals).
constexpr double kOrientationTolerance = 1e-3;

// A slice may lie this fraction of the mean spacing off the evenly spaced
// grid from the first to the last slice. Positions rounded to 0.1 mm on a
// 0.625 mm series stay inside; a missing slice is a whole spacing off.
constexpr double kSpacingTolerance = 0.1;

// Pixel spacings of two slices may differ by this fraction.
constexpr double kPixelSpacingTolerance = 1e-3;

// Checks vecHeaders as one series and fills *pLayout. Returns false with a
// one-line reason in *pError (naming the slices concerned) when they cannot
// form an evenly spaced stack of parallel, equally sized greyscale slices:
// fewer than two images, colour or multi-frame images, an unknown pixel
// format, more than one series, different sizes or pixel formats, a missing
// or degenerate orientation or position, slices that are not parallel, two
// slices at one position, uneven spacing, or differing pixel spacings.
// Non-fatal findings (no pixel spacing, slices shifted within their plane)
// go to pLayout->vecWarnings. Never reads outside the vector.
bool AssembleSeries(const std::vector<tagSliceHeader>& vecHeaders, tagSeriesLayout* pLayout,
                    std::string* pError);

// AssembleSeries over the slices' headers, then the slices put in stack
// order into *pSeries (its layout's vecOrder becomes 0, 1, 2, ...). Also
// fails when a slice's pixels do not number nColumns x nRows.
bool AssembleSlices(std::vector<tagSlice> vecSlices, const std::string& strInput, tagSeries* pSeries,
                    std::string* pError);

}  // namespace mprtool
