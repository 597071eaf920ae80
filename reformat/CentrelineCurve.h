// The curve of a centreline: the polyline or the centripetal Catmull-Rom
// spline through its points, in 3-D, tabulated by arc length.
#pragma once

#include <string>
#include <vector>

#include "mpr/reformat/Centreline.h"

namespace mpr::reformat::detail {

// The checked centreline's frames every step mm (see SampleCentreline),
// with refusals named after name (e.g. "centreline") and maxSamples
// the most samples allowed.
Status FramesAlong(const Centreline& centreline, const char* name, double step, long long maxSamples,
                   std::vector<CentrelineFrame>* framesOut);

}  // namespace mpr::reformat::detail
