// CLine, the integer pixel path of one straight segment, and Round.
#pragma once

#include "List.h"
#include "MprExport.h"
#include "Point.h"

// Nearest integer, exact halves away from zero (2.5 -> 3, -2.5 -> -3). NaN
// gives 0; values beyond the int range saturate to INT_MAX or INT_MIN.
int Round(double x);

class CLine {
 public:
  // Inline so that a caller can build its own section path for m_pLine,
  // although only CMPR's members are exported.
  CLine() : m_PtLst(10) {}
  ~CLine() { ClearPtLst(); }

  CLine(const CLine&) = delete;
  CLine& operator=(const CLine&) = delete;

  // Replaces the path with the pixels from ptFrom (left out) to ptTo
  // (included): max(|dx|, |dy|) points, stepped by a digital differential
  // analyser whose position is accumulated in double and rounded with Round.
  // Equal end points leave the path empty.
  void CreateLine(CPoint ptFrom, CPoint ptTo);
  void ClearPtLst() {
    if (!m_PtLst.IsEmpty()) {
      m_PtLst.RemoveAll();
    }
  }
  int GetPtCount() { return static_cast<int>(m_PtLst.GetCount()); }

  // The points in path order, first at the head; walked directly by users.
  CList<CPoint, CPoint&> m_PtLst;
};
