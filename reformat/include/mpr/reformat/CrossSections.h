// Cross-sections: short straight cuts perpendicular to a path, as dental
// planning sets them along the arch.
#pragma once

#include <cstddef>
#include <vector>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/Section.h"
#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Workers.h"

namespace mpr::reformat {

struct CrossSectionOptions {
  // Sampling, fill, column step, rows, slab and output limit of every cut.
  // A cut's slab lies along the path's tangent.
  SectionOptions section;
  double interval = 1.0;  // mm of arc between cuts, finite and > 0
  double width = 10.0;    // mm across each cut, finite and > 0
  int threads = 1;        // threads to draw the cuts on, >= 1 (at most 64 and one a cut are started)
  // Threads kept by the caller to draw the cuts on, all of them (at most
  // one a cut), instead of threads started for the call; threads is then
  // not used. Not owned; calls that share it take turns.
  Workers* workers = nullptr;
};

// One cut: where it crosses the path and which way it runs.
struct Cut {
  double x = 0.0;  // centre on the path, slice pixels
  double y = 0.0;
  double directionX = 0.0;  // unit vector in mm space along the cut: the path's normal there
  double directionY = 0.0;
  double arc = 0.0;  // arc length along the path, mm
};

struct CrossSectionResult {
  Image image;                       // one layer per cut
  std::vector<Cut> cuts;             // one per layer
  std::vector<Column> columns;       // cuts.size() * image.width: layer k's at [k * width, (k + 1) * width)
  std::vector<double> rowPositions;  // shared by every cut
  std::vector<double> slabOffsets;   // mm along each cut's normal

  SectionResult::Source SourceOf(int cut, int column, int row) const {
    const Column& col = columns[static_cast<std::size_t>(cut) * static_cast<std::size_t>(image.width) +
                                static_cast<std::size_t>(column)];
    return {col.x, col.y, rowPositions[static_cast<std::size_t>(row)]};
  }
};

// Cuts every interval mm of arc along the path (floor(length / interval) + 1
// of them, centred on the path like columns), each the Section of the
// straight path from centre - width/2 * direction to centre + width/2 *
// direction. Refusals as Section's, plus an interval, width or thread count
// out of range; *out is left as it was.
MPR_REFORMAT_API Status CrossSections(const StackView& stack, const Path& path,
                                      const CrossSectionOptions& options, CrossSectionResult* out);

}  // namespace mpr::reformat
