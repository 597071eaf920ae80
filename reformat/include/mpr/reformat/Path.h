// A path drawn on a slice and its columns: the positions where a reformat
// samples the stack, at equal arc length along the path.
#pragma once

#include <optional>
#include <vector>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/Status.h"

namespace mpr::reformat {

// A point on a slice in pixels (sub-pixel): x the column, y the row.
struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

enum class PathShape : int {
  Straight = 0,  // the polyline through the points
  Smooth,        // a centripetal Catmull-Rom spline through the points
};

// points[0 .. count) in slice pixels, finite, at least two of them distinct.
// Repeated consecutive points are dropped. Two points give a straight line.
struct Path {
  const Point2* points = nullptr;
  int count = 0;
  PathShape shape = PathShape::Straight;
};

// One column of a reformat.
struct Column {
  double x = 0.0;  // position on the slice, pixels
  double y = 0.0;
  double normalX = 0.0;  // in-plane unit normal in mm space: the tangent turned
  double normalY = 0.0;  // by +90 degrees, (0, 1) for a path running along +x
  double arc = 0.0;      // arc length from the path's first point, mm
};

// Columns every columnStep mm of arc length (default: the smaller of the two
// pixel spacings), arc measured in mm with the pixel spacing, so anisotropic
// pixels keep true lengths. There are floor(length / step) + 1 columns, and
// the part of a step left over is shared equally by both ends, so a reversed
// path gives the same columns mirrored. Refuses (leaving *columns as it was)
// a path of fewer than two distinct points, a non-finite coordinate, a
// spacing or step that is not finite and > 0, or more than maxColumns
// columns; a path may run anywhere, on the slice or off it.
MPR_REFORMAT_API Status SamplePath(const Path& path, double spacingX, double spacingY,
                                   std::optional<double> columnStep, std::vector<Column>* columns,
                                   long long maxColumns = 1LL << 28);

}  // namespace mpr::reformat
