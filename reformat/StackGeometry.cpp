#include "StackGeometry.h"

#include <cmath>
#include <cstddef>

#include "Refusal.h"
#include "Vec3Math.h"

namespace mpr::reformat::detail {

namespace {

// Checks the caller's positions, or the even ones, of all count slices,
// keeping those of the first nKept; the first and last into *pStack.
Status CheckPositions(const StackView& view, std::size_t nKept, tagSTACK* pStack) {
  const std::size_t nCount = static_cast<std::size_t>(view.count);
  if (view.slicePositions != nullptr) {
    bool bRising = true;
    for (std::size_t k = 0; k < nCount; ++k) {
      const double d = view.slicePositions[k];
      if (!std::isfinite(d)) {
        return Refuse(StatusCode::InvalidArgument, "stack.slicePositions[%zu]: is not finite", k);
      }
      if (k == 1) {
        bRising = d > view.slicePositions[0];
      }
      if (k >= 1) {
        const double dPrev = view.slicePositions[k - 1];
        if (bRising ? !(d > dPrev) : !(d < dPrev)) {
          return Refuse(StatusCode::InvalidArgument,
                        "stack.slicePositions[%zu]: %g after %g, positions must be strictly %s", k, d, dPrev,
                        bRising ? "increasing" : "decreasing");
        }
      }
      if (k < nKept) {
        pStack->positions[k] = d;
      }
    }
    pStack->dFirst = view.slicePositions[0];
    pStack->dLast = view.slicePositions[nCount - 1];
    return Status{};
  }
  if (!std::isfinite(view.firstPosition)) {
    return Invalid("stack.firstPosition", "is not finite");
  }
  if (!IsPositiveFinite(view.sliceSpacing)) {
    return Refuse(StatusCode::InvalidArgument, "stack.sliceSpacing: must be finite and > 0 (is %g)",
                  view.sliceSpacing);
  }
  double dPrev = 0.0;
  for (std::size_t k = 0; k < nCount; ++k) {
    // Each position as a product, not a running sum, so that slice k sits
    // where the caller put it however long the stack.
    const double d = view.firstPosition + static_cast<double>(k) * view.sliceSpacing;
    if (!std::isfinite(d) || (k > 0 && !(d > dPrev))) {
      return Refuse(StatusCode::InvalidArgument,
                    "stack.sliceSpacing: slice %zu's position is not finite or not above the one before", k);
    }
    if (k < nKept) {
      pStack->positions[k] = d;
    }
    dPrev = d;
  }
  pStack->dFirst = view.firstPosition;
  pStack->dLast = dPrev;
  return Status{};
}

// DICOM files give the direction cosines to a few decimals.
constexpr double kPlacementTolerance = 1e-4;

// The patient-space frame of a checked stack. The inverse is the adjugate
// over the determinant rather than the transpose, so that directions a
// file rounded still map a point there and back to itself.
Status PlaceStack(const StackView& view, tagSTACK* pStack) {
  if (!view.patient) {
    pStack->toStack[0] = {1.0 / view.spacingX, 0.0, 0.0};
    pStack->toStack[1] = {0.0, 1.0 / view.spacingY, 0.0};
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
  pStack->axisX = placement.rowDirection;
  pStack->axisY = placement.columnDirection;
  pStack->normal = Cross(pStack->axisX, pStack->axisY);
  pStack->base = Sub(placement.origin, Scale(pStack->normal, pStack->positions.front()));
  const Vec3 a = Scale(pStack->axisX, view.spacingX);
  const Vec3 b = Scale(pStack->axisY, view.spacingY);
  const Vec3 c = pStack->normal;
  const double dDet = Dot(a, Cross(b, c));
  pStack->toStack[0] = Scale(Cross(b, c), 1.0 / dDet);
  pStack->toStack[1] = Scale(Cross(c, a), 1.0 / dDet);
  pStack->toStack[2] = Scale(Cross(a, b), 1.0 / dDet);
  if (!IsFinite(pStack->base) || !IsFinite(pStack->toStack[0]) || !IsFinite(pStack->toStack[1]) ||
      !IsFinite(pStack->toStack[2])) {
    return Invalid("stack.patient", "gives positions beyond the double range");
  }
  return Status{};
}

}  // namespace

Status CheckStack(const StackView& view, CWorkBudget* pBudget, tagSTACK* pStack) {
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
  const std::size_t nCount = static_cast<std::size_t>(view.count);
  const bool bOneSlice = view.slices == nullptr && view.sliceStride == 0;
  const std::size_t nKept = bOneSlice ? 1 : nCount;
  Status status = pBudget->Take(kBytesPerSlice * static_cast<double>(nKept), "", "stack.count");
  if (!status.ok()) {
    return status;
  }
  pStack->pView = &view;
  pStack->bases.assign(nKept, nullptr);
  pStack->positions.assign(nKept, 0.0);

  if (view.slices != nullptr) {
    for (std::size_t k = 0; k < nCount; ++k) {
      if (view.slices[k] == nullptr) {
        return Refuse(StatusCode::InvalidArgument, "stack.slices[%zu]: is null", k);
      }
      pStack->bases[k] = static_cast<const char*>(view.slices[k]);
    }
  } else {
    if (view.block == nullptr) {
      return Invalid("stack.slices", "both slices and block are null");
    }
    const char* pBlock = static_cast<const char*>(view.block);
    for (std::size_t k = 0; k < nKept; ++k) {
      // The caller vouches for every slice of the block, so these addresses
      // are in its memory; the arithmetic stays on integers until then.
      pStack->bases[k] = pBlock + static_cast<std::ptrdiff_t>(k) * view.sliceStride;
    }
  }
  status = CheckPositions(view, nKept, pStack);
  if (!status.ok()) {
    return status;
  }
  return PlaceStack(view, pStack);
}

}  // namespace mpr::reformat::detail
