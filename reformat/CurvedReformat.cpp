/*
 * Resamples a slice stack along a 3-D centreline, either into one image with a row for each
 * centreline frame, or into a stack of square cuts perpendicular to the curve. Both entry points
 * follow the same path: check the stack, settle pixel spacing and width, get the slab offsets,
 * compute the frames, and turn these into rows in patient space that DrawRows fills with pixels.
 * The result grows in a local and is moved to *out last, so a refused call leaves the caller's
 * object as it was.
 */
#include "mpr/reformat/CurvedReformat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "CentrelineCurve.h"
#include "Guard.h"
#include "PathSampling.h"
#include "PlaneSampling.h"
#include "Refusal.h"
#include "StackGeometry.h"
#include "Vec3Math.h"

namespace mpr::reformat {

namespace {

using namespace detail;

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// a turned by angle radians around the unit axis k (Rodrigues' formula).
Vec3 TurnAbout(const Vec3& a, const Vec3& k, double angle) {
  // k must have unit length, or the result is scaled as well as turned. With k = z, a = x and a
  // quarter turn, c is 0 and s is 1, which leaves Cross(z, x) = y.
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return Add(Add(Scale(a, c), Scale(Cross(k, a), s)), Scale(k, Dot(k, a) * (1.0 - c)));
}

// The checks and sizes both centreline reformats share: the stack, the
// spacing, and how many pixels a width of it takes.
struct Across {
  // Millimetres between neighbouring pixels of a row; the square cuts use it between their rows
  // too.
  double spacing = 0.0;
  // Held to INT_MAX by the limit in CheckAcross, because it later becomes an int image width.
  std::size_t columns = 0;
};

Status CheckAcross(const Stack& stack, double width, std::optional<double> spacing, double angle,
                   const PlaneOptions& sampling, Across* acrossOut) {
  if (!IsPositiveFinite(width)) {
    return Refuse(StatusCode::InvalidArgument, "options.width: must be finite and > 0 (is %g)", width);
  }
  if (!std::isfinite(angle)) {
    return Invalid("options.angle", "is not finite");
  }
  // The spacing taken from the stack goes through the same test as one the caller gave.
  acrossOut->spacing = spacing.value_or(SmallestSpacing(stack));
  if (!IsPositiveFinite(acrossOut->spacing)) {
    return Refuse(StatusCode::InvalidArgument, "options.spacing: must be finite and > 0 (is %g)",
                  acrossOut->spacing);
  }
  // This has to come before the limit is used: SamplesAlong takes it as its bound, and RowsLeft
  // divides it up.
  if (sampling.maxOutputPixels < 1) {
    return Refuse(StatusCode::InvalidArgument,
                  "options.sampling.maxOutputPixels: must be at least 1 (is %lld)", sampling.maxOutputPixels);
  }
  const long long columnCount =
      SamplesAlong(width, acrossOut->spacing, std::min<long long>(sampling.maxOutputPixels, INT_MAX));
  if (columnCount < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "options.width: %g mm at a spacing of %g mm exceeds the output limit of %lld pixels", width,
                  acrossOut->spacing, sampling.maxOutputPixels);
  }
  acrossOut->columns = static_cast<std::size_t>(columnCount);
  return Status{};
}

// The most rows (or cuts of perCut pixels) the limit leaves.
long long RowsLeft(const PlaneOptions& sampling, long long perRow) {
  // The division rounds down, so rows times perRow stays within the limit: 1000 pixels at 300 a
  // row leave 3 rows. INT_MAX applies because the count becomes an int height or depth.
  return std::min<long long>(sampling.maxOutputPixels / perRow, INT_MAX);
}

}  // namespace

// Draws one image row per frame, centred on the frame's position. The two kinds differ only in
// their axes: Straightened takes them from each frame, while Stretched uses one fixed pair for all
// rows.
Status CurvedReformat(const StackView& stack, const Centreline& centreline, const CurvedOptions& options,
                      CurvedResult* out) {
  return Guarded([&]() -> Status {
    if (out == nullptr) {
      return Invalid("out", "is null");
    }
    // An enum can hold a value outside its names, and the else branch below would draw any such
    // value as Stretched.
    if (options.kind != CurvedKind::Straightened && options.kind != CurvedKind::Stretched) {
      return Invalid("options.kind", "is not Straightened or Stretched");
    }
    Stack checked;
    // The output is bounded by pixels; the stack's own arrays are all this
    // budget sees, and the sampler indexes every slice by its number.
    WorkBudget budget(std::numeric_limits<long long>::max(), "");
    Status status = CheckStack(stack, &budget, &checked, true);
    if (!status.ok()) {
      return status;
    }
    Across across;
    status = CheckAcross(checked, options.width, options.spacing, options.angle, options.sampling, &across);
    if (!status.ok()) {
      return status;
    }
    const double step = options.step.value_or(SmallestSpacing(checked));
    if (!IsPositiveFinite(step)) {
      return Refuse(StatusCode::InvalidArgument, "options.step: must be finite and > 0 (is %g)", step);
    }
    // Only the stretched kind reads the view direction, so a straightened call may leave anything
    // in it.
    if (options.kind == CurvedKind::Stretched && !IsFinite(options.viewDirection)) {
      return Invalid("options.viewDirection", "is not finite");
    }
    std::vector<double> offsets;
    status = CheckSampling(checked, options.sampling, "options.sampling.", across.spacing, across.columns,
                           &offsets);
    if (!status.ok()) {
      return status;
    }
    CurvedResult result;
    status = FramesAlong(centreline, "centreline", step,
                         RowsLeft(options.sampling, static_cast<long long>(across.columns)), &result.frames);
    if (!status.ok()) {
      return status;
    }
    const std::size_t rowCount = result.frames.size();
    const double angle = options.angle * kDegrees;
    result.columnAxes.resize(rowCount);
    result.slabAxes.resize(rowCount);
    if (options.kind == CurvedKind::Straightened) {
      // Turns lateral and normal together within their own plane. At 0 degrees the columns run
      // along lateral and the slab along normal; at 90 degrees they run along normal and minus
      // lateral.
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      for (std::size_t r = 0; r < rowCount; ++r) {
        const CentrelineFrame& frame = result.frames[r];
        result.columnAxes[r] = Add(Scale(frame.lateral, c), Scale(frame.normal, s));
        result.slabAxes[r] = Sub(Scale(frame.normal, c), Scale(frame.lateral, s));
      }
    } else {
      const Vec3 chord = Sub(result.frames.back().position, result.frames.front().position);
      // A closed centreline or a single sample has no chord to take a direction from. The negated
      // comparison refuses a NaN length as well.
      if (!(Norm(chord) > 0.0)) {
        return Invalid("centreline.points", "the stretched reformat needs its first and last samples apart");
      }
      const Vec3 line = Unit(chord);
      const Vec3 view = TurnAbout(options.viewDirection, line, angle);
      const Vec3 axis = Cross(view, line);
      // The cross product's length is |view| times the sine of the angle to the line, so the test
      // does not depend on how long the view direction is. A zero vector fails too, since 0 > 0 is
      // false.
      if (!(Norm(axis) > 1e-6 * Norm(view))) {
        return Invalid("options.viewDirection",
                       "is zero or lies along the line from the first sample to the last");
      }
      const Vec3 columnAxis = Unit(axis);
      // This is the part of the view direction perpendicular to the line, at unit length. With the
      // line along z and the view along y, the columns run along x and the slab along y.
      const Vec3 slabAxis = Unit(Cross(line, columnAxis));
      std::fill(result.columnAxes.begin(), result.columnAxes.end(), columnAxis);
      std::fill(result.slabAxes.begin(), result.slabAxes.end(), slabAxis);
    }
    // Distance from the first pixel's centre to the centreline: 5 columns at 0.5 mm give 1.0 mm,
    // which puts pixel 2 on the curve. An even count has the curve midway between its two middle
    // pixels.
    const double half = 0.5 * static_cast<double>(across.columns - 1) * across.spacing;
    std::vector<PatientRow> rows(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
      rows[r].start = Sub(result.frames[r].position, Scale(result.columnAxes[r], half));
      rows[r].step = Scale(result.columnAxes[r], across.spacing);
      rows[r].across = result.slabAxes[r];
    }
    result.spacing = across.spacing;
    result.step = step;
    result.image.type = stack.type;
    result.image.width = static_cast<int>(across.columns);
    result.image.height = static_cast<int>(rowCount);
    result.image.depth = 1;
    result.image.bytes.resize(across.columns * rowCount * PixelBytes(stack.type));
    DrawRows(checked, rows, across.columns, options.sampling, offsets, result.image.data());
    // Moved only now, because DrawRows still reads the offsets.
    result.slabOffsets = std::move(offsets);
    *out = std::move(result);
    return Status{};
  });
}

// Draws one square cut per frame, in the plane of the frame's lateral and normal turned by the
// angle. The rows of all cuts go to DrawRows in a single call.
Status CentrelineSections(const StackView& stack, const Centreline& centreline,
                          const CentrelineSectionOptions& options, CentrelineSectionResult* out) {
  return Guarded([&]() -> Status {
    if (out == nullptr) {
      return Invalid("out", "is null");
    }
    Stack checked;
    // The output is bounded by pixels; the stack's own arrays are all this
    // budget sees, and the sampler indexes every slice by its number.
    WorkBudget budget(std::numeric_limits<long long>::max(), "");
    Status status = CheckStack(stack, &budget, &checked, true);
    if (!status.ok()) {
      return status;
    }
    if (!IsPositiveFinite(options.interval)) {
      return Refuse(StatusCode::InvalidArgument, "options.interval: must be finite and > 0 (is %g)",
                    options.interval);
    }
    Across across;
    status = CheckAcross(checked, options.width, options.spacing, options.angle, options.sampling, &across);
    if (!status.ok()) {
      return status;
    }
    const std::size_t side = across.columns;
    // Dividing instead of multiplying keeps side * side from overflowing. With a limit of 1000,
    // side 31 passes (1000 / 31 is 32) and side 32 is refused (1000 / 32 is 31). Passing also
    // means that RowsLeft below leaves room for at least one cut.
    if (static_cast<long long>(side) > options.sampling.maxOutputPixels / static_cast<long long>(side)) {
      return Refuse(StatusCode::OutputTooLarge,
                    "options.width: a cut of %zu x %zu pixels exceeds the output limit of %lld", side, side,
                    options.sampling.maxOutputPixels);
    }
    std::vector<double> offsets;
    status = CheckSampling(checked, options.sampling, "options.sampling.", across.spacing, side, &offsets);
    if (!status.ok()) {
      return status;
    }
    CentrelineSectionResult result;
    status =
        FramesAlong(centreline, "centreline", options.interval,
                    RowsLeft(options.sampling, static_cast<long long>(side) * static_cast<long long>(side)),
                    &result.frames);
    if (!status.ok()) {
      return status;
    }
    const std::size_t cutCount = result.frames.size();
    const double angle = options.angle * kDegrees;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // In pixels here, not in millimetres as in CurvedReformat; the spacing is multiplied in where
    // it is used.
    const double half = 0.5 * static_cast<double>(side - 1);
    result.u.resize(cutCount);
    result.v.resize(cutCount);
    // Row r of cut k sits at k * side + r, the order of the image's layers, so the cuts can be
    // drawn as one tall image.
    std::vector<PatientRow> rows(cutCount * side);
    for (std::size_t k = 0; k < cutCount; ++k) {
      const CentrelineFrame& frame = result.frames[k];
      // (u, v) turned together around the tangent, so u x v stays the tangent.
      const Vec3 u = Add(Scale(frame.lateral, c), Scale(frame.normal, s));
      const Vec3 v = Sub(Scale(frame.normal, c), Scale(frame.lateral, s));
      result.u[k] = u;
      result.v[k] = v;
      for (std::size_t r = 0; r < side; ++r) {
        // For a side of 5 at 0.5 mm this runs -1.0, -0.5, 0, 0.5, 1.0, so the middle row passes
        // through the frame's position.
        const double dr = (static_cast<double>(r) - half) * across.spacing;
        PatientRow& row = rows[k * side + r];
        row.start = Add(Add(frame.position, Scale(u, -half * across.spacing)), Scale(v, dr));
        row.step = Scale(u, across.spacing);
        // The slab extends along the curve's direction, at right angles to the cut.
        row.across = frame.tangent;
      }
    }
    result.spacing = across.spacing;
    result.image.type = stack.type;
    result.image.width = static_cast<int>(side);
    result.image.height = static_cast<int>(side);
    result.image.depth = static_cast<int>(cutCount);
    result.image.bytes.resize(cutCount * side * side * PixelBytes(stack.type));
    DrawRows(checked, rows, side, options.sampling, offsets, result.image.data());
    result.slabOffsets = std::move(offsets);
    *out = std::move(result);
    return Status{};
  });
}

}  // namespace mpr::reformat
