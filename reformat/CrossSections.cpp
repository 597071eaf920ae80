#include "mpr/reformat/CrossSections.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "CutRuns.h"
#include "Guard.h"
#include "PathSampling.h"
#include "SectionPlan.h"
#include "StackGeometry.h"
#include "TableBuilders.h"
#include "TableKernel.h"
#include "WorkerRounds.h"

namespace mpr::reformat {

namespace {

using namespace detail;

// Columns of one cut: the straight section from centre - width/2 * d to
// centre + width/2 * d, laid out as SampleColumns lays out a straight path.
void CutColumns(const Cut& cut, const StackView& view, std::size_t nColumns, double step, double width,
                Column* columnsOut) {
  const double centre = 0.5 * static_cast<double>(nColumns - 1);
  const double offset = 0.5 * (width - static_cast<double>(nColumns - 1) * step);
  for (std::size_t j = 0; j < nColumns; ++j) {
    const double u = (static_cast<double>(j) - centre) * step;
    Column& col = columnsOut[j];
    col.x = cut.x + u * cut.directionX / view.spacingX;
    col.y = cut.y + u * cut.directionY / view.spacingY;
    col.normalX = -cut.directionY;
    col.normalY = cut.directionX;
    col.arc = offset + static_cast<double>(j) * step;
  }
}

}  // namespace

Status CrossSections(const StackView& stack, const Path& path, const CrossSectionOptions& options,
                     CrossSectionResult* out) {
  return Guarded([&]() -> Status {
    // First, so that the kept threads outlast every use of them.
    const WorkersCall kept(options.workers);
    if (out == nullptr) {
      return Invalid("out", "is null");
    }
    Status status = CheckWorkLimit(options.section, "options.section.");
    if (!status.ok()) {
      return status;
    }
    WorkBudget budget(options.section.maxWorkBytes, "options.section.maxWorkBytes");
    Stack checked;
    status = CheckStack(stack, &budget, &checked);
    if (!status.ok()) {
      return status;
    }
    if (!IsPositiveFinite(options.interval)) {
      return Refuse(StatusCode::InvalidArgument, "options.interval: must be finite and > 0 (is %g)",
                    options.interval);
    }
    if (!IsPositiveFinite(options.width)) {
      return Refuse(StatusCode::InvalidArgument, "options.width: must be finite and > 0 (is %g)",
                    options.width);
    }
    if (options.threads < 1) {
      return Refuse(StatusCode::InvalidArgument, "options.threads: must be at least 1 (is %d)",
                    options.threads);
    }
    const SectionOptions& section = options.section;
    SectionPlan plan;
    status = PlanSection(checked, section, "options.section.", &budget, &plan);
    if (!status.ok()) {
      return status;
    }
    const long long perRow = PixelsPerRow(section, plan);
    // Each cut has its record and one column at least.
    std::vector<Column> centres;
    status = SampleColumns(
        path, stack.spacingX, stack.spacingY, options.interval, perRow, "interval",
        {&budget, sizeof(Cut) + sizeof(Column) + plan.imageColumnBytes, "options.", "interval"}, &centres);
    if (!status.ok()) {
      return status;
    }
    const std::size_t cuts = centres.size();
    const long long width =
        SamplesAlong(options.width, plan.columnStep, perRow / static_cast<long long>(cuts));
    if (width < 0) {
      return Refuse(
          StatusCode::OutputTooLarge,
          "options.width: %zu cuts %g mm wide at a column step of %g mm exceed the output limit of %lld "
          "pixels",
          cuts, options.width, plan.columnStep, section.maxOutputPixels);
    }
    const std::size_t nColumns = static_cast<std::size_t>(width);
    status = PlanSlab(section, "options.section.", nColumns, &plan);
    if (!status.ok()) {
      return status;
    }
    // Every cut's columns and pixels, and every thread's own columns, table
    // and scratch; the cuts' records and one column each are already held.
    const std::size_t asked =
        static_cast<std::size_t>(options.workers != nullptr ? kept.Threads() : options.threads);
    const std::size_t threadCount = std::min({asked, cuts, static_cast<std::size_t>(kMaxRoundThreads)});
    const double cutBytes = static_cast<double>(nColumns) * (sizeof(Column) + plan.imageColumnBytes) -
                            (sizeof(Column) + plan.imageColumnBytes);
    const double threadBytes =
        static_cast<double>(nColumns) * (sizeof(Column) + plan.tableColumnBytes) + plan.scratchBytes;
    status =
        budget.Take(static_cast<double>(cuts) * cutBytes + static_cast<double>(threadCount) * threadBytes,
                    "options.", "width");
    if (!status.ok()) {
      return status;
    }
    // Before the result's bytes: a call cancelled while it was planned
    // allocates nothing more.
    if (IsCancelled(section.cancel)) {
      return Cancelled("options.section.");
    }

    CrossSectionResult result;
    result.cuts.resize(cuts);
    result.columns.resize(cuts * nColumns);
    for (std::size_t k = 0; k < cuts; ++k) {
      const Column& c = centres[k];
      result.cuts[k] = {c.x, c.y, c.normalX, c.normalY, c.arc};
      CutColumns(result.cuts[k], stack, nColumns, plan.columnStep, options.width,
                 &result.columns[k * nColumns]);
    }
    for (const Column& col : result.columns) {
      if (!std::isfinite(col.x) || !std::isfinite(col.y)) {
        // A cut's end in pixels is width / spacing away from the path: with
        // a spacing near the smallest double that leaves the double range.
        return Invalid("options.width",
                       "the cuts' ends in pixels are beyond the double range at this spacing");
      }
    }
    const std::size_t rows = plan.rows.size();
    const std::size_t layerBytes = nColumns * rows * PixelBytes(stack.type);
    result.image.type = stack.type;
    result.image.width = static_cast<int>(nColumns);
    result.image.height = static_cast<int>(rows);
    result.image.depth = static_cast<int>(cuts);
    result.image.bytes.resize(layerBytes * cuts);

    // Each thread draws a run of neighbouring cuts and then takes over part
    // of the longest run left (CutRuns): neighbours read mostly the same
    // cache lines, and cuts that cost more (steep, inside the stack) or less
    // (outside) even out. A thread's column table and scratch are its own,
    // allocated once and reused cut after cut; the rows and their read-ahead
    // are the same for every cut. More threads than cuts would have nothing
    // to do, and beyond kMaxRoundThreads they only cost their start.
    const std::vector<int> readAhead = PlanRowReadAhead(plan.rows, checked.bases.size());
    CutRuns runs(cuts, threadCount);
    auto drawCuts = [&](std::size_t thread) {
      return Guarded([&]() -> Status {
        ColumnStorage table;
        std::vector<double> scratch;
        std::vector<Column> columns(nColumns);
        std::size_t k = 0;
        while (!IsCancelled(section.cancel) && runs.Next(thread, &k)) {
          std::copy_n(result.columns.begin() + static_cast<std::ptrdiff_t>(k * nColumns), nColumns,
                      columns.begin());
          BuildColumnTable(stack, columns, plan.slabOffsets, section.sampling, &table);
          RunTablesFor(stack.type, checked.bases, table, plan.rows, readAhead, section.slabMode, section.fill,
                       result.image.bytes.data() + k * layerBytes, &scratch, section.cancel);
        }
        return Status{};
      });
    };
    std::vector<Status> outcomes(threadCount);
    std::optional<CallThreads> started;
    WorkerThreads* workers = kept.State();
    if (options.workers == nullptr && threadCount > 1) {
      workers = started.emplace(static_cast<int>(threadCount)).State();
    }
    RunRound(workers, threadCount, [&](std::size_t t) { outcomes[t] = drawCuts(t); });
    for (const Status& outcome : outcomes) {
      if (!outcome.ok()) {
        return outcome;
      }
    }
    if (IsCancelled(section.cancel)) {
      return Cancelled("options.section.");
    }
    result.rowPositions = std::move(plan.rowPositions);
    result.slabOffsets = std::move(plan.slabOffsets);
    *out = std::move(result);
    return Status{};
  });
}

}  // namespace mpr::reformat
