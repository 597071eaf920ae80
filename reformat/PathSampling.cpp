/*
 * Turns a path of pixel points into columns spaced evenly along its arc, each with a position, a
 * normal and its arc length. SamplePath checks the caller's numbers and hands over to
 * SampleColumns, which drops repeated points, refuses paths that are too long or too costly, and
 * picks the curve. PlaceColumns then tabulates that curve and walks its stretches to place the
 * columns. Each table is charged to the budget before it is allocated, and the caller's vector
 * changes only on success.
 */
#include "PathSampling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>

#include "Guard.h"
#include "PathCurves.h"
#include "Refusal.h"

namespace mpr::reformat::detail {

namespace {

// The columns every step mm of arc along curve (PlainCurve or
// CubicCurve), or a refusal.
template <class PathCurve>
Status PlaceColumns(const PathCurve& curve, double step, long long maxColumns, const char* stepName,
                    double stretchCount, const ColumnCost& cost, std::vector<Column>* columnsOut) {
  std::vector<PathStretch> stretches;
  // StretchCount and Tabulate both split a piece by PartsOf, so this reserve covers every
  // push_back and the table never grows past what was charged.
  stretches.reserve(static_cast<std::size_t>(stretchCount));
  const double arc = curve.Tabulate(step, &stretches);
  // Counted again on the true arc: a smooth path may be longer than its chords, so passing the
  // check in SampleColumns does not settle it.
  const long long nColumns = SamplesAlong(arc, step, maxColumns);
  if (nColumns < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "path: %.6g mm long at a %s of %g mm gives more than the %lld columns the output limit allows", arc,
        stepName, step, maxColumns);
  }
  const Status status = cost.budget->Take(static_cast<double>(nColumns) * (sizeof(Column) + cost.perColumn),
                                          cost.prefix, cost.name);
  if (!status.ok()) {
    return status;
  }
  // What is left of the last step goes half to each end: the columns of the
  // reversed path are then these, mirrored.
  const double offset = 0.5 * (arc - static_cast<double>(nColumns - 1) * step);
  std::vector<Column> columns(static_cast<std::size_t>(nColumns));
  std::size_t k = 0;
  for (long long c = 0; c < nColumns; ++c) {
    // An arc of 10 mm at a step of 3 gives 4 columns and an offset of 0.5: they lie at 0.5, 3.5,
    // 6.5 and 9.5. The clamp is for a quotient that SamplesAlong rounded up, where the offset is a
    // hair below 0 and the last column a hair past the arc.
    const double s = std::min(std::max(offset + static_cast<double>(c) * step, 0.0), arc);
    // s never decreases from one column to the next, so k only moves forward and the table is
    // walked once for all columns.
    while (k + 1 < stretches.size() && stretches[k].arc1 < s) {
      ++k;
    }
    const PathStretch& st = stretches[k];
    Point2 pos;
    Vec2 tangent;
    curve.At(st.piece, curve.Locate(st, s), &pos, &tangent);
    Column& col = columns[static_cast<std::size_t>(c)];
    col.x = pos.x;
    col.y = pos.y;
    // The tangent turned a quarter: a path running along +x, tangent (1, 0), gets the normal (0,
    // 1).
    col.normalX = -tangent.y;
    col.normalY = tangent.x;
    col.arc = s;
    if (!std::isfinite(col.x) || !std::isfinite(col.y) || !std::isfinite(col.normalX) ||
        !std::isfinite(col.normalY)) {
      // Only coordinates near the end of the double range get here: the
      // spline's mirrored end points or its blends overflow.
      return Refuse(StatusCode::InvalidArgument,
                    "path: coordinates too large to interpolate (column %lld is not finite)", c);
    }
  }
  columnsOut->swap(columns);
  return Status{};
}

}  // namespace

long long SamplesAlong(double length, double step, long long sampleLimit) {
  const double steps = length / step;
  // Negated so that a NaN quotient is refused too. The upper test must precede the cast below,
  // which is undefined for a double beyond long long.
  if (!(steps >= 0.0) || !(steps < static_cast<double>(sampleLimit))) {
    return -1;
  }
  // 0.3 / 0.1 comes out just below 3; the tolerance lifts it to 3, giving 4 samples rather than 3.
  // A length of 0 gives 1 sample.
  const long long n = static_cast<long long>(std::floor(steps + 1e-9 * std::max(1.0, steps))) + 1;
  // The tolerance can lift a quotient just under sampleLimit up to it, which makes n one too many:
  // with a limit of 3, the 0.3 / 0.1 case passes the test above but needs 4.
  return n <= sampleLimit ? n : -1;
}

Status SampleColumns(const Path& path, double spacingX, double spacingY, double step, long long maxColumns,
                     const char* stepName, const ColumnCost& cost, std::vector<Column>* columnsOut) {
  // An enum can hold other values through a cast, and the curves would take such a shape for a
  // straight path.
  if (path.shape != PathShape::Straight && path.shape != PathShape::Smooth) {
    return Invalid("path.shape", "is not Straight or Smooth");
  }
  if (path.points == nullptr || path.count < 2) {
    return Refuse(StatusCode::InvalidArgument, "path: needs at least two distinct points (has %d)",
                  path.points == nullptr ? 0 : std::max(path.count, 0));
  }
  // The distinct points twice (pixels, mm) and a curve's pieces of them.
  constexpr double kBytesPerPoint =
      sizeof(Point2) + 2 * sizeof(Vec2) + 4 * sizeof(SplinePiece) + sizeof(CubicPiece);
  // Charged on path.count, before repeats are dropped, so it is an upper bound for the vectors
  // filled below.
  Status status = cost.budget->Take(kBytesPerPoint * path.count, cost.prefix, cost.name);
  if (!status.ok()) {
    return status;
  }
  std::vector<Point2> px;
  std::vector<Vec2> mm;
  px.reserve(static_cast<std::size_t>(path.count));
  mm.reserve(static_cast<std::size_t>(path.count));
  double chords = 0.0;
  for (int i = 0; i < path.count; ++i) {
    const Point2 p = path.points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      return Refuse(StatusCode::InvalidArgument, "path.points[%d]: has a non-finite coordinate", i);
    }
    const Vec2 q{p.x * spacingX, p.y * spacingY};
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
      return Refuse(
          StatusCode::InvalidArgument,
          "path.points[%d]: (%g, %g) pixels at a spacing of %g x %g mm is beyond the double range in mm", i,
          p.x, p.y, spacingX, spacingY);
    }
    // Compared in mm, where the curves divide by the chord: two different pixel points may
    // underflow to the same mm point. Only neighbours are compared, so A, A, B, A becomes A, B, A
    // and a path may return to an earlier point. Skipping both pushes keeps px[i] and mm[i] the
    // same point.
    if (!mm.empty() && q.x == mm.back().x && q.y == mm.back().y) {
      continue;
    }
    if (!mm.empty()) {
      chords += std::hypot(q.x - mm.back().x, q.y - mm.back().y);
    }
    px.push_back(p);
    mm.push_back(q);
  }
  if (mm.size() < 2) {
    return Invalid("path", "needs at least two distinct points (all points are the same)");
  }
  if (!std::isfinite(chords)) {
    // Said so, rather than as an infinite length that the output limit refuses.
    return Invalid("path", "its length in mm is beyond the double range");
  }
  // The arc is never shorter than the chords: a path refused on them is
  // refused before any table the size of its columns is built.
  const long long atLeast = SamplesAlong(chords, step, maxColumns);
  if (atLeast < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "path: %.6g mm long at a %s of %g mm gives more than the %lld columns the output limit allows",
        chords, stepName, step, maxColumns);
  }
  // So is a path whose stretches and columns on the chords would not fit.
  const double stretchCount = StretchCount(mm, path.shape, step);
  status = cost.budget->Take(stretchCount * sizeof(PathStretch), cost.prefix, cost.name);
  if (!status.ok()) {
    return status;
  }
  // Only a test on the lower bound; PlaceColumns takes the columns' real charge once the arc is
  // known.
  status = cost.budget->Check(static_cast<double>(atLeast) * (sizeof(Column) + cost.perColumn), cost.prefix,
                              cost.name);
  if (!status.ok()) {
    return status;
  }

  // Both curves hold references to mm, and PlainCurve to px as well, so these vectors must live
  // until PlaceColumns returns.
  if (path.shape == PathShape::Smooth && InCubicRange(mm, px)) {
    return PlaceColumns(CubicCurve(mm, px), step, maxColumns, stepName, stretchCount, cost, columnsOut);
  }
  return PlaceColumns(PlainCurve(mm, px, path.shape), step, maxColumns, stepName, stretchCount, cost,
                      columnsOut);
}

}  // namespace mpr::reformat::detail

namespace mpr::reformat {

using detail::Guarded;
using detail::Invalid;
using detail::IsPositiveFinite;
using detail::Refuse;
using detail::SampleColumns;

Status SamplePath(const Path& path, double spacingX, double spacingY, std::optional<double> columnStep,
                  std::vector<Column>* columns, long long maxColumns) {
  return Guarded([&]() -> Status {
    if (columns == nullptr) {
      return Invalid("columns", "is null");
    }
    if (!IsPositiveFinite(spacingX)) {
      return Refuse(StatusCode::InvalidArgument, "spacingX: must be finite and > 0 (is %g)", spacingX);
    }
    if (!IsPositiveFinite(spacingY)) {
      return Refuse(StatusCode::InvalidArgument, "spacingY: must be finite and > 0 (is %g)", spacingY);
    }
    // Without a columnStep, the finer of the two spacings: 0.5 x 0.8 mm gives 0.5. The spacings
    // are checked first, so a bad one is refused under its own name.
    const double step = columnStep.value_or(std::min(spacingX, spacingY));
    if (!IsPositiveFinite(step)) {
      return Refuse(StatusCode::InvalidArgument, "columnStep: must be finite and > 0 (is %g)", step);
    }
    // A limit below 1 would otherwise make SamplesAlong refuse every path as too large, hiding the
    // wrong argument.
    if (maxColumns < 1) {
      return Refuse(StatusCode::InvalidArgument, "maxColumns: must be at least 1 (is %lld)", maxColumns);
    }
    // Bounded by maxColumns alone, as before the work limit.
    detail::WorkBudget budget(LLONG_MAX, "maxColumns");
    return SampleColumns(path, spacingX, spacingY, step, maxColumns, "columnStep", {&budget, 0.0, "", "path"},
                         columns);
  });
}

}  // namespace mpr::reformat
