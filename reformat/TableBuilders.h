// The reformat's table builders: the column table (per sample of a row, the
// byte offsets of the pixels it reads in every slice and their in-plane
// weights) and the row table (per output row, the slices it reads and their
// weights) of the kernel layer's slab blend (kernels/SlabBlend.h). The
// builders know the geometry and the caller's strides; the kernel knows
// neither.
#pragma once

#include <cstddef>
#include <vector>

#include "SampleTables.h"
#include "SlabBlend.h"
#include "StackGeometry.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/Section.h"

namespace mpr::reformat::detail {

// The storage of a column table of nAcross layers of nColumns entries:
// entry e = k * nColumns + c is slab sample k of column c. Bilinear entries
// read the four pixels at offset[4e + j] bytes from a slice's base, in the
// order (y0, x0), (y0, x1), (y1, x0), (y1, x1), weighted wx0/wx1 along x and
// wy0/wy1 along y; nearest entries read the pixel at offset[e] and have no
// weights. A sample outside the slice has inside[e] == 0 and offsets that
// are never read.
struct ColumnStorage {
  std::size_t nColumns = 0;
  std::size_t nAcross = 1;
  int nTaps = kBilinearTaps;
  std::vector<std::ptrdiff_t> offset;
  std::vector<double> wx0, wx1, wy0, wy1;
  std::vector<unsigned char> inside;

  // The kernel's view of it; valid while the storage lives unchanged.
  tagCOLUMN_TABLE Table() const;
  tagSLAB_LAYERS Layers() const { return {nAcross, inside.data()}; }
};

// The column table of the columns with slab samples at offsets mm along
// each column's normal. Positions are formed as x + t * normalX / spacingX
// (and so for y), in that order; a position is inside when it lies in
// [0, width - 1] x [0, height - 1].
void BuildColumnTable(const StackView& view, const std::vector<Column>& columns,
                      const std::vector<double>& offsets, Sampling sampling, ColumnStorage* table);

// Row positions rowPitch mm apart from the first (or last) slice towards the
// other end, as many as fit, into *positions; the row table for them over
// the stack's distinct slices.
void BuildRowTable(const Stack& stack, std::size_t rows, double pitch, RowOrder order, Sampling sampling,
                   std::vector<double>* positions, std::vector<tagROW_SAMPLE>* rowsOut);

// Slab sample offsets: n = floor(thickness / step) + 1 of them, step apart,
// centred on 0.
std::vector<double> SlabOffsets(std::size_t nAcross, double step);

}  // namespace mpr::reformat::detail
