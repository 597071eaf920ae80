#include "SectionPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "PathSampling.h"
#include "Refusal.h"

namespace mpr::reformat::detail {

Status CheckWorkLimit(const SectionOptions& options, const char* pszPrefix) {
  if (options.maxWorkBytes < 1) {
    return Refuse(StatusCode::InvalidArgument, "%smaxWorkBytes: must be at least 1 (is %lld)", pszPrefix,
                  options.maxWorkBytes);
  }
  return Status{};
}

Status PlanSection(const tagSTACK& stack, const SectionOptions& options, const char* pszPrefix,
                   CWorkBudget* pBudget, tagSECTION_PLAN* pPlan) {
  const StackView& view = *stack.pView;
  if (options.sampling != Sampling::Nearest && options.sampling != Sampling::Linear) {
    return Refuse(StatusCode::InvalidArgument, "%ssampling: is not Nearest or Linear", pszPrefix);
  }
  if (options.slabMode != SlabMode::Max && options.slabMode != SlabMode::Min &&
      options.slabMode != SlabMode::Mean) {
    return Refuse(StatusCode::InvalidArgument, "%sslabMode: is not Max, Min or Mean", pszPrefix);
  }
  if (options.rowOrder != RowOrder::FirstSliceFirst && options.rowOrder != RowOrder::LastSliceFirst) {
    return Refuse(StatusCode::InvalidArgument, "%srowOrder: is not FirstSliceFirst or LastSliceFirst",
                  pszPrefix);
  }
  if (std::isnan(options.fill) && view.type != PixelType::Float32) {
    return Refuse(StatusCode::InvalidArgument, "%sfill: is NaN, which an integer pixel cannot hold",
                  pszPrefix);
  }
  if (options.maxOutputPixels < 1) {
    return Refuse(StatusCode::InvalidArgument, "%smaxOutputPixels: must be at least 1 (is %lld)", pszPrefix,
                  options.maxOutputPixels);
  }
  pPlan->dColumnStep = options.columnStep.value_or(std::min(view.spacingX, view.spacingY));
  if (!IsPositiveFinite(pPlan->dColumnStep)) {
    return Refuse(StatusCode::InvalidArgument, "%scolumnStep: must be finite and > 0 (is %g)", pszPrefix,
                  pPlan->dColumnStep);
  }
  const double dPitch = options.rowPitch.value_or(pPlan->dColumnStep);
  if (!IsPositiveFinite(dPitch)) {
    return Refuse(StatusCode::InvalidArgument, "%srowPitch: must be finite and > 0 (is %g)", pszPrefix,
                  dPitch);
  }
  if (!(options.slabThickness >= 0.0) || !std::isfinite(options.slabThickness)) {
    return Refuse(StatusCode::InvalidArgument, "%sslabThickness: must be finite and >= 0 (is %g)", pszPrefix,
                  options.slabThickness);
  }
  pPlan->dSlabStep = options.slabStep.value_or(pPlan->dColumnStep);
  if (!IsPositiveFinite(pPlan->dSlabStep)) {
    return Refuse(StatusCode::InvalidArgument, "%sslabStep: must be finite and > 0 (is %g)", pszPrefix,
                  pPlan->dSlabStep);
  }
  const double dExtent = std::fabs(stack.dLast - stack.dFirst);
  // Sizes are ints in the result, whatever the caller's limit.
  const long long nRows =
      SamplesAlong(dExtent, dPitch, std::min<long long>(options.maxOutputPixels, INT_MAX));
  if (nRows < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%srowPitch: %g mm across a stack %g mm deep gives more rows than the output limit of %lld "
                  "pixels",
                  pszPrefix, dPitch, dExtent, options.maxOutputPixels);
  }
  Status status = pBudget->Take(static_cast<double>(nRows) * (sizeof(double) + sizeof(tagROW_SAMPLE)),
                                pszPrefix, "rowPitch");
  if (!status.ok()) {
    return status;
  }
  // Every column has a sample across at least, so a slab beyond the output
  // limit on its own is refused before any path is sampled.
  const long long nAcross = SamplesAlong(options.slabThickness, pPlan->dSlabStep, options.maxOutputPixels);
  if (nAcross < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "%sslabThickness: %g mm at a step of %g mm takes more samples across than the output limit of "
        "%lld",
        pszPrefix, options.slabThickness, pPlan->dSlabStep, options.maxOutputPixels);
  }
  pPlan->nAcross = static_cast<std::size_t>(nAcross);
  const bool bBilinear = options.sampling != Sampling::Nearest;
  const double dSampleBytes = bBilinear ? kBilinearTaps * sizeof(std::ptrdiff_t) + 4 * sizeof(double) + 1
                                        : kNearestTaps * sizeof(std::ptrdiff_t) + 1;
  pPlan->dTableColumnBytes = static_cast<double>(nAcross) * dSampleBytes;
  pPlan->dImageColumnBytes = static_cast<double>(nRows) * static_cast<double>(PixelBytes(stack.pView->type));
  // The kernel's tile is narrowest for a thick slab: the most it can be.
  pPlan->dScratchBytes = static_cast<double>(SlabScratchDoubles(SIZE_MAX, pPlan->nAcross)) * sizeof(double);
  const double dOffsetBytes = static_cast<double>(nAcross) * sizeof(double);
  status = pBudget->Check(
      dOffsetBytes + pPlan->dTableColumnBytes + pPlan->dImageColumnBytes + pPlan->dScratchBytes, pszPrefix,
      "slabThickness");
  if (!status.ok()) {
    return status;
  }
  status = pBudget->Take(dOffsetBytes, pszPrefix, "slabThickness");
  if (!status.ok()) {
    return status;
  }
  BuildRowTable(stack, static_cast<std::size_t>(nRows), dPitch, options.rowOrder, options.sampling,
                &pPlan->rowPositions, &pPlan->rows);
  return Status{};
}

Status PlanSlab(const SectionOptions& options, const char* pszPrefix, std::size_t nColumns,
                tagSECTION_PLAN* pPlan) {
  const long long nMaxAcross =
      options.maxOutputPixels / static_cast<long long>(std::max<std::size_t>(nColumns, 1));
  const long long nAcross = SamplesAlong(options.slabThickness, pPlan->dSlabStep, std::max(nMaxAcross, 1LL));
  if (nAcross < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%sslabThickness: %g mm at a step of %g mm takes more samples across %zu columns than the "
                  "output limit of %lld",
                  pszPrefix, options.slabThickness, pPlan->dSlabStep, nColumns, options.maxOutputPixels);
  }
  pPlan->slabOffsets = SlabOffsets(static_cast<std::size_t>(nAcross), pPlan->dSlabStep);
  return Status{};
}

long long PixelsPerRow(const SectionOptions& options, const tagSECTION_PLAN& plan) {
  return std::min<long long>(options.maxOutputPixels / static_cast<long long>(plan.rows.size()), INT_MAX);
}

}  // namespace mpr::reformat::detail
