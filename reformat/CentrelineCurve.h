// The curve of a centreline: the polyline or the centripetal Catmull-Rom
// spline through its points, in 3-D, tabulated by arc length.
#pragma once

#include <string>
#include <vector>

#include "WorkBudget.h"
#include "mpr/reformat/Centreline.h"

namespace mpr::reformat::detail {

// Where FramesAlong counts the bytes it holds: the points' copy, the
// curve's tables and the frames, with bytesPerSample more for each frame
// (what the caller will hold per sample), refused in the name of prefix +
// name (the step's argument). Without a budget nothing is counted.
struct FrameBudget {
  WorkBudget* budget = nullptr;
  double bytesPerSample = 0.0;
  const char* prefix = "";
  const char* name = "";

  Status Check(double bytes, const char* argumentPrefix, const char* argument) const {
    return budget != nullptr ? budget->Check(bytes, argumentPrefix, argument) : Status{};
  }
  Status Take(double bytes, const char* argumentPrefix, const char* argument) const {
    return budget != nullptr ? budget->Take(bytes, argumentPrefix, argument) : Status{};
  }
};

// The checked centreline's frames every step mm (see SampleCentreline),
// with refusals named after name (e.g. "centreline") and maxSamples
// the most samples allowed.
Status FramesAlong(const Centreline& centreline, const char* name, double step, long long maxSamples,
                   const FrameBudget& budget, std::vector<CentrelineFrame>* framesOut);

}  // namespace mpr::reformat::detail
