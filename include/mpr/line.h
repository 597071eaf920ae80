// CLine, the integer pixel path of one straight segment, and Round.
//
// Both are inline, so that a caller can build its own section path for
// m_pLine and round as the library does, although libmpr exports only CMPR's
// members and the free functions of MPRAPI.h. Compiled into the caller, they
// give the library's bits under IEEE double arithmetic: not under x87
// extended precision (refused below, as the library refuses it), and not
// under -ffast-math or /fp:fast, which let the compiler drop the NaN case.
#pragma once

#include "LineWalk.h"
#include "List.h"
#include "Point.h"

#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "libmpr's headers need SSE2 floating point on 32-bit x86: compile with -msse2 -mfpmath=sse"
#elif defined(_MSC_VER) && defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "libmpr's headers need SSE2 floating point on 32-bit x86: compile with /arch:SSE2"
#endif

// Nearest integer, exact halves away from zero (2.5 -> 3, -2.5 -> -3). NaN
// gives 0; values beyond the int range saturate to INT_MAX or INT_MIN.
inline int Round(double x) { return mpr::RoundHalfAway(x); }

class CLine {
 public:
  CLine() : m_PtLst(10) {}
  ~CLine() { ClearPtLst(); }

  CLine(const CLine&) = delete;
  CLine& operator=(const CLine&) = delete;

  // Replaces the path with the pixels from ptFrom (left out) to ptTo
  // (included): max(|dx|, |dy|) points, stepped by a digital differential
  // analyser whose position is accumulated in double and rounded with Round.
  // Equal end points leave the path empty.
  void CreateLine(CPoint ptFrom, CPoint ptTo) {
    ClearPtLst();
    mpr::WalkLine(ptFrom, ptTo, [this](CPoint pt) { m_PtLst.AddTail(pt); });
  }
  void ClearPtLst() {
    if (!m_PtLst.IsEmpty()) {
      m_PtLst.RemoveAll();
    }
  }
  int GetPtCount() { return static_cast<int>(m_PtLst.GetCount()); }

  // The points in path order, first at the head; walked directly by users.
  CList<CPoint, CPoint&> m_PtLst;
};
