/*
 * Draws a flat grid of pixels through a stack into a new image, together with the geometry that
 * places the image in space. The arguments are checked first, then the memory is charged to one
 * budget, and only then are the row starts, the affine and the pixels made. Later steps work on
 * the checked stack that CheckStack fills in, so that call has to stay ahead of them. The result
 * is built in a local object, so a refusal or a cancelled call leaves *out as it was.
 */
#include "mpr/reformat/Plane.h"

#include <cmath>
#include <utility>

#include "Guard.h"
#include "PlaneSampling.h"
#include "Refusal.h"
#include "StackGeometry.h"
#include "Vec3Math.h"
#include "WorkBudget.h"
#include "WorkerRounds.h"

namespace mpr::reformat {

Status Plane(const StackView& stack, const PlaneGrid& plane, const PlaneOptions& options, PlaneResult* out) {
  using namespace detail;
  return Guarded([&]() -> Status {
    if (out == nullptr) {
      return Invalid("out", "is null");
    }
    if (options.maxWorkBytes < 1) {
      return Refuse(StatusCode::InvalidArgument, "options.maxWorkBytes: must be at least 1 (is %lld)",
                    options.maxWorkBytes);
    }
    WorkBudget budget(options.maxWorkBytes, "options.maxWorkBytes");
    Stack checked;
    Status status = CheckStack(stack, &budget, &checked);
    if (!status.ok()) {
      return status;
    }
    if (!IsFinite(plane.center)) {
      return Invalid("plane.center", "is not finite");
    }
    // The normal below is a plain cross product that is not normalised again, so its unit length
    // rests on this check.
    if (!IsFinite(plane.u) || !IsFinite(plane.v) || !Orthonormal(plane.u, plane.v, kAxisTolerance)) {
      return Invalid("plane.u", "and plane.v must be finite, unit and perpendicular (within 1e-6)");
    }
    if (plane.columns < 1) {
      return Refuse(StatusCode::InvalidArgument, "plane.columns: must be at least 1 (is %d)", plane.columns);
    }
    if (plane.rows < 1) {
      return Refuse(StatusCode::InvalidArgument, "plane.rows: must be at least 1 (is %d)", plane.rows);
    }
    const double spacing = plane.spacing.value_or(SmallestSpacing(checked));
    if (!IsPositiveFinite(spacing)) {
      return Refuse(StatusCode::InvalidArgument, "plane.spacing: must be finite and > 0 (is %g)", spacing);
    }
    // Widened before multiplying: 100000 x 100000 pixels is 10^10, beyond a 32-bit int.
    const long long pixelCount = static_cast<long long>(plane.columns) * static_cast<long long>(plane.rows);
    // A maxOutputPixels below 1 sets no limit on the pixels; the work budget still applies.
    if (options.maxOutputPixels >= 1 && pixelCount > options.maxOutputPixels) {
      return Refuse(StatusCode::OutputTooLarge,
                    "plane.columns: %d x %d pixels exceed the output limit of %lld", plane.columns,
                    plane.rows, options.maxOutputPixels);
    }
    const std::size_t columnCount = static_cast<std::size_t>(plane.columns);
    const std::size_t rowCount = static_cast<std::size_t>(plane.rows);
    std::vector<double> offsets;
    status = CheckSampling(checked, options, "options.", spacing, columnCount, &budget, &offsets);
    if (!status.ok()) {
      return status;
    }

    const WorkersCall kept(options.workers);
    // One row's cost is the columns' to answer for, all of them the rows'.
    const double rowBytes = DrawBytesPerRow(checked, columnCount);
    // One row is tested alone first, so that a plane too wide for even a single row is refused
    // under plane.columns, and one with too many rows under plane.rows. Each later charge runs
    // only if the one before it passed, which keeps the first refusal as the one returned.
    status = budget.Check(rowBytes, "", "plane.columns");
    if (status.ok()) {
      status = TakeSlabScratch(rowCount, columnCount, options, kept, offsets.size(), "options.", &budget);
    }
    if (status.ok()) {
      status = budget.Take(static_cast<double>(rowCount) * rowBytes, "", "plane.rows");
    }
    if (!status.ok()) {
      return status;
    }
    if (IsCancelled(options.cancel)) {
      return Cancelled("options.");
    }

    PlaneResult result;
    result.center = plane.center;
    result.u = plane.u;
    result.v = plane.v;
    result.normal = Cross(plane.u, plane.v);
    result.spacing = spacing;
    const Vec3 columnStep = Scale(plane.u, spacing);
    const Vec3 rowStep = Scale(plane.v, spacing);
    // Half the distance between the first and last pixel centres, in pixels, so that plane.center
    // is the middle of the grid. With 5 columns it is 2 and the centre falls on column 2; with 4
    // it is 1.5, between columns 1 and 2; with 1 it is 0.
    const double halfW = 0.5 * static_cast<double>(plane.columns - 1);
    const double halfH = 0.5 * static_cast<double>(plane.rows - 1);
    // Each row's start as the pixel formula has it, a product per row
    // rather than a running sum, so that the last row is as exact as the
    // first.
    std::vector<PatientRow> rows(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
      const double dr = (static_cast<double>(r) - halfH) * spacing;
      // Column c of this row then lies at start + c * columnStep, which is center + (c - halfW) *
      // spacing * u + (r - halfH) * spacing * v.
      rows[r].start = Add(Add(plane.center, Scale(plane.u, -halfW * spacing)), Scale(plane.v, dr));
      rows[r].step = columnStep;
      rows[r].across = result.normal;
    }
    const Vec3 corner = rows.front().start;
    // The affine's columns: (c, r, d, 1) maps to corner + c * columnStep + r * rowStep + d *
    // normal. The third axis is the unit normal, not scaled by spacing, so d is a distance and not
    // a pixel count.
    const Vec3 columns[4] = {columnStep, rowStep, result.normal, corner};
    for (int j = 0; j < 4; ++j) {
      result.affine[0][j] = columns[j].x;
      result.affine[1][j] = columns[j].y;
      result.affine[2][j] = columns[j].z;
    }
    result.affine[3][3] = 1.0;

    result.image.type = stack.type;
    result.image.width = plane.columns;
    result.image.height = plane.rows;
    result.image.depth = 1;
    result.image.bytes.resize(columnCount * rowCount * PixelBytes(stack.type));
    // A false return means the call was cancelled; the partly drawn image goes with the local
    // result.
    if (!DrawRows(checked, rows, columnCount, options, kept, offsets, result.image.data())) {
      return Cancelled("options.");
    }
    // Moved only after DrawRows, which still reads the offsets.
    result.slabOffsets = std::move(offsets);
    // Only now, with nothing left that can fail, does the caller's result change.
    *out = std::move(result);
    return Status{};
  });
}

}  // namespace mpr::reformat
