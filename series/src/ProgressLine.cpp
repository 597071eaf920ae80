/*
 * Keeps one progress line on a terminal's stderr, rewritten in place by Show and erased on
 * destruction; with a null label or stderr redirected, nothing is printed.
 */
#include <mpr/series/ProgressLine.h>

#include <unistd.h>

#include <cstdio>

namespace mpr::series {

ProgressLine::ProgressLine(const char* label)
    : label_(label != nullptr && ::isatty(STDERR_FILENO) == 1 ? label : nullptr) {}

ProgressLine::~ProgressLine() {
  if (label_ != nullptr && shownPercent_ >= 0) {
    // Carriage return, then erase to the end of the line (ECMA-48 EL).
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void ProgressLine::Show(std::size_t done, std::size_t total) {
  if (label_ == nullptr || total == 0) {
    return;
  }
  const int percent = static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
  // Prints only when the whole percent changes: 1 and 2 of 300 both give 0.
  if (percent == shownPercent_) {
    return;
  }
  shownPercent_ = percent;
  std::fprintf(stderr, "\r%s: %zu of %zu files (%d%%)", label_, done, total, percent);
  std::fflush(stderr);
}

}  // namespace mpr::series
