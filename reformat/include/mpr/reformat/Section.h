// Sections along a path: rows across the stack at exact physical positions,
// columns along the path, optionally a slab around the surface.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/ImageBytes.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"

namespace mpr::reformat {

enum class Sampling : int {
  Nearest = 0,  // the nearest pixel of the nearest slice
  Linear,       // bilinear in the slice, linear across slices at their positions
  Cubic,        // cubic convolution (Keys, a = -0.5); planes and centrelines only
};

enum class SlabMode : int { Max = 0, Min, Mean };

enum class RowOrder : int {
  FirstSliceFirst = 0,  // row 0 at the first slice's position
  LastSliceFirst,       // row 0 at the last slice's position (head up for a feet-first stack)
};

// Pixels of a result, of the stack's own type, row-major and packed:
// element (column c, row r, layer k) at (k * height + r) * width + c.
struct Image {
  PixelType type = PixelType::UInt8;
  int width = 0;
  int height = 0;
  int depth = 0;     // 1 for a section, the number of cuts for cross-sections
  ImageBytes bytes;  // width * height * depth * PixelBytes(type)

  const void* data() const { return bytes.data(); }
  void* data() { return bytes.data(); }
};

struct SectionOptions {
  Sampling sampling = Sampling::Linear;
  // Output value of a sample outside the stack (such a sample reads nothing).
  // Rounded and clamped to an integer type like any result; not NaN there.
  double fill = 0.0;

  std::optional<double> columnStep;  // mm along the path; default: the smaller pixel spacing
  std::optional<double> rowPitch;    // mm across the stack; default: the column step
  RowOrder rowOrder = RowOrder::FirstSliceFirst;

  // A slab: samples every slabStep mm (default: the column step) along each
  // column's normal, floor(thickness / step) + 1 of them centred on the
  // surface, combined by slabMode. Thickness 0 is the plain section.
  double slabThickness = 0.0;
  std::optional<double> slabStep;
  SlabMode slabMode = SlabMode::Max;

  // Refuse a result of more pixels than this (>= 1); it also bounds a slab's
  // working table (columns x samples across), which grows with the thickness.
  long long maxOutputPixels = 1LL << 28;
};

// What a section is made of, and where each of its pixels came from.
struct SectionResult {
  Image image;                       // width = columns.size(), height = rowPositions.size()
  std::vector<Column> columns;       // one per image column
  std::vector<double> rowPositions;  // mm along the stack's normal, one per image row
  std::vector<double> slabOffsets;   // mm along the column normal of each slab sample; {0} without slab

  // Source position of pixel (column, row): x and y in slice pixels, z in mm
  // along the stack's normal. For a slab, the centre of its samples.
  struct Source {
    double x, y, z;
  };
  Source SourceOf(int column, int row) const {
    const Column& col = columns[static_cast<std::size_t>(column)];
    return {col.x, col.y, rowPositions[static_cast<std::size_t>(row)]};
  }
};

// The section of the stack along the path: column c is columns[c] (see
// SamplePath), row r lies at rowPositions[r] = start -/+ r * rowPitch, from
// the first (or last) slice's position towards the other end, as many rows as
// fit within the stack. Each value is computed in double, then rounded half
// away from zero and clamped to the stack's type (Float32 is not rounded).
// Positions count as outside when x < 0, x > width - 1, y < 0 or y > height -
// 1; those samples take the fill value.
//
// On refusal returns a status naming the argument and why, and leaves *pOut
// as it was. Thread-safe; keeps nothing between calls.
MPR_REFORMAT_API Status Section(const StackView& stack, const Path& path, const SectionOptions& options,
                                SectionResult* pOut);

}  // namespace mpr::reformat
