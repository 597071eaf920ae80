// A centreline in patient space (a vessel, a nerve canal, an airway) and
// its samples at equal arc length, each with a rotation-minimising frame.
#pragma once

#include <optional>
#include <vector>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat {

// points[0 .. count) in patient mm, finite, at least two of them distinct;
// repeated consecutive points are dropped. Straight is the polyline, Smooth
// a centripetal Catmull-Rom spline through the points.
struct Centreline {
  const Vec3* points = nullptr;
  int count = 0;
  PathShape shape = PathShape::Smooth;
  // Where the frames' normal starts: up made perpendicular to the first
  // tangent. Default: the patient's front (0, -1, 0), or the head (0, 0, 1)
  // where the line starts within 25 degrees of front-back.
  std::optional<Vec3> up;
};

// One sample of a centreline. (lateral, normal, tangent) is right-handed
// and orthonormal: lateral = normal x tangent.
struct CentrelineFrame {
  Vec3 position;
  Vec3 tangent;
  Vec3 normal;
  Vec3 lateral;
  double arc = 0.0;  // mm along the curve from its first point
};

// Samples every step mm of arc, floor(length / step) + 1 of them, the part
// of a step left over shared by both ends (as SamplePath). The frames turn
// from one sample to the next by the double reflection (Wang et al. 2008),
// which neither twists nor flips where the curve runs straight or bends the
// other way, unlike Frenet frames. Refuses (leaving *frames as it was) a
// centreline of fewer than two distinct points, a coordinate or up vector
// that is not finite, an up along the first tangent, a step that is not
// finite and > 0, or more than maxSamples samples.
MPR_REFORMAT_API Status SampleCentreline(const Centreline& centreline, double step,
                                         std::vector<CentrelineFrame>* frames,
                                         long long maxSamples = 1LL << 28);

}  // namespace mpr::reformat
