// The Volume over a series read by mpr::series, answered with the reformat
// API (mpr::reformat) on the stored values, without a copy of the slices.
#pragma once

#include <memory>
#include <string>

#include <mpr/series/Series.h>

#include "Volume.h"

namespace mprview {

// Takes the series over; each request may then work in requestMemory bytes
// (the reformat call's tables, slab samples and result, and the viewer's
// own copies), and one that would take more is refused before it has cost
// anything. Fails with a reason for a series the viewer cannot show (no
// slices, or slices whose pixels do not fill them).
std::unique_ptr<Volume> MakeSeriesVolume(mpr::series::Series series, double requestMemory,
                                         std::string* error);

}  // namespace mprview
