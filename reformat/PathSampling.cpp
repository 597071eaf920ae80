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

// The columns every dStep mm of arc along curve (CPlainCurve or
// CCubicCurve), or a refusal.
template <class CURVE>
Status PlaceColumns(const CURVE& curve, double dStep, long long nMaxColumns, const char* pszStepName,
                    double dStretches, const tagCOLUMN_COST& cost, std::vector<Column>* pColumns) {
  std::vector<tagSTRETCH> stretches;
  stretches.reserve(static_cast<std::size_t>(dStretches));
  const double dArc = curve.Tabulate(dStep, &stretches);
  const long long nColumns = SamplesAlong(dArc, dStep, nMaxColumns);
  if (nColumns < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "path: %.6g mm long at %g mm per %s gives more than the %lld columns the output limit allows", dArc,
        dStep, pszStepName, nMaxColumns);
  }
  const Status status = cost.pBudget->Take(static_cast<double>(nColumns) * (sizeof(Column) + cost.dPerColumn),
                                           cost.pszPrefix, cost.pszName);
  if (!status.ok()) {
    return status;
  }
  // What is left of the last step goes half to each end: the columns of the
  // reversed path are then these, mirrored.
  const double dOffset = 0.5 * (dArc - static_cast<double>(nColumns - 1) * dStep);
  std::vector<Column> columns(static_cast<std::size_t>(nColumns));
  std::size_t k = 0;
  for (long long c = 0; c < nColumns; ++c) {
    const double s = std::min(std::max(dOffset + static_cast<double>(c) * dStep, 0.0), dArc);
    while (k + 1 < stretches.size() && stretches[k].dArc1 < s) {
      ++k;
    }
    const tagSTRETCH& st = stretches[k];
    Point2 pos;
    tagVEC2 tangent;
    curve.At(st.nPiece, curve.Locate(st, s), &pos, &tangent);
    Column& col = columns[static_cast<std::size_t>(c)];
    col.x = pos.x;
    col.y = pos.y;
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
  pColumns->swap(columns);
  return Status{};
}

}  // namespace

long long SamplesAlong(double dLength, double dStep, long long nMax) {
  const double dSteps = dLength / dStep;
  if (!(dSteps >= 0.0) || !(dSteps < static_cast<double>(nMax))) {
    return -1;
  }
  const long long n = static_cast<long long>(std::floor(dSteps + 1e-9 * std::max(1.0, dSteps))) + 1;
  return n <= nMax ? n : -1;
}

Status SampleColumns(const Path& path, double dSpacingX, double dSpacingY, double dStep,
                     long long nMaxColumns, const char* pszStepName, const tagCOLUMN_COST& cost,
                     std::vector<Column>* pColumns) {
  if (path.shape != PathShape::Straight && path.shape != PathShape::Smooth) {
    return Invalid("path.shape", "is not Straight or Smooth");
  }
  if (path.points == nullptr || path.count < 2) {
    return Refuse(StatusCode::InvalidArgument, "path: needs at least two distinct points (has %d)",
                  path.points == nullptr ? 0 : std::max(path.count, 0));
  }
  // The distinct points twice (pixels, mm) and a curve's pieces of them.
  constexpr double kBytesPerPoint =
      sizeof(Point2) + 2 * sizeof(tagVEC2) + 4 * sizeof(tagSPLINE_PIECE) + sizeof(tagCUBIC_PIECE);
  Status status = cost.pBudget->Take(kBytesPerPoint * path.count, cost.pszPrefix, cost.pszName);
  if (!status.ok()) {
    return status;
  }
  std::vector<Point2> px;
  std::vector<tagVEC2> mm;
  px.reserve(static_cast<std::size_t>(path.count));
  mm.reserve(static_cast<std::size_t>(path.count));
  double dChords = 0.0;
  for (int i = 0; i < path.count; ++i) {
    const Point2 p = path.points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      return Refuse(StatusCode::InvalidArgument, "path.points[%d]: has a non-finite coordinate", i);
    }
    const tagVEC2 q{p.x * dSpacingX, p.y * dSpacingY};
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
      return Refuse(
          StatusCode::InvalidArgument,
          "path.points[%d]: (%g, %g) pixels at a spacing of %g x %g mm is beyond the double range in mm", i,
          p.x, p.y, dSpacingX, dSpacingY);
    }
    if (!mm.empty() && q.x == mm.back().x && q.y == mm.back().y) {
      continue;
    }
    if (!mm.empty()) {
      dChords += std::hypot(q.x - mm.back().x, q.y - mm.back().y);
    }
    px.push_back(p);
    mm.push_back(q);
  }
  if (mm.size() < 2) {
    return Invalid("path", "needs at least two distinct points (all points are the same)");
  }
  if (!std::isfinite(dChords)) {
    // Said so, rather than as an infinite length that the output limit refuses.
    return Invalid("path", "its length in mm is beyond the double range");
  }
  // The arc is never shorter than the chords: a path refused on them is
  // refused before any table the size of its columns is built.
  const long long nAtLeast = SamplesAlong(dChords, dStep, nMaxColumns);
  if (nAtLeast < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "path: %.6g mm long at %g mm per %s gives more than the %lld columns the output limit allows",
        dChords, dStep, pszStepName, nMaxColumns);
  }
  // So is a path whose stretches and columns on the chords would not fit.
  const double dStretches = StretchCount(mm, path.shape, dStep);
  status = cost.pBudget->Take(dStretches * sizeof(tagSTRETCH), cost.pszPrefix, cost.pszName);
  if (!status.ok()) {
    return status;
  }
  status = cost.pBudget->Check(static_cast<double>(nAtLeast) * (sizeof(Column) + cost.dPerColumn),
                               cost.pszPrefix, cost.pszName);
  if (!status.ok()) {
    return status;
  }

  if (path.shape == PathShape::Smooth && InCubicRange(mm, px)) {
    return PlaceColumns(CCubicCurve(mm, px), dStep, nMaxColumns, pszStepName, dStretches, cost, pColumns);
  }
  return PlaceColumns(CPlainCurve(mm, px, path.shape), dStep, nMaxColumns, pszStepName, dStretches, cost,
                      pColumns);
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
    const double dStep = columnStep.value_or(std::min(spacingX, spacingY));
    if (!IsPositiveFinite(dStep)) {
      return Refuse(StatusCode::InvalidArgument, "columnStep: must be finite and > 0 (is %g)", dStep);
    }
    if (maxColumns < 1) {
      return Refuse(StatusCode::InvalidArgument, "maxColumns: must be at least 1 (is %lld)", maxColumns);
    }
    // Bounded by maxColumns alone, as before the work limit.
    detail::CWorkBudget budget(LLONG_MAX, "maxColumns");
    return SampleColumns(path, spacingX, spacingY, dStep, maxColumns, "columnStep",
                         {&budget, 0.0, "", "path"}, columns);
  });
}

}  // namespace mpr::reformat
