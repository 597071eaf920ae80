// The curve of a centreline: the polyline or the centripetal Catmull-Rom
// spline through its points, in 3-D, tabulated by arc length.
#pragma once

#include <string>
#include <vector>

#include "mpr/reformat/Centreline.h"

namespace mpr::reformat::detail {

// The checked centreline's frames every dStep mm (see SampleCentreline),
// with refusals named after pszName (e.g. "centreline") and nMaxSamples
// the most samples allowed.
Status FramesAlong(const Centreline& centreline, const char* pszName, double dStep, long long nMaxSamples,
                   std::vector<CentrelineFrame>* pFrames);

}  // namespace mpr::reformat::detail
