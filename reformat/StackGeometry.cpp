#include "StackGeometry.h"

#include <cmath>
#include <cstddef>

#include "Refusal.h"
#include "Vec3Math.h"

namespace mpr::reformat::detail {

namespace {

// Checks the caller's positions, or the even ones, of all count slices,
// keeping those of the first kept; the first and last into *stack.
Status CheckPositions(const StackView& view, std::size_t kept, Stack* stack) {
  const std::size_t count = static_cast<std::size_t>(view.count);
  if (view.slicePositions != nullptr) {
    bool rising = true;
    for (std::size_t k = 0; k < count; ++k) {
      const double d = view.slicePositions[k];
      if (!std::isfinite(d)) {
        return Refuse(StatusCode::InvalidArgument, "stack.slicePositions[%zu]: is not finite", k);
      }
      if (k == 1) {
        rising = d > view.slicePositions[0];
      }
      if (k >= 1) {
        const double prev = view.slicePositions[k - 1];
        if (rising ? !(d > prev) : !(d < prev)) {
          return Refuse(StatusCode::InvalidArgument,
                        "stack.slicePositions[%zu]: %g after %g, positions must be strictly %s", k, d, prev,
                        rising ? "increasing" : "decreasing");
        }
      }
      if (k < kept) {
        stack->positions[k] = d;
      }
    }
    stack->first = view.slicePositions[0];
    stack->last = view.slicePositions[count - 1];
    return Status{};
  }
  if (!std::isfinite(view.firstPosition)) {
    return Invalid("stack.firstPosition", "is not finite");
  }
  if (!IsPositiveFinite(view.sliceSpacing)) {
    return Refuse(StatusCode::InvalidArgument, "stack.sliceSpacing: must be finite and > 0 (is %g)",
                  view.sliceSpacing);
  }
  double prev = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    // Each position as a product, not a running sum, so that slice k sits
    // where the caller put it however long the stack.
    const double d = view.firstPosition + static_cast<double>(k) * view.sliceSpacing;
    if (!std::isfinite(d) || (k > 0 && !(d > prev))) {
      return Refuse(StatusCode::InvalidArgument,
                    "stack.sliceSpacing: slice %zu's position is not finite or not above the one before", k);
    }
    if (k < kept) {
      stack->positions[k] = d;
    }
    prev = d;
  }
  stack->first = view.firstPosition;
  stack->last = prev;
  return Status{};
}

// DICOM files give the direction cosines to a few decimals.
constexpr double kPlacementTolerance = 1e-4;

// The patient-space frame of a checked stack. The inverse is the adjugate
// over the determinant rather than the transpose, so that directions a
// file rounded still map a point there and back to itself.
Status PlaceStack(const StackView& view, Stack* stack) {
  if (!view.patient) {
    stack->toStack[0] = {1.0 / view.spacingX, 0.0, 0.0};
    stack->toStack[1] = {0.0, 1.0 / view.spacingY, 0.0};
    return Status{};
  }
  const PatientPlacement& placement = *view.patient;
  if (!IsFinite(placement.origin)) {
    return Invalid("stack.patient.origin", "is not finite");
  }
  if (!IsFinite(placement.rowDirection) || !IsFinite(placement.columnDirection) ||
      !Orthonormal(placement.rowDirection, placement.columnDirection, kPlacementTolerance)) {
    return Invalid("stack.patient.rowDirection",
                   "and columnDirection must be finite, unit and perpendicular (within 1e-4)");
  }
  stack->axisX = placement.rowDirection;
  stack->axisY = placement.columnDirection;
  stack->normal = Cross(stack->axisX, stack->axisY);
  stack->base = Sub(placement.origin, Scale(stack->normal, stack->positions.front()));
  const Vec3 a = Scale(stack->axisX, view.spacingX);
  const Vec3 b = Scale(stack->axisY, view.spacingY);
  const Vec3 c = stack->normal;
  const double det = Dot(a, Cross(b, c));
  stack->toStack[0] = Scale(Cross(b, c), 1.0 / det);
  stack->toStack[1] = Scale(Cross(c, a), 1.0 / det);
  stack->toStack[2] = Scale(Cross(a, b), 1.0 / det);
  if (!IsFinite(stack->base) || !IsFinite(stack->toStack[0]) || !IsFinite(stack->toStack[1]) ||
      !IsFinite(stack->toStack[2])) {
    return Invalid("stack.patient", "gives positions beyond the double range");
  }
  return Status{};
}

}  // namespace

Status CheckStack(const StackView& view, WorkBudget* budget, Stack* stack, bool bEverySlice) {
  if (PixelBytes(view.type) == 0) {
    return Invalid("stack.type", "is not one of UInt8, Int16, UInt16, Float32");
  }
  if (view.width < 1) {
    return Refuse(StatusCode::InvalidArgument, "stack.width: must be at least 1 (is %d)", view.width);
  }
  if (view.height < 1) {
    return Refuse(StatusCode::InvalidArgument, "stack.height: must be at least 1 (is %d)", view.height);
  }
  if (view.count < 1) {
    return Refuse(StatusCode::InvalidArgument, "stack.count: must be at least 1 (is %d)", view.count);
  }
  if (!IsPositiveFinite(view.spacingX)) {
    return Refuse(StatusCode::InvalidArgument, "stack.spacingX: must be finite and > 0 (is %g)",
                  view.spacingX);
  }
  if (!IsPositiveFinite(view.spacingY)) {
    return Refuse(StatusCode::InvalidArgument, "stack.spacingY: must be finite and > 0 (is %g)",
                  view.spacingY);
  }
  const std::size_t count = static_cast<std::size_t>(view.count);
  const bool oneSlice = view.slices == nullptr && view.sliceStride == 0;
  const std::size_t kept = oneSlice && !bEverySlice ? 1 : count;
  Status status = budget->Take(kBytesPerSlice * static_cast<double>(kept), "", "stack.count");
  if (!status.ok()) {
    return status;
  }
  stack->stackView = &view;
  stack->bases.assign(kept, nullptr);
  stack->positions.assign(kept, 0.0);

  if (view.slices != nullptr) {
    for (std::size_t k = 0; k < count; ++k) {
      if (view.slices[k] == nullptr) {
        return Refuse(StatusCode::InvalidArgument, "stack.slices[%zu]: is null", k);
      }
      stack->bases[k] = static_cast<const char*>(view.slices[k]);
    }
  } else {
    if (view.block == nullptr) {
      return Invalid("stack.slices", "both slices and block are null");
    }
    const char* block = static_cast<const char*>(view.block);
    for (std::size_t k = 0; k < kept; ++k) {
      // The caller vouches for every slice of the block, so these addresses
      // are in its memory; the arithmetic stays on integers until then.
      stack->bases[k] = block + static_cast<std::ptrdiff_t>(k) * view.sliceStride;
    }
  }
  status = CheckPositions(view, kept, stack);
  if (!status.ok()) {
    return status;
  }
  return PlaceStack(view, stack);
}

}  // namespace mpr::reformat::detail
