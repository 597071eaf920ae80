#include "mpr/reformat/CurvedReformat.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// a turned by dAngle radians around the unit axis k (Rodrigues' formula).
Vec3 TurnAbout(const Vec3& a, const Vec3& k, double dAngle) {
  const double c = std::cos(dAngle);
  const double s = std::sin(dAngle);
  return Add(Add(Scale(a, c), Scale(Cross(k, a), s)), Scale(k, Dot(k, a) * (1.0 - c)));
}

// The checks and sizes both centreline reformats share: the stack, the
// spacing, and how many pixels a width of it takes.
struct Across {
  double spacing = 0.0;
  std::size_t columns = 0;
};

Status CheckAcross(const tagSTACK& stack, double dWidth, std::optional<double> spacing, double dAngle,
                   const PlaneOptions& sampling, Across* pAcross) {
  if (!IsPositiveFinite(dWidth)) {
    return Refuse(StatusCode::InvalidArgument, "options.width: must be finite and > 0 (is %g)", dWidth);
  }
  if (!std::isfinite(dAngle)) {
    return Invalid("options.angle", "is not finite");
  }
  pAcross->spacing = spacing.value_or(SmallestSpacing(stack));
  if (!IsPositiveFinite(pAcross->spacing)) {
    return Refuse(StatusCode::InvalidArgument, "options.spacing: must be finite and > 0 (is %g)",
                  pAcross->spacing);
  }
  if (sampling.maxOutputPixels < 1) {
    return Refuse(StatusCode::InvalidArgument,
                  "options.sampling.maxOutputPixels: must be at least 1 (is %lld)", sampling.maxOutputPixels);
  }
  const long long nColumns =
      SamplesAlong(dWidth, pAcross->spacing, std::min<long long>(sampling.maxOutputPixels, INT_MAX));
  if (nColumns < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "options.width: %g mm at a spacing of %g mm exceeds the output limit of %lld pixels",
                  dWidth, pAcross->spacing, sampling.maxOutputPixels);
  }
  pAcross->columns = static_cast<std::size_t>(nColumns);
  return Status{};
}

// The most rows (or cuts of nPerCut pixels) the limit leaves.
long long RowsLeft(const PlaneOptions& sampling, long long nPerRow) {
  return std::min<long long>(sampling.maxOutputPixels / nPerRow, INT_MAX);
}

}  // namespace

Status CurvedReformat(const StackView& stack, const Centreline& centreline, const CurvedOptions& options,
                      CurvedResult* pOut) {
  return Guarded([&]() -> Status {
    if (pOut == nullptr) {
      return Invalid("pOut", "is null");
    }
    if (options.kind != CurvedKind::Straightened && options.kind != CurvedKind::Stretched) {
      return Invalid("options.kind", "is not Straightened or Stretched");
    }
    tagSTACK checked;
    Status status = CheckStack(stack, &checked);
    if (!status.ok()) {
      return status;
    }
    Across across;
    status = CheckAcross(checked, options.width, options.spacing, options.angle, options.sampling, &across);
    if (!status.ok()) {
      return status;
    }
    const double dStep = options.step.value_or(SmallestSpacing(checked));
    if (!IsPositiveFinite(dStep)) {
      return Refuse(StatusCode::InvalidArgument, "options.step: must be finite and > 0 (is %g)", dStep);
    }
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
    status = FramesAlong(centreline, "centreline", dStep,
                         RowsLeft(options.sampling, static_cast<long long>(across.columns)), &result.frames);
    if (!status.ok()) {
      return status;
    }
    const std::size_t nRows = result.frames.size();
    const double dAngle = options.angle * kDegrees;
    result.columnAxes.resize(nRows);
    result.slabAxes.resize(nRows);
    if (options.kind == CurvedKind::Straightened) {
      const double c = std::cos(dAngle);
      const double s = std::sin(dAngle);
      for (std::size_t r = 0; r < nRows; ++r) {
        const CentrelineFrame& frame = result.frames[r];
        result.columnAxes[r] = Add(Scale(frame.lateral, c), Scale(frame.normal, s));
        result.slabAxes[r] = Sub(Scale(frame.normal, c), Scale(frame.lateral, s));
      }
    } else {
      const Vec3 chord = Sub(result.frames.back().position, result.frames.front().position);
      if (!(Norm(chord) > 0.0)) {
        return Invalid("centreline.points", "the stretched reformat needs its first and last samples apart");
      }
      const Vec3 line = Unit(chord);
      const Vec3 view = TurnAbout(options.viewDirection, line, dAngle);
      const Vec3 axis = Cross(view, line);
      if (!(Norm(axis) > 1e-6 * Norm(view))) {
        return Invalid("options.viewDirection",
                       "is zero or lies along the line from the first sample to the last");
      }
      const Vec3 columnAxis = Unit(axis);
      const Vec3 slabAxis = Unit(Cross(line, columnAxis));
      std::fill(result.columnAxes.begin(), result.columnAxes.end(), columnAxis);
      std::fill(result.slabAxes.begin(), result.slabAxes.end(), slabAxis);
    }
    const double dHalf = 0.5 * static_cast<double>(across.columns - 1) * across.spacing;
    std::vector<PatientRow> rows(nRows);
    for (std::size_t r = 0; r < nRows; ++r) {
      rows[r].start = Sub(result.frames[r].position, Scale(result.columnAxes[r], dHalf));
      rows[r].step = Scale(result.columnAxes[r], across.spacing);
      rows[r].across = result.slabAxes[r];
    }
    result.spacing = across.spacing;
    result.step = dStep;
    result.image.type = stack.type;
    result.image.width = static_cast<int>(across.columns);
    result.image.height = static_cast<int>(nRows);
    result.image.depth = 1;
    result.image.bytes.resize(across.columns * nRows * PixelBytes(stack.type));
    DrawRows(checked, rows, across.columns, options.sampling, offsets, result.image.data());
    result.slabOffsets = std::move(offsets);
    *pOut = std::move(result);
    return Status{};
  });
}

Status CentrelineSections(const StackView& stack, const Centreline& centreline,
                          const CentrelineSectionOptions& options, CentrelineSectionResult* pOut) {
  return Guarded([&]() -> Status {
    if (pOut == nullptr) {
      return Invalid("pOut", "is null");
    }
    tagSTACK checked;
    Status status = CheckStack(stack, &checked);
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
    const std::size_t nSide = across.columns;
    if (static_cast<long long>(nSide) > options.sampling.maxOutputPixels / static_cast<long long>(nSide)) {
      return Refuse(StatusCode::OutputTooLarge,
                    "options.width: a cut of %zu x %zu pixels exceeds the output limit of %lld", nSide, nSide,
                    options.sampling.maxOutputPixels);
    }
    std::vector<double> offsets;
    status = CheckSampling(checked, options.sampling, "options.sampling.", across.spacing, nSide, &offsets);
    if (!status.ok()) {
      return status;
    }
    CentrelineSectionResult result;
    status =
        FramesAlong(centreline, "centreline", options.interval,
                    RowsLeft(options.sampling, static_cast<long long>(nSide) * static_cast<long long>(nSide)),
                    &result.frames);
    if (!status.ok()) {
      return status;
    }
    const std::size_t nCuts = result.frames.size();
    const double dAngle = options.angle * kDegrees;
    const double c = std::cos(dAngle);
    const double s = std::sin(dAngle);
    const double dHalf = 0.5 * static_cast<double>(nSide - 1);
    result.u.resize(nCuts);
    result.v.resize(nCuts);
    std::vector<PatientRow> rows(nCuts * nSide);
    for (std::size_t k = 0; k < nCuts; ++k) {
      const CentrelineFrame& frame = result.frames[k];
      // (u, v) turned together around the tangent, so u x v stays the tangent.
      const Vec3 u = Add(Scale(frame.lateral, c), Scale(frame.normal, s));
      const Vec3 v = Sub(Scale(frame.normal, c), Scale(frame.lateral, s));
      result.u[k] = u;
      result.v[k] = v;
      for (std::size_t r = 0; r < nSide; ++r) {
        const double dr = (static_cast<double>(r) - dHalf) * across.spacing;
        PatientRow& row = rows[k * nSide + r];
        row.start = Add(Add(frame.position, Scale(u, -dHalf * across.spacing)), Scale(v, dr));
        row.step = Scale(u, across.spacing);
        row.across = frame.tangent;
      }
    }
    result.spacing = across.spacing;
    result.image.type = stack.type;
    result.image.width = static_cast<int>(nSide);
    result.image.height = static_cast<int>(nSide);
    result.image.depth = static_cast<int>(nCuts);
    result.image.bytes.resize(nCuts * nSide * nSide * PixelBytes(stack.type));
    DrawRows(checked, rows, nSide, options.sampling, offsets, result.image.data());
    result.slabOffsets = std::move(offsets);
    *pOut = std::move(result);
    return Status{};
  });
}

}  // namespace mpr::reformat
