// The sections in patient millimetres: a plane, a linked orthogonal view, a
// curved reformat along a 3-D centreline or the cuts across it, as layers
// for the writers with where each lies.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

#include "Layers.h"
#include "Options.h"

namespace mprtool {

// The points of a centreline file: a JSON array of two or more [x, y, z]
// arrays of finite numbers. False with a one-line reason naming the file.
bool ReadCentrelineFile(const std::string& strPath, std::vector<double>* points, std::string* error);

// Computes what --plane, --view or --centreline asks of the series as
// layers: a plane or view placed where it lies, a CPR as one curved image
// (no plane holds it), the cuts of --cross-sections each placed on its own
// plane. The size is checked against format's limits and kMaxSectionPixels
// before anything is sampled. False with a one-line reason for an
// unreadable centreline, a result too large, a CPR asked of as NIfTI, or a
// refusal of the reformat API.
bool ComputeSpaceLayers(const mpr::series::Series& series, const Options& options, OutputFormat format,
                        const mpr::series::Window& window, Layers* pLayers, std::string* error);

}  // namespace mprtool
