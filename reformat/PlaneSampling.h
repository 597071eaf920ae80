// The sampler behind every patient-space reformat: rows of pixels, each a
// straight run of samples from a start point by a fixed step, optionally a
// slab along a direction of its own. Planes, straightened and stretched
// reformats and cross-sections of a centreline are all such rows.
#pragma once

#include <cstddef>
#include <vector>

#include "StackGeometry.h"
#include "mpr/reformat/Plane.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat::detail {

// One output row in patient mm: pixel c at start + c * step; slab sample j
// of it at that point + slabOffsets[j] * across (across a unit vector).
struct PatientRow {
  Vec3 start;
  Vec3 step;
  Vec3 across;
};

// The smallest of the stack's pixel spacings and gaps between slices.
double SmallestSpacing(const Stack& stack);

// Checks the sampling options (argument names prefixed by prefix) for
// rows of columnCount pixels at spacing mm (the slab step's default), and
// lays out the slab: its offsets into *offsets.
Status CheckSampling(const Stack& stack, const PlaneOptions& options, const char* prefix, double spacing,
                     std::size_t columnCount, std::vector<double>* offsets);

// Draws the rows, columnCount pixels each, into out (rows.size() * columnCount
// pixels of the stack's type, row after row), on the options' threads.
// Expects options checked by CheckSampling and the offsets it gave.
void DrawRows(const Stack& stack, const std::vector<PatientRow>& rows, std::size_t columnCount,
              const PlaneOptions& options, const std::vector<double>& slabOffsets, void* out);

}  // namespace mpr::reformat::detail
