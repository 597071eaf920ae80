// Output geometry of a reslice and the section path, computed without
// touching a CMPR so that a call can be checked before it changes anything.
#pragma once

#include "MPRAPI.h"

namespace mpr {

// The fixed distance between output rows of the 8-bit reslices, in the unit
// of the slice spacing.
constexpr double kRowPitch8 = MPR_ROW_PITCH;

// floor(|ptEnd - ptStart|) + 1, or -1 when that exceeds the int range.
int SectionWidth(CPoint ptStart, CPoint ptEnd);

// floor((nCount - 1) * dSpacing / dPixelSize) + 1, or -1 when the quotient is
// not finite or its truncation plus one is outside the int range.
int SectionHeight(int nCount, double dSpacing, double dPixelSize);

// True when nA * nB elements fit in an int-sized buffer (both non-negative).
bool FitsIntBuffer(int nA, int nB);

// A new path of nColumns points spread evenly from ptStart to ptEnd, both
// included; point c is ptStart + (ptEnd - ptStart) * c / (nColumns - 1),
// rounded. One point, ptStart, when nColumns is 1.
CLine* NewSectionPath(CPoint ptStart, CPoint ptEnd, int nColumns);

// An output size and section path tried on a CMPR: the section reads take
// them from its members, so they are put there first, and the previous ones
// come back when the holder goes unless Keep was called. A call that fails
// (runs out of memory) after this leaves no trace.
class CTrialSection {
 public:
  // Takes pPath, which becomes m_pLine for the trial.
  CTrialSection(CMPR& mpr, int nWidth, int nHeight, CLine* pPath) noexcept;
  ~CTrialSection();
  CTrialSection(const CTrialSection&) = delete;
  CTrialSection& operator=(const CTrialSection&) = delete;

  // The call succeeded: the trial's size and path stay, the previous path is
  // deleted.
  void Keep() noexcept;

 private:
  CMPR& m_mpr;
  int m_nPrevWidth;
  int m_nPrevHeight;
  CLine* m_pPrevLine;
  bool m_bKept = false;
};

// The checked geometry of an 8-bit reslice at the fixed row pitch.
struct tagRESLICE_PLAN {
  int nWidth;    // output columns
  int nHeight;   // output rows
  int nRowStep;  // output rows per slice interval
};

// Checks what the 8-bit reslices need before they change any member: at
// least two slices, a representable output no larger than an int-sized
// buffer (section block included), a row step of at least 1 and both end
// points on the slice's columns [0, nSliceWidth) at a row of 0 or more (the
// path between them then stays there too). Fills *pPlan when it returns true.
bool PlanFixedPitchReslice(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, int nSliceWidth,
                           tagRESLICE_PLAN* pPlan);

}  // namespace mpr
