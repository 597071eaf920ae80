// Reformats along a 3-D centreline: the straightened and the stretched
// curved reformat, and cross-sections perpendicular to the centreline.
#pragma once

#include <optional>
#include <vector>

#include "mpr/reformat/Centreline.h"
#include "mpr/reformat/Export.h"
#include "mpr/reformat/Plane.h"
#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat {

enum class CurvedKind : int {
  // Each row one centreline sample, the vessel running down the image:
  // columns along the sample's lateral axis turned by angle degrees around
  // the tangent, the slab along its normal turned alike.
  Straightened = 0,
  // The curve kept in its plane of view: every row runs through its sample
  // along one fixed axis, perpendicular to the view direction (turned by
  // angle degrees around the line from the first point to the last) and to
  // that line; the slab along the view direction. Rows stay at arc length,
  // so lengths along the vessel are true.
  Stretched,
};

struct CurvedOptions {
  CurvedKind kind = CurvedKind::Straightened;
  double width = 40.0;  // mm across, centred on the centreline; finite and > 0
  double angle = 0.0;   // degrees, finite
  // mm between rows along the arc and between columns; default: the
  // smallest of the stack's spacings and slice gaps.
  std::optional<double> step;
  std::optional<double> spacing;
  Vec3 viewDirection{0.0, 1.0, 0.0};  // stretched: looking from the front, finite and not along the line
  // Sampling, fill, slab, threads and output limit; the slab's default
  // step is the column spacing.
  PlaneOptions sampling;
};

struct CurvedResult {
  Image image;                          // floor(width / spacing) + 1 columns, one row per frame
  std::vector<CentrelineFrame> frames;  // the centreline sample of each row
  std::vector<Vec3> columnAxes;         // per row: the unit axis its columns step along
  std::vector<Vec3> slabAxes;           // per row: the unit axis of its slab
  double spacing = 0.0;
  double step = 0.0;
  std::vector<double> slabOffsets;  // mm along the slab axis; {0} without slab

  // The patient position of pixel (column, row), as it was sampled.
  Vec3 PositionOf(double column, int row) const {
    const std::size_t r = static_cast<std::size_t>(row);
    const double d = (column - 0.5 * static_cast<double>(image.width - 1)) * spacing;
    const Vec3 p = frames[r].position;
    const Vec3 a = columnAxes[r];
    return {p.x + a.x * d, p.y + a.y * d, p.z + a.z * d};
  }
};

// The curved reformat of the stack along the centreline (see
// SampleCentreline for its samples). Values as Plane's. Refusals as
// Plane's and SampleCentreline's, plus a width, angle or view direction out
// of range; *out is then left as it was.
MPR_REFORMAT_API Status CurvedReformat(const StackView& stack, const Centreline& centreline,
                                       const CurvedOptions& options, CurvedResult* out);

struct CentrelineSectionOptions {
  double interval = 1.0;          // mm of arc between cuts, finite and > 0
  double width = 20.0;            // mm: each cut is width x width, centred on the centreline
  double angle = 0.0;             // degrees the cuts' axes turn around the tangent
  std::optional<double> spacing;  // mm between pixels; default as CurvedOptions
  // The cuts' slab lies along the tangent; the threads draw the cuts'
  // rows, all cuts at once.
  PlaneOptions sampling;
};

struct CentrelineSectionResult {
  Image image;                          // one layer per cut
  std::vector<CentrelineFrame> frames;  // where each cut crosses the centreline
  // Cut k is the plane through frames[k].position with axes u[k] (lateral,
  // turned) and v[k] (normal, turned), whose normal is the tangent.
  std::vector<Vec3> u;
  std::vector<Vec3> v;
  double spacing = 0.0;
  std::vector<double> slabOffsets;

  Vec3 PositionOf(int cut, double column, double row) const {
    const std::size_t k = static_cast<std::size_t>(cut);
    const double dc = (column - 0.5 * static_cast<double>(image.width - 1)) * spacing;
    const double dr = (row - 0.5 * static_cast<double>(image.height - 1)) * spacing;
    const Vec3 p = frames[k].position;
    return {p.x + u[k].x * dc + v[k].x * dr, p.y + u[k].y * dc + v[k].y * dr,
            p.z + u[k].z * dc + v[k].z * dr};
  }
};

// Cuts every interval mm of arc (as SampleCentreline places samples), each
// the Plane through the sample with the tangent as its normal. Refusals as
// CurvedReformat's; *out is then left as it was.
MPR_REFORMAT_API Status CentrelineSections(const StackView& stack, const Centreline& centreline,
                                           const CentrelineSectionOptions& options,
                                           CentrelineSectionResult* out);

}  // namespace mpr::reformat
