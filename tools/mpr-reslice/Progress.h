// One line of progress on standard error, redrawn in place, for a person
// watching a terminal; nothing at all otherwise, so that logs and pipes get
// no carriage returns.
#pragma once

#include <cstddef>

namespace mprtool {

class CProgressLine {
 public:
  // pszLabel null: a line that shows nothing. The line is shown only when
  // standard error is a terminal.
  explicit CProgressLine(const char* pszLabel);
  // Takes the line off the terminal again.
  ~CProgressLine();
  CProgressLine(const CProgressLine&) = delete;
  CProgressLine& operator=(const CProgressLine&) = delete;

  // nDone of nTotal steps done; redrawn when the percentage changes.
  void Show(std::size_t nDone, std::size_t nTotal);

 private:
  const char* m_pszLabel;
  int m_nShownPercent = -1;
};

}  // namespace mprtool
