// A checked stack of slices and the geometry they share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// What the slices of a checked stack share and where they lie.
struct SeriesLayout {
  std::vector<std::size_t> order;  // indices of the headers, first slice of the stack first
  int width = 0;                   // columns of every slice
  int height = 0;                  // rows of every slice
  double slice_spacing = 0.0;      // mm between neighbouring slices, > 0; the mean gap when uneven
  // Where each slice lies along the stack's normal (the cross product of the
  // first slice's row and column directions), in mm, in stack order:
  // strictly increasing. Even or not, so that a sampler that takes real
  // positions can be handed them as they are.
  std::vector<double> slice_positions;
  bool evenly_spaced = true;    // every slice within kSpacingTolerance of the even grid
  std::string spacing_note;     // when uneven: which slices break the grid, for a message
  bool has_gap = false;         // some neighbours lie about two typical gaps apart or more: slices missing
  double row_spacing = 1.0;     // mm between rows
  double column_spacing = 1.0;  // mm between columns
  bool is_signed = false;       // stored values are two's-complement
  bool inverted = false;        // MONOCHROME1: low values are white
  bool common_rescale = true;   // every slice has the first slice's slope and intercept
  double slope = 1.0;           // of the first slice
  double intercept = 0.0;
  bool has_window = false;  // the middle slice names a usable window
  double window_center = 0.0;
  double window_width = 0.0;
  std::vector<std::string> warnings;  // things a person should know, none of them fatal
};

// A series ready to reslice: the slices in stack order and their layout
// (order is then 0, 1, 2, ...).
struct Series {
  std::string input;  // the folder, or "built-in phantom"
  std::vector<Slice> slices;
  SeriesLayout layout;
};

}  // namespace mpr::series
