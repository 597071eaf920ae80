// Sections through any plane of a stack in patient space: oblique and
// double-oblique planes, optionally a slab along the plane's normal.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/Section.h"
#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"
#include "mpr/reformat/Workers.h"

namespace mpr::reformat {

// A plane and its pixels, in patient mm (see StackView::patient). Pixel
// (c, r) lies at
//   center + (c - (columns - 1) / 2) * s * u + (r - (rows - 1) / 2) * s * v.
struct PlaneGrid {
  Vec3 center;
  Vec3 u{1.0, 0.0, 0.0};  // unit: the way the column index grows
  Vec3 v{0.0, 1.0, 0.0};  // unit, perpendicular to u: the way the row index grows
  int columns = 0;        // >= 1
  int rows = 0;           // >= 1
  // mm between pixel centres; default: the smallest of the stack's pixel
  // spacings and gaps between slices.
  std::optional<double> spacing;
};

// What every patient-space reformat samples with.
struct PlaneOptions {
  // Nearest: the nearest pixel of the nearest slice. Linear: trilinear, at
  // the slices' own positions. Cubic: Keys' cubic convolution along x and y,
  // and across the slices by the same weights of the fraction between the
  // two slices around the sample; taps beyond the stack's edge repeat the
  // edge pixel.
  Sampling sampling = Sampling::Linear;
  // Output value of a sample whose centre lies outside the stack (it reads
  // nothing). Rounded and clamped as any value; not NaN for an integer type.
  double fill = 0.0;

  // A slab along the normal (u x v for a plane): floor(thickness / step) + 1
  // samples slabStep mm apart (default: the output spacing) centred on the
  // pixel, combined by slabMode; those outside the stack count as the fill.
  // Thickness 0 is the plain section.
  double slabThickness = 0.0;
  std::optional<double> slabStep;
  SlabMode slabMode = SlabMode::Max;

  int threads = 1;  // threads to draw on, >= 1 (at most 64, and one a row, are used)
  // Threads the caller keeps, used instead of threads (not owned).
  Workers* workers = nullptr;

  // Refuse an output of more pixels than this (>= 1); it also bounds the
  // slab: columns x samples across.
  long long maxOutputPixels = 1LL << 28;
  // Refuse a call whose working memory would exceed this many bytes (>= 1):
  // its result, the rows' tables (144 bytes a row), the slab's scratch
  // (33 bytes a column on every thread), a centreline's frames and curve,
  // and the per-slice arrays (none for a block of slice stride 0). Counted
  // before anything is allocated; the default is what a desktop can afford.
  long long maxWorkBytes = 1LL << 31;

  // Set (from any thread) to stop the call: it looks between bands of rows
  // (and so between cuts), and then returns Cancelled with the result as it
  // was. Not owned; null: never cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

// A plane's pixels and their exact geometry.
struct PlaneResult {
  Image image;  // the stack's type, columns x rows, depth 1
  Vec3 center;
  Vec3 u;
  Vec3 v;
  Vec3 normal;                      // u x v
  double spacing = 0.0;             // mm between pixel centres
  std::vector<double> slabOffsets;  // mm along the normal of each slab sample; {0} without slab
  // (column, row, 0, 1) -> patient mm: affine[i][0..3] is row i, so
  // position = affine * (c, r, 0, 1). Its third column is the normal.
  double affine[4][4] = {};

  // The patient position of pixel (column, row), as the pixel was sampled.
  Vec3 PositionOf(double column, double row) const {
    const double dc = (column - 0.5 * static_cast<double>(image.width - 1)) * spacing;
    const double dr = (row - 0.5 * static_cast<double>(image.height - 1)) * spacing;
    return {center.x + u.x * dc + v.x * dr, center.y + u.y * dc + v.y * dr, center.z + u.z * dc + v.z * dr};
  }
};

// Samples the plane. Each value is computed in double and then, for an
// integer type, rounded half away from zero and clamped to the type (Float32
// is converted). A sample counts as inside when its position in the stack,
// x in [0, width - 1], y in [0, height - 1] and along the normal between
// the first and last slice, holds within a billionth of a pixel or slice.
//
// Refuses (InvalidArgument naming the argument; OutputTooLarge beyond the
// pixel limit; WorkTooLarge beyond the byte limit) a stack the reformats
// refuse, axes that are not unit and perpendicular within 1e-6, a zero
// size, a number that is not finite, a spacing or step that is not > 0, a
// thread count below 1; returns Cancelled once options.cancel is set. *out
// is then left as it was. Thread-safe; keeps nothing between calls.
MPR_REFORMAT_API Status Plane(const StackView& stack, const PlaneGrid& plane, const PlaneOptions& options,
                              PlaneResult* out);

}  // namespace mpr::reformat
