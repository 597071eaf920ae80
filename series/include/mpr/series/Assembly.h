// Turns the decoded headers of a folder's images into one stack: checks that
// they belong together, sorts them along the slice normal and measures the
// spacing. Works on plain values only, so it can be driven without files.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Slice.h>

namespace mpr::series {

// Direction cosines of two slices may differ by this much and still count as
// one orientation (about 0.06 degrees; scanners write six decimals).
constexpr double kOrientationTolerance = 1e-3;

// A slice may lie this fraction of the mean spacing off the evenly spaced
// grid from the first to the last slice. Positions rounded to 0.1 mm on a
// 0.625 mm series stay inside; a missing slice is a whole spacing off.
constexpr double kSpacingTolerance = 0.1;

// Two slices closer than this along the normal lie at one position: an
// absolute length (the smaller of this many mm and this fraction of the
// pixel spacing), never a fraction of the mean gap, so that one slice far
// off the stack does not make true neighbours duplicates. Scanners write
// positions to a few micrometres; the thinnest slices are a tenth of a mm.
constexpr double kSamePositionMm = 0.01;
constexpr double kSamePositionPixels = 0.01;

// Pixel spacings of two slices may differ by this fraction.
constexpr double kPixelSpacingTolerance = 1e-3;

// Whether a stack must be evenly spaced. Code that steps through slices at
// one spacing needs kEven; code that samples at each slice's own position
// (the reformat API's slicePositions) can take kUneven.
enum class SpacingRule { kEven, kUneven };

// Checks headers as one series and fills *layout. Returns false with a
// one-line reason in *error (naming the slices concerned) when they cannot
// form a stack of parallel, equally sized greyscale slices: fewer than two
// images, colour or multi-frame images, an unknown pixel format, more than
// one series, different sizes or pixel formats, a missing or degenerate
// orientation or position, slices that are not parallel, two slices at one
// position, differing pixel spacings, and under SpacingRule::kEven uneven
// spacing. Under kUneven an uneven stack is taken with evenlySpaced false,
// its spacingNote naming the slices that break the grid (also among the
// warnings). Non-fatal findings (no pixel spacing, slices shifted within
// their plane) go to layout->warnings. *layout is left as it was on failure.
bool AssembleSeries(const std::vector<SliceHeader>& headers, SeriesLayout* layout, std::string* error,
                    SpacingRule spacing = SpacingRule::kEven);

// AssembleSeries over the slices' headers, then the slices put in stack
// order into *series (its layout's order becomes 0, 1, 2, ...). Also fails
// when a slice's pixels do not number columns x rows.
bool AssembleSlices(std::vector<Slice> slices, const std::string& input, Series* series, std::string* error,
                    SpacingRule spacing = SpacingRule::kEven);

}  // namespace mpr::series
