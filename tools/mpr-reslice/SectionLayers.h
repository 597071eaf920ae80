// The legacy modes (linear, bezier, trilinear) as layers for the writers,
// placed where the library puts their rows and columns.
#pragma once

#include <string>

#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

#include "Layers.h"
#include "Options.h"
#include "ReformatOptions.h"

namespace mprtool {

// The legacy modes from the series read to their layer: the line and
// window of the options, the section computed (ComputeSectionReleasing:
// the 16-bit slices are let go as they are used), its rows turned as --rows
// says, as one layer for the writers: the windowed bytes of linear and
// bezier as 8-bit grey, the 16-bit values of trilinear with the series'
// rescale and its windowed grey for a PNG. The layer lies in the plane of
// the line and the stack's normal, placed in the patient where the series
// has a patient frame: its columns where the library samples the line
// (from one end to the other in the 8-bit modes, one column step short of
// the end in trilinear), its rows where the library puts them (slice k on
// row k times the whole rows a slice interval gets, in the 8-bit modes;
// --pitch apart in trilinear). With an overview asked for, its picture.
// False with a one-line reason for what ComputeSection refuses, a result
// larger than format holds, or a line off the slice.
bool ComputeSectionLayers(mpr::series::Series* series, const Options& options, OutputFormat format,
                          const mpr::series::Window& window, Layers* pLayers, std::string* error);

}  // namespace mprtool
