// One line of progress on standard error, redrawn in place, for a person
// watching a terminal; nothing at all otherwise, so that logs and pipes get
// no carriage returns.
#pragma once

#include <cstddef>

namespace mpr::series {

class ProgressLine {
 public:
  // label null: a line that shows nothing. The line is shown only when
  // standard error is a terminal.
  explicit ProgressLine(const char* label);
  // Takes the line off the terminal again.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // done of total steps done; redrawn when the percentage changes.
  void Show(std::size_t done, std::size_t total);

 private:
  const char* label_;
  int shownPercent_ = -1;
};

}  // namespace mpr::series
