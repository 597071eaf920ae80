// The sampler behind every patient-space reformat: rows of pixels, each a
// straight run of samples from a start point by a fixed step, optionally a
// slab along a direction of its own. Planes, straightened and stretched
// reformats and cross-sections of a centreline are all such rows.
#pragma once

#include <cstddef>
#include <vector>

#include "StackGeometry.h"
#include "WorkerRounds.h"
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
// lays out the slab: its offsets into *offsets, their bytes taken from
// *budget first.
Status CheckSampling(const Stack& stack, const PlaneOptions& options, const char* prefix, double spacing,
                     std::size_t columnCount, WorkBudget* budget, std::vector<double>* offsets);

// The bytes a row of columnCount pixels holds while it is drawn: its two
// tables (the caller's PatientRow and the sampler's own) and its pixels.
double DrawBytesPerRow(const Stack& stack, std::size_t columnCount);

// Takes from *budget, in the name of prefix + "slabThickness", what every
// thread drawing rowCount rows holds: its scratch (for a slab of
// acrossCount samples, a value set a column) and, for threads started for
// the call, their state. Nothing is allocated.
Status TakeSlabScratch(std::size_t rowCount, std::size_t columnCount, const PlaneOptions& options,
                       const WorkersCall& kept, std::size_t acrossCount, const char* prefix,
                       WorkBudget* budget);

// Draws the rows, columnCount pixels each, into out (rows.size() * columnCount
// pixels of the stack's type, row after row), on the options' threads (kept
// holds the caller's Workers for the call). Expects options checked by
// CheckSampling and the offsets it gave. False when options.cancel was
// set: out is then partly drawn.
bool DrawRows(const Stack& stack, const std::vector<PatientRow>& rows, std::size_t columnCount,
              const PlaneOptions& options, const WorkersCall& kept, const std::vector<double>& slabOffsets,
              void* out);

}  // namespace mpr::reformat::detail
