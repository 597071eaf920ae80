/*
 * Draws a path through the stack as an image, one column per sampled path point and one row per
 * planned position along the stack. Control runs from cheap to costly: options and rows are
 * planned first, the path is then sampled under the limits that follow, and only then are the
 * table built and the pixels drawn. One budget goes through the stages, so the memory they take
 * counts against a single limit.
 */
#include "mpr/reformat/Section.h"

#include <utility>

#include "Guard.h"
#include "PathSampling.h"
#include "SectionPlan.h"
#include "StackGeometry.h"
#include "TableBuilders.h"
#include "TableKernel.h"

namespace mpr::reformat {

Status Section(const StackView& stack, const Path& path, const SectionOptions& options, SectionResult* out) {
  using namespace detail;
  return Guarded([&]() -> Status {
    if (out == nullptr) {
      return Invalid("out", "is null");
    }
    Status status = CheckWorkLimit(options, "options.");
    if (!status.ok()) {
      return status;
    }
    WorkBudget budget(options.maxWorkBytes, "options.maxWorkBytes");
    Stack checked;
    status = CheckStack(stack, &budget, &checked);
    if (!status.ok()) {
      return status;
    }
    SectionPlan plan;
    status = PlanSection(checked, options, "options.", &budget, &plan);
    if (!status.ok()) {
      return status;
    }
    // PlanSection only checked that this scratch fits; it is charged here. The bytes per column go
    // to SampleColumns with the budget, as the column count is unknown until the path is sampled.
    status = budget.Take(plan.scratchBytes, "options.", "slabThickness");
    if (!status.ok()) {
      return status;
    }
    std::vector<Column> columns;
    status = SampleColumns(path, stack.spacingX, stack.spacingY, plan.columnStep, PixelsPerRow(options, plan),
                           "columnStep", {&budget, plan.tableColumnBytes + plan.imageColumnBytes, "", "path"},
                           &columns);
    if (!status.ok()) {
      return status;
    }
    // Has to precede BuildColumnTable, which takes the number of samples across from the size of
    // slabOffsets, still empty here.
    status = PlanSlab(options, "options.", columns.size(), &plan);
    if (!status.ok()) {
      return status;
    }
    if (IsCancelled(options.cancel)) {
      return Cancelled("options.");
    }
    ColumnStorage table;
    BuildColumnTable(stack, columns, plan.slabOffsets, options.sampling, &table);

    SectionResult result;
    result.image.type = stack.type;
    result.image.width = static_cast<int>(columns.size());
    result.image.height = static_cast<int>(plan.rows.size());
    result.image.depth = 1;
    result.image.bytes.resize(columns.size() * plan.rows.size() * PixelBytes(stack.type));
    std::vector<double> scratch;
    RunTablesFor(stack.type, checked.bases, table, plan.rows,
                 PlanRowReadAhead(plan.rows, checked.bases.size()), options.slabMode, options.fill,
                 result.image.data(), &scratch, options.cancel);
    // The flag may have been set while the kernel ran; the image, perhaps incomplete, is then
    // dropped with the local result.
    if (IsCancelled(options.cancel)) {
      return Cancelled("options.");
    }
    result.columns = std::move(columns);
    result.rowPositions = std::move(plan.rowPositions);
    result.slabOffsets = std::move(plan.slabOffsets);
    // Only now, with nothing left that can fail, does the caller's result change.
    *out = std::move(result);
    return Status{};
  });
}

}  // namespace mpr::reformat
