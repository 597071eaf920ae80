// A reformatted image ready to be written, with where it lies in the
// patient. Plain values, so that any producer (the reformat API, a test)
// can fill them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpr::series {

// The plane of a flat image in patient coordinates (DICOM's LPS: +x to the
// patient's left, +y to the back, +z to the head), in mm.
struct ImagePlane {
  double origin[3] = {};                  // centre of the first pixel (row 0, column 0)
  double rowDirection[3] = {1, 0, 0};     // unit vector along a row: from one column to the next
  double columnDirection[3] = {0, 1, 0};  // unit vector down a column: from one row to the next
  double rowSpacing = 1.0;                // mm between neighbouring rows, > 0
  double columnSpacing = 1.0;             // mm between neighbouring columns, > 0
};

// One reformatted image, row-major, columns x rows: with bits 16, stored
// values in the convention of Slice::pixels (signed values as their 16-bit
// pattern), to be read with the source series' rescale; with bits 8, grey
// already windowed for display (unsigned, no rescale of its own).
struct SectionImage {
  int columns = 0;
  int rows = 0;
  int bits = 16;
  std::vector<std::uint16_t> pixels;  // bits 16
  std::vector<std::uint8_t> grey;     // bits 8
  bool isSigned = false;
  // A panoramic (curved) image has no plane: its columns follow a curve.
  // Then only plane.rowSpacing and plane.columnSpacing count, the column
  // spacing measured along the curve, and columnPoints holds where each
  // column's first row lies in the patient (x, y, z per column, empty when
  // the series has no patient frame); its rows step along
  // plane.columnDirection.
  bool curved = false;
  ImagePlane plane;
  std::vector<double> columnPoints;
};

// The rescale and display window of the values, normally those of the
// source series (its SeriesLayout).
struct ValueScale {
  double slope = 1.0;
  double intercept = 0.0;
  bool hasWindow = false;
  double windowCenter = 0.0;
  double windowWidth = 0.0;
  bool inverted = false;  // MONOCHROME1: low values are white
};

// Whether a writer can take the image: columns x rows pixels, at least one
// of each in the vector its depth fills (16 bits, or 8 unsigned); finite positive spacings; for a flat image
// a finite origin and row and column directions that are perpendicular unit vectors (within 1e-3); a finite
// non-zero slope, a finite intercept and, where there is a window, a finite centre and a positive finite
// width. False with a one-line reason that names what is wrong.
bool CheckSectionImage(const SectionImage& image, const ValueScale& scale, std::string* reason);

}  // namespace mpr::series
