/*
 * Sizes a reslice, builds the path it samples along and puts both into a CMPR on trial.
 * PlanFixedPitchReslice joins the width, height and buffer checks and writes its result only once
 * they have all passed. NewSectionPath hands ownership of its path to the caller, while
 * CTrialSection takes a path over and deletes either that one or the previous one.
 */
#include "SectionGeometry.h"

#include <climits>
#include <cmath>
#include <memory>

#include "MprInternal.h"

namespace mpr {

int SectionWidth(CPoint ptStart, CPoint ptEnd) {
  // The squared length in double is exact up to 2^53, so it matches 32-bit
  // integer arithmetic wherever that does not overflow, and stays defined
  // beyond.
  const double dx = std::fabs(static_cast<double>(static_cast<long long>(ptStart.x) - ptEnd.x));
  const double dy = std::fabs(static_cast<double>(static_cast<long long>(ptStart.y) - ptEnd.y));
  const double dLength = std::trunc(std::sqrt(dx * dx + dy * dy));
  // A length of INT_MAX is refused too, as the added 1 would overflow. From (0, 0) to (3, 4) the
  // length is 5, giving 6 columns.
  if (!(dLength < static_cast<double>(INT_MAX))) {
    return -1;
  }
  return static_cast<int>(dLength) + 1;
}

int SectionHeight(int nCount, double dSpacing, double dPixelSize) {
  // (nCount - 1) as an int would overflow for INT_MIN; in double it is exact.
  const double dRows = std::trunc((static_cast<double>(nCount) - 1.0) * dSpacing / dPixelSize);
  // Negated so that a NaN quotient, as from 0 / 0, is refused as well.
  if (!(dRows >= static_cast<double>(INT_MIN) && dRows < static_cast<double>(INT_MAX))) {
    return -1;
  }
  return static_cast<int>(dRows) + 1;
}

bool FitsIntBuffer(int nA, int nB) {
  if (nA < 0 || nB < 0) {
    return false;
  }
  return static_cast<long long>(nA) * nB <= INT_MAX;
}

CLine* NewSectionPath(CPoint ptStart, CPoint ptEnd, int nColumns) {
  std::unique_ptr<CLine> pPath(MPR_NEW CLine);
  // A single column would make dLast 0 and divide by zero below.
  if (nColumns == 1) {
    pPath->m_PtLst.AddTail(ptStart);
    return pPath.release();
  }
  const double dDx = static_cast<double>(static_cast<long long>(ptEnd.x) - ptStart.x);
  const double dDy = static_cast<double>(static_cast<long long>(ptEnd.y) - ptStart.y);
  const double dLast = nColumns - 1;
  for (int c = 0; c < nColumns; ++c) {
    // Start + (difference * c) / (columns - 1), in that order, so both ends
    // come out exactly.
    CPoint pt(Round(ptStart.x + dDx * c / dLast), Round(ptStart.y + dDy * c / dLast));
    pPath->m_PtLst.AddTail(pt);
  }
  return pPath.release();
}

CTrialSection::CTrialSection(CMPR& mpr, int nWidth, int nHeight, CLine* pPath) noexcept
    : m_mpr(mpr), m_nPrevWidth(mpr.m_nWidth), m_nPrevHeight(mpr.m_nHeight), m_pPrevLine(mpr.m_pLine) {
  mpr.m_nWidth = nWidth;
  mpr.m_nHeight = nHeight;
  mpr.m_pLine = pPath;
}

CTrialSection::~CTrialSection() {
  if (m_bKept) {
    return;
  }
  // Without Keep the trial path is still owned here, so it is deleted before the old pointer
  // overwrites it.
  delete m_mpr.m_pLine;
  m_mpr.m_pLine = m_pPrevLine;
  m_mpr.m_nWidth = m_nPrevWidth;
  m_mpr.m_nHeight = m_nPrevHeight;
}

void CTrialSection::Keep() noexcept {
  m_bKept = true;
  delete m_pPrevLine;
}

bool PlanFixedPitchReslice(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, int nSliceWidth,
                           tagRESLICE_PLAN* pPlan) {
  if (nCount < 2) {
    return false;
  }
  if (ptStart.x < 0 || ptStart.x >= nSliceWidth || ptEnd.x < 0 || ptEnd.x >= nSliceWidth || ptStart.y < 0 ||
      ptEnd.y < 0) {
    return false;
  }
  const int nWidth = SectionWidth(ptStart, ptEnd);
  const int nHeight = SectionHeight(nCount, dSpacing, kRowPitch8);
  if (nWidth < 1 || nHeight < 1) {
    return false;
  }
  // Integer division drops the remainder: 5 slices giving 9 rows step by 9 / 4 = 2, while fewer
  // rows than intervals give 0 and are refused.
  const int nRowStep = nHeight / (nCount - 1);
  if (nRowStep < 1) {
    return false;
  }
  if (!FitsIntBuffer(nWidth, nHeight) || !FitsIntBuffer(nWidth, nCount)) {
    return false;
  }
  pPlan->nWidth = nWidth;
  pPlan->nHeight = nHeight;
  pPlan->nRowStep = nRowStep;
  return true;
}

}  // namespace mpr
