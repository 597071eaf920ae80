// The reformat mode: a section, a panoramic, a slab or cross-sections of
// the series through the reformat API (mpr::reformat), at the slices' real
// positions, written as PNG, DICOM or NIfTI.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

#include "Layers.h"
#include "Options.h"

namespace mprtool {

// The format of the run's output (ResolveOutputFormat, a folder name for
// cross-sections), the overview checked to be a PNG name; false with a
// one-line reason, before anything is read.
bool ResolveRunFormat(const Options& options, OutputFormat* format, std::string* error);

// Computes what the options ask of the series (a section, a panoramic, a
// slab or cross-sections) as layers for the writers: the stored values of
// each layer placed where it lies, their grey for a windowed PNG, the
// overview when one is asked for. The path is checked to lie on the slice,
// and the size of the result against format's limits, before anything is
// computed. False with a one-line reason for a path off the slice, a
// result too large for the format or for kMaxSectionPixels, or a refusal
// of the reformat API.
bool ComputeReformat(const mpr::series::Series& series, const Options& options, OutputFormat format,
                     const mpr::series::Window& window, Layers* pLayers, std::string* error);

}  // namespace mprtool
