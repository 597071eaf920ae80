/*
 * Turns the options of a section into steps, a row table, slab offsets and byte counts, refusing
 * bad values before a path is sampled. PlanSection comes first, as PixelsPerRow divides by its
 * rows and PlanSlab reuses its slab step. PlanSlab waits for the column count, since the output
 * limit also bounds columns times samples across. Byte counts are held as doubles, so a huge slab
 * gives a large number rather than a wrapped one.
 */
#include "SectionPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "PathSampling.h"
#include "Refusal.h"

namespace mpr::reformat::detail {

// Kept apart from PlanSection because the budget is built from this limit, and CheckStack already
// draws on that budget before the options are planned.
Status CheckWorkLimit(const SectionOptions& options, const char* prefix) {
  if (options.maxWorkBytes < 1) {
    return Refuse(StatusCode::InvalidArgument, "%smaxWorkBytes: must be at least 1 (is %lld)", prefix,
                  options.maxWorkBytes);
  }
  return Status{};
}

Status PlanSection(const Stack& stack, const SectionOptions& options, const char* prefix, WorkBudget* budget,
                   SectionPlan* plan) {
  const StackView& view = *stack.stackView;
  if (options.sampling != Sampling::Nearest && options.sampling != Sampling::Linear) {
    return Refuse(StatusCode::InvalidArgument, "%ssampling: is not Nearest or Linear", prefix);
  }
  if (options.slabMode != SlabMode::Max && options.slabMode != SlabMode::Min &&
      options.slabMode != SlabMode::Mean) {
    return Refuse(StatusCode::InvalidArgument, "%sslabMode: is not Max, Min or Mean", prefix);
  }
  if (options.rowOrder != RowOrder::FirstSliceFirst && options.rowOrder != RowOrder::LastSliceFirst) {
    return Refuse(StatusCode::InvalidArgument, "%srowOrder: is not FirstSliceFirst or LastSliceFirst",
                  prefix);
  }
  if (std::isnan(options.fill) && view.type != PixelType::Float32) {
    return Refuse(StatusCode::InvalidArgument, "%sfill: is NaN, which an integer pixel cannot hold", prefix);
  }
  if (options.maxOutputPixels < 1) {
    return Refuse(StatusCode::InvalidArgument, "%smaxOutputPixels: must be at least 1 (is %lld)", prefix,
                  options.maxOutputPixels);
  }
  // The defaults chain: columnStep falls back to the finer pixel spacing, and rowPitch and
  // slabStep fall back to columnStep. With spacings of 0.5 and 0.7 mm and nothing set, all three
  // are 0.5 mm. The order of these checks therefore matters.
  plan->columnStep = options.columnStep.value_or(std::min(view.spacingX, view.spacingY));
  if (!IsPositiveFinite(plan->columnStep)) {
    return Refuse(StatusCode::InvalidArgument, "%scolumnStep: must be finite and > 0 (is %g)", prefix,
                  plan->columnStep);
  }
  const double pitch = options.rowPitch.value_or(plan->columnStep);
  if (!IsPositiveFinite(pitch)) {
    return Refuse(StatusCode::InvalidArgument, "%srowPitch: must be finite and > 0 (is %g)", prefix, pitch);
  }
  // Written as a negated comparison so that NaN is refused too. Unlike the steps, a thickness of 0
  // is valid.
  if (!(options.slabThickness >= 0.0) || !std::isfinite(options.slabThickness)) {
    return Refuse(StatusCode::InvalidArgument, "%sslabThickness: must be finite and >= 0 (is %g)", prefix,
                  options.slabThickness);
  }
  plan->slabStep = options.slabStep.value_or(plan->columnStep);
  if (!IsPositiveFinite(plan->slabStep)) {
    return Refuse(StatusCode::InvalidArgument, "%sslabStep: must be finite and > 0 (is %g)", prefix,
                  plan->slabStep);
  }
  // Slices may run either way, hence the absolute value. It spans the view's first and last slice,
  // so a block kept as one slice still has its full depth: 40 slices 2 mm apart give 78 mm.
  const double extent = std::fabs(stack.last - stack.first);
  // Sizes are ints in the result, whatever the caller's limit.
  const long long rows = SamplesAlong(extent, pitch, std::min<long long>(options.maxOutputPixels, INT_MAX));
  // A negative count means the limit was exceeded; it must be caught before it is used as a size
  // or a charge.
  if (rows < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%srowPitch: %g mm across a stack %g mm deep gives more rows than the output limit of %lld "
                  "pixels",
                  prefix, pitch, extent, options.maxOutputPixels);
  }
  // Pays for one position and one table entry per row before BuildRowTable allocates them.
  Status status =
      budget->Take(static_cast<double>(rows) * (sizeof(double) + sizeof(tagROW_SAMPLE)), prefix, "rowPitch");
  if (!status.ok()) {
    return status;
  }
  // Every column has a sample across at least, so a slab beyond the output
  // limit on its own is refused before any path is sampled.
  const long long nAcross = SamplesAlong(options.slabThickness, plan->slabStep, options.maxOutputPixels);
  if (nAcross < 0) {
    return Refuse(
        StatusCode::OutputTooLarge,
        "%sslabThickness: %g mm at a step of %g mm takes more samples across than the output limit of "
        "%lld",
        prefix, options.slabThickness, plan->slabStep, options.maxOutputPixels);
  }
  plan->nAcross = static_cast<std::size_t>(nAcross);
  const bool bilinear = options.sampling != Sampling::Nearest;
  // Bytes per sample in the column table: its tap offsets, four weights if bilinear, and one
  // inside flag. With 8-byte offsets and doubles that is 65 bytes for four taps and 9 for one.
  const double sampleBytes = bilinear ? kBilinearTaps * sizeof(std::ptrdiff_t) + 4 * sizeof(double) + 1
                                      : kNearestTaps * sizeof(std::ptrdiff_t) + 1;
  plan->tableColumnBytes = static_cast<double>(nAcross) * sampleBytes;
  plan->imageColumnBytes = static_cast<double>(rows) * static_cast<double>(PixelBytes(stack.stackView->type));
  // SlabScratchDoubles for the widest tile the kernel forms with this many
  // samples across, in double: for a slab far beyond any memory the count
  // would wrap.
  const double tile = static_cast<double>(SlabTileColumns(SIZE_MAX, plan->nAcross));
  plan->scratchBytes = (6.0 * static_cast<double>(nAcross) + 1.0) * tile * sizeof(double);
  const double offsetBytes = static_cast<double>(nAcross) * sizeof(double);
  // Tests whether a single column would fit at all, but charges only the offsets below; Section
  // takes the scratch, and the column bytes are accounted for once the path is sampled.
  status = budget->Check(offsetBytes + plan->tableColumnBytes + plan->imageColumnBytes + plan->scratchBytes,
                         prefix, "slabThickness");
  if (!status.ok()) {
    return status;
  }
  status = budget->Take(offsetBytes, prefix, "slabThickness");
  if (!status.ok()) {
    return status;
  }
  BuildRowTable(stack, static_cast<std::size_t>(rows), pitch, options.rowOrder, options.sampling,
                &plan->rowPositions, &plan->rows);
  return Status{};
}

// Counts the samples again from the same thickness and step as PlanSection, now under a limit
// shared among the columns: 1,000,000 pixels over 300 columns allow 3333 samples each. The inner
// maximum avoids dividing by zero when there are no columns.
Status PlanSlab(const SectionOptions& options, const char* prefix, std::size_t nColumns, SectionPlan* plan) {
  const long long maxAcross =
      options.maxOutputPixels / static_cast<long long>(std::max<std::size_t>(nColumns, 1));
  const long long nAcross = SamplesAlong(options.slabThickness, plan->slabStep, std::max(maxAcross, 1LL));
  if (nAcross < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%sslabThickness: %g mm at a step of %g mm takes more samples across %zu columns than the "
                  "output limit of %lld",
                  prefix, options.slabThickness, plan->slabStep, nColumns, options.maxOutputPixels);
  }
  // The offsets are centred on the path: four samples at 0.5 mm lie at -0.75, -0.25, 0.25 and
  // 0.75.
  plan->slabOffsets = SlabOffsets(static_cast<std::size_t>(nAcross), plan->slabStep);
  return Status{};
}

// Needs the non-empty row table from PlanSection, as it divides by its size. A limit of 1,000,000
// pixels with 400 rows leaves 2500 per row; the cap at INT_MAX keeps the image width within an
// int.
long long PixelsPerRow(const SectionOptions& options, const SectionPlan& plan) {
  return std::min<long long>(options.maxOutputPixels / static_cast<long long>(plan.rows.size()), INT_MAX);
}

}  // namespace mpr::reformat::detail
