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
  double sliceSpacing = 0.0;       // mm between neighbouring slices, > 0; the mean gap when uneven
  // Where each slice lies along the stack's normal (the cross product of the
  // first slice's row and column directions), in mm, in stack order:
  // strictly increasing. Even or not, so that a sampler that takes real
  // positions can be handed them as they are.
  std::vector<double> slicePositions;
  bool evenlySpaced = true;    // every slice within kSpacingTolerance of the even grid
  std::string spacingNote;     // when uneven: which slices break the grid, for a message
  bool hasGap = false;         // some neighbours lie about two typical gaps apart or more: slices missing
  double rowSpacing = 1.0;     // mm between rows
  double columnSpacing = 1.0;  // mm between columns
  bool isSigned = false;       // stored values are two's-complement
  bool inverted = false;       // MONOCHROME1: low values are white
  bool commonRescale = true;   // every slice has the first slice's slope and intercept
  double slope = 1.0;          // of the first slice
  double intercept = 0.0;
  bool hasWindow = false;  // the middle slice names a usable window
  double windowCenter = 0.0;
  double windowWidth = 0.0;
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
