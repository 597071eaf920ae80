// What every harness shares beside the decoding: the check that ends a run,
// the output sizes the library documents, and counting report handlers.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Diagnostics.h"
#include "MPRAPI.h"
#include "Point.h"

// Ends the run: libFuzzer reports an abort as a crash with its input, and the
// replaying test dies with the message.
#define MPR_FUZZ_CHECK(f) \
  ((f) ? (void)0          \
       : (std::fprintf(stderr, "fuzz check failed: %s at %s(%d)\n", #f, __FILE__, __LINE__), std::abort()))

namespace mpr_fuzz {

// The work one execution may ask of the library, in output pixels, section
// elements or curve points. A request costs time and memory in proportion to
// what its arguments ask for; the library accepts far larger ones, but a few
// million per execution keep it in the milliseconds, so requests beyond what
// is left are not made.
class CWorkBudget {
 public:
  explicit CWorkBudget(long long nUnits) : m_nLeft(nUnits) {}
  // True, and nUnits fewer left, when nUnits (at least 0) are still left.
  bool Take(long long nUnits) {
    if (nUnits > m_nLeft) {
      return false;
    }
    m_nLeft -= nUnits;
    return true;
  }

 private:
  long long m_nLeft;
};

constexpr long long kRunBudget = 1LL << 19;

inline bool InSlice(CPoint pt, int nWidth, int nHeight) {
  return pt.x >= 0 && pt.x < nWidth && pt.y >= 0 && pt.y < nHeight;
}

// floor(|end - start|) + 1, or -1 beyond the int range.
inline long long PredictWidth(int nX0, int nY0, int nX1, int nY1) {
  const double dx = std::fabs(static_cast<double>(static_cast<long long>(nX0) - nX1));
  const double dy = std::fabs(static_cast<double>(static_cast<long long>(nY0) - nY1));
  const double dLength = std::trunc(std::sqrt(dx * dx + dy * dy));
  return dLength < static_cast<double>(INT_MAX) ? static_cast<long long>(dLength) + 1 : -1;
}

// floor((nCount - 1) * dSpacing / dPixelSize) + 1, or -1 when that is not an int.
inline long long PredictHeight(int nCount, double dSpacing, double dPixelSize) {
  const double dRows = std::trunc((static_cast<double>(nCount) - 1.0) * dSpacing / dPixelSize);
  if (!(dRows >= static_cast<double>(INT_MIN) && dRows < static_cast<double>(INT_MAX))) {
    return -1;
  }
  return static_cast<long long>(dRows) + 1;
}

// A segment that CreateLine rasterizes into at most 4096 points. A caller's
// path of a segment across the int range would be billions of points, a cost
// the caller chose.
inline bool IsShortSegment(CPoint ptFrom, CPoint ptTo) {
  const long long nDx = static_cast<long long>(ptTo.x) - ptFrom.x;
  const long long nDy = static_cast<long long>(ptTo.y) - ptFrom.y;
  return nDx >= -4096 && nDx <= 4096 && nDy >= -4096 && nDy <= 4096;
}

// nA * nB elements fit an int-sized buffer.
inline bool FitsInt(long long nA, long long nB) { return nA >= 0 && nB >= 0 && nA * nB <= INT_MAX; }

// Checks one column of a linear reslice (nHeight rows at row stride nStride)
// against the column's slice values v[0 .. nCount - 1] with nRowStep rows per
// slice interval: a row on slice i's row holds v[i], the rows between slice i
// and i + 1 stay between their values, the last slice's row holds its value
// and every row below it is 0.
inline void CheckLinearColumn(const std::vector<int>& v, long long nRowStep, const unsigned char* pColumn,
                              std::size_t nStride, int nHeight) {
  const int nCount = static_cast<int>(v.size());
  const long long nLastRow = static_cast<long long>(nCount - 1) * nRowStep;
  for (int r = 0; r < nHeight; ++r) {
    const int nPixel = pColumn[static_cast<std::size_t>(r) * nStride];
    if (r > nLastRow) {
      MPR_FUZZ_CHECK(nPixel == 0);
    } else if (r == nLastRow) {
      MPR_FUZZ_CHECK(nPixel == v[static_cast<std::size_t>(nCount - 1)]);
    } else {
      const std::size_t k = static_cast<std::size_t>(r / nRowStep);
      const int a = v[k];
      const int b = v[k + 1];
      MPR_FUZZ_CHECK(nPixel >= std::min(a, b) && nPixel <= std::max(a, b));
      if (r == static_cast<long long>(k) * nRowStep) {
        MPR_FUZZ_CHECK(nPixel == a);
      }
    }
  }
}

// Checks one column of a Bezier reslice: every row down to the last slice's
// stays inside the range of the slice values (the chain covers each of them),
// and every row below it is 0.
inline void CheckBezierColumn(const std::vector<int>& v, long long nRowStep, const unsigned char* pColumn,
                              std::size_t nStride, int nHeight) {
  const long long nLastRow = static_cast<long long>(v.size() - 1) * nRowStep;
  const int nLo = *std::min_element(v.begin(), v.end());
  const int nHi = *std::max_element(v.begin(), v.end());
  for (int r = 0; r < nHeight; ++r) {
    const int nPixel = pColumn[static_cast<std::size_t>(r) * nStride];
    if (r > nLastRow) {
      MPR_FUZZ_CHECK(nPixel == 0);
    } else {
      MPR_FUZZ_CHECK(nPixel >= nLo && nPixel <= nHi);
    }
  }
}

// Replaces the message box and the assertion report for one run and counts
// what the library reports through them.
class CReportCounter {
 public:
  CReportCounter() {
    State() = tagSTATE{};
    m_pfnPrevBox = MprSetMessageBoxHandler(&OnMessageBox);
    m_pfnPrevAssert = MprSetAssertReportHandler(&OnAssert);
  }
  ~CReportCounter() {
    MprSetMessageBoxHandler(m_pfnPrevBox);
    MprSetAssertReportHandler(m_pfnPrevAssert);
  }
  CReportCounter(const CReportCounter&) = delete;
  CReportCounter& operator=(const CReportCounter&) = delete;

  // Message boxes shown, and those among them whose text is neither of the
  // two solver texts.
  static int Messages() { return State().nMessages; }
  static int UnknownMessages() { return State().nUnknownMessages; }
  // Failed checks reported under the library's file name, and under any other
  // (the list templates report under their own: never expected).
  static int LibraryAssertions() { return State().nLibraryAssertions; }
  static int ForeignAssertions() { return State().nForeignAssertions; }

 private:
  struct tagSTATE {
    int nMessages;
    int nUnknownMessages;
    int nLibraryAssertions;
    int nForeignAssertions;
  };
  static tagSTATE& State() {
    static tagSTATE s_state;
    return s_state;
  }
  static int OnMessageBox(const char* lpszText, UINT /*nType*/) {
    // The GBK texts of the two quadratic solvers.
    static const char* const kKnown[] = {"\xC7\xF3\x61\xD6\xB5\xB4\xED\xCE\xF3",
                                         "\xB7\xBD\xB3\xCC\x32\xC7\xF3\x61\xB4\xED\xCE\xF3"};
    ++State().nMessages;
    if (lpszText == nullptr ||
        (std::strcmp(lpszText, kKnown[0]) != 0 && std::strcmp(lpszText, kKnown[1]) != 0)) {
      ++State().nUnknownMessages;
    }
    return IDOK;
  }
  static void OnAssert(const char* lpszFileName, int /*nLine*/) {
    if (lpszFileName != nullptr && std::strcmp(lpszFileName, "MPRAPI.cpp") == 0) {
      ++State().nLibraryAssertions;
    } else {
      ++State().nForeignAssertions;
    }
  }

  MPR_MESSAGEBOX_HANDLER m_pfnPrevBox;
  MPR_ASSERT_HANDLER m_pfnPrevAssert;
};

}  // namespace mpr_fuzz
