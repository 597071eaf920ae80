/*
 * Redraws a status line on standard error; a null label, which the constructor also stores when
 * there is no terminal, turns Show and the destructor into no-ops.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace mprtool {

CProgressLine::CProgressLine(const char* pszLabel)
    : m_pszLabel(pszLabel != nullptr && ::isatty(STDERR_FILENO) == 1 ? pszLabel : nullptr) {}

CProgressLine::~CProgressLine() {
  if (m_pszLabel != nullptr && m_nShownPercent >= 0) {
    // Carriage return, then erase to the end of the line (ECMA-48 EL).
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void CProgressLine::Show(std::size_t nDone, std::size_t nTotal) {
  if (m_pszLabel == nullptr || nTotal == 0) {
    return;
  }
  // The cast truncates, so 199 of 200 shows 99%, not 100%.
  const int nPercent = static_cast<int>(static_cast<double>(nDone) * 100.0 / static_cast<double>(nTotal));
  if (nPercent == m_nShownPercent) {
    return;
  }
  m_nShownPercent = nPercent;
  std::fprintf(stderr, "\r%s: %zu of %zu files (%d%%)", m_pszLabel, nDone, nTotal, nPercent);
  std::fflush(stderr);
}

}  // namespace mprtool
