// The curve constructions, called in sequences on one object: samples added
// in any order with any values, the Bezier chain over them or over arbitrary
// control points, the quadratic fitting, its solvers and evaluation, and the
// clearing operations. The message box and the assertion report are counted.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "Harnesses.h"
#include "MPRAPI.h"

namespace mpr_fuzz {
namespace {

constexpr int kMaxCalls = 32;
constexpr int kMaxSamples = 64;
// Paths and points the harness lets accumulate before it clears them, as a
// caller that keeps them would.
constexpr long long kMaxKeptPoints = 1LL << 22;
// The documented limits: a Bezier piece whose control polygon takes more steps
// draws nothing; an evaluation over more rows appends nothing.
constexpr double kPieceStepLimit = 1 << 24;
constexpr long long kEvaluatedRowLimit = 1LL << 24;

enum tagOP {
  kAddSamples,
  kReadSamples,
  kClearSamples,
  kBrizerRevert,
  kBeizier,
  kEquationRevert,
  kSolve3,
  kSolve2,
  kEvaluate,
  kClearLists,
  kOpCount
};

#ifdef NDEBUG
constexpr int kRangeCheckReports = 0;
#else
constexpr int kRangeCheckReports = 1;
#endif

struct tagSTATE {
  CMPR mpr;
  // What the sample list must hold.
  std::vector<tagPT_COLOR> vSamples;
  // Failed range checks the evaluation must have reported so far.
  int nRangeReports = 0;
  long long nLinePoints = 0;
  // Points the library may still be asked to make in this run.
  CWorkBudget budget = CWorkBudget(kRunBudget);
};

bool SameSample(const tagPT_COLOR& a, const tagPT_COLOR& b) {
  return a.ptPos.x == b.ptPos.x && a.ptPos.y == b.ptPos.y && a.nColor == b.nColor;
}

// A position after the previous one: rising (as a reslice makes them),
// repeated, falling, or anywhere.
int NextPosition(CFuzzInput& in, const std::vector<tagPT_COLOR>& vSamples) {
  const long long nLast = vSamples.empty() ? 0 : vSamples.back().ptPos.y;
  long long nNext = 0;
  switch (in.Byte() % 8) {
    case 5:
      nNext = nLast;
      break;
    case 6:
      nNext = nLast - in.Range(1, 64);
      break;
    case 7:
      return in.AnyInt();
    default:
      nNext = nLast + in.Range(1, 64);
      break;
  }
  return static_cast<int>(std::min<long long>(INT_MAX, std::max<long long>(INT_MIN, nNext)));
}

int AnyGrey(CFuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0:
    case 1:
      return in.Range(0, 255);
    case 2:
      return in.Range(-70000, 70000);
    default:
      return in.AnyInt();
  }
}

void AddSamples(CFuzzInput& in, tagSTATE& st) {
  const int nAdd = in.Range(1, 8);
  for (int i = 0; i < nAdd && static_cast<int>(st.vSamples.size()) < kMaxSamples; ++i) {
    tagPT_COLOR sample;
    sample.ptPos.x = in.Byte() % 8 == 0 ? in.AnyInt() : in.Range(0, 255);
    sample.ptPos.y = NextPosition(in, st.vSamples);
    sample.nColor = AnyGrey(in);
    const int nRepeat = in.Byte() % 8 == 0 ? in.Range(2, 4) : 1;
    for (int k = 0; k < nRepeat && static_cast<int>(st.vSamples.size()) < kMaxSamples; ++k) {
      st.mpr.AddSimplePoint(sample);
      st.vSamples.push_back(sample);
    }
  }
}

void CheckSamples(tagSTATE& st) {
  MPR_FUZZ_CHECK(st.mpr.GetColorSampleCount() == static_cast<int>(st.vSamples.size()));
  std::vector<tagPT_COLOR> vCopy = st.mpr.GetColorSampleLst();
  MPR_FUZZ_CHECK(vCopy.size() == st.vSamples.size());
  for (std::size_t i = 0; i < vCopy.size(); ++i) {
    MPR_FUZZ_CHECK(SameSample(vCopy[i], st.vSamples[i]));
  }
  // The copy is the caller's: changing it leaves the list alone.
  if (!vCopy.empty()) {
    vCopy[0].nColor ^= 1;
    MPR_FUZZ_CHECK(SameSample(st.mpr.GetColorSampleLst()[0], st.vSamples[0]));
  }
}

// Where the entries appended after the tail position posTail (taken before the
// call; null for a list that was empty) begin.
template <class LIST>
POSITION AfterTail(LIST& list, POSITION posTail) {
  if (posTail == nullptr) {
    return list.GetHeadPosition();
  }
  list.GetNext(posTail);
  return posTail;
}

// The paths appended to m_AllLineLst after posTail.
std::vector<const CLine*> NewParts(CMPR& mpr, POSITION posTail) {
  std::vector<const CLine*> vParts;
  POSITION pos = AfterTail(mpr.m_AllLineLst, posTail);
  while (pos != nullptr) {
    const CLine* pLine = mpr.m_AllLineLst.GetNext(pos);
    MPR_FUZZ_CHECK(pLine != nullptr);
    vParts.push_back(pLine);
  }
  return vParts;
}

struct tagBOX {
  double dMinX, dMaxX, dMinY, dMaxY;
};

tagBOX BoxOf(const double* p, int nPoints) {
  tagBOX box = {p[0], p[0], p[1], p[1]};
  for (int i = 1; i < nPoints; ++i) {
    box.dMinX = std::min(box.dMinX, p[2 * i]);
    box.dMaxX = std::max(box.dMaxX, p[2 * i]);
    box.dMinY = std::min(box.dMinY, p[2 * i + 1]);
    box.dMaxY = std::max(box.dMaxY, p[2 * i + 1]);
  }
  return box;
}

// Every part is a rasterized segment (unit steps, no repeated point) inside
// the rounded bounding box of the control points, and, when bChained, starts
// one step from where the part before it ended.
long long CheckParts(const std::vector<const CLine*>& vParts, const tagBOX& box, bool bChained) {
  const long long nMinX = Round(box.dMinX), nMaxX = Round(box.dMaxX);
  const long long nMinY = Round(box.dMinY), nMaxY = Round(box.dMaxY);
  long long nPoints = 0;
  bool bHavePrev = false;
  CPoint ptPrev(0, 0);
  for (const CLine* pPart : vParts) {
    POSITION pos = pPart->m_PtLst.GetHeadPosition();
    bool bFirst = true;
    while (pos != nullptr) {
      const CPoint& pt = pPart->m_PtLst.GetNext(pos);
      MPR_FUZZ_CHECK(pt.x >= nMinX && pt.x <= nMaxX && pt.y >= nMinY && pt.y <= nMaxY);
      if (bHavePrev && (!bFirst || bChained)) {
        const long long nDx = static_cast<long long>(pt.x) - ptPrev.x;
        const long long nDy = static_cast<long long>(pt.y) - ptPrev.y;
        MPR_FUZZ_CHECK(nDx >= -1 && nDx <= 1 && nDy >= -1 && nDy <= 1 && (nDx != 0 || nDy != 0));
      }
      ptPrev = pt;
      bHavePrev = true;
      bFirst = false;
      ++nPoints;
    }
  }
  return nPoints;
}

// The steps of max(|dx|, |dy|) along the control polygon of the piece at p
// (x0, y0, ..., x3, y3), as the library measures it, or -1 for a piece it does
// not draw (not finite, or beyond the step limit).
double DrawnSteps(const double* p) {
  double dSteps = 0;
  for (int i = 0; i < 3; ++i) {
    dSteps += std::max(std::fabs(p[2 * i + 2] - p[2 * i]), std::fabs(p[2 * i + 3] - p[2 * i + 1]));
  }
  for (int i = 0; i < 8; ++i) {
    if (!std::isfinite(p[i])) {
      return -1;
    }
  }
  return dSteps <= kPieceStepLimit ? dSteps : -1;
}

// Points a drawn piece makes: its steps, plus one per part for rounding (a few
// dozen parts for the pieces that fit the step limit).
long long PiecePoints(double dSteps) { return dSteps < 0 ? 0 : static_cast<long long>(dSteps) + 64; }

void CallBrizerRevert(tagSTATE& st) {
  // The mends: copies of the last sample up to 3k + 1 samples.
  const unsigned nRemainder = (static_cast<unsigned>(st.vSamples.size()) - 1u) % 3u;
  std::vector<tagPT_COLOR> vMended = st.vSamples;
  if (nRemainder != 0) {
    const tagPT_COLOR last = vMended.back();
    vMended.push_back(last);
    if (nRemainder == 1) {
      vMended.push_back(last);
    }
  }
  std::vector<double> vPoints;
  for (const tagPT_COLOR& s : vMended) {
    vPoints.push_back(s.ptPos.y);
    vPoints.push_back(s.nColor);
  }
  long long nPoints = 0;
  bool bAnyDrawn = false;
  for (std::size_t i = 0; i + 1 < vMended.size(); i += 3) {
    const double dSteps = DrawnSteps(&vPoints[2 * i]);
    nPoints += PiecePoints(dSteps);
    bAnyDrawn = bAnyDrawn || dSteps >= 0;
  }
  if (!st.budget.Take(nPoints)) {
    return;
  }
  const POSITION posTail = st.mpr.m_AllLineLst.GetTailPosition();
  st.mpr.BrizerRevert();
  st.vSamples = vMended;
  CheckSamples(st);

  const std::vector<const CLine*> vParts = NewParts(st.mpr, posTail);
  if (!bAnyDrawn) {
    MPR_FUZZ_CHECK(vParts.empty());
    return;
  }
  st.nLinePoints += CheckParts(vParts, BoxOf(vPoints.data(), static_cast<int>(vMended.size())), false);
}

double AnyCoordinate(CFuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0:
      return in.Range(-512, 512);
    case 1:
      return in.Range(-8192, 8192) / 8.0;
    default:
      return in.AnyDouble();
  }
}

void CallBeizier(CFuzzInput& in, tagSTATE& st) {
  double p[8];
  for (double& d : p) {
    d = AnyCoordinate(in);
  }
  const double dSteps = DrawnSteps(p);
  if (!st.budget.Take(PiecePoints(dSteps))) {
    return;
  }
  const POSITION posTail = st.mpr.m_AllLineLst.GetTailPosition();
  st.mpr.Beizier(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  const std::vector<const CLine*> vParts = NewParts(st.mpr, posTail);
  // Halving stops at depth 16.
  MPR_FUZZ_CHECK(vParts.size() <= (1u << 16));
  if (dSteps < 0) {
    MPR_FUZZ_CHECK(vParts.empty());
    return;
  }
  bool bNearby = true;
  for (double d : p) {
    bNearby = bNearby && std::fabs(d) < 1e9;
  }
  // Far from the pixel range a part may be left out, which breaks the chain.
  st.nLinePoints += CheckParts(vParts, BoxOf(p, 4), bNearby);
}

// The rows the evaluation appends for [nFrom, nTo): none for a range that does
// not run forward or is longer than the limit.
long long RangeRows(int nFrom, int nTo) {
  const long long nRows = static_cast<long long>(nTo) - nFrom;
  return nRows > 0 && nRows <= kEvaluatedRowLimit ? nRows : 0;
}

// The points appended after posTail run over the rows of each range in order,
// clamped to 0..255.
void CheckPtClr(CMPR& mpr, POSITION posTail, const std::vector<std::pair<int, int>>& vRanges) {
  POSITION pos = AfterTail(mpr.m_AllPtClrLst, posTail);
  for (const std::pair<int, int>& range : vRanges) {
    const long long nRows = RangeRows(range.first, range.second);
    for (long long x = range.first; x < range.first + nRows; ++x) {
      MPR_FUZZ_CHECK(pos != nullptr);
      const CPoint& pt = mpr.m_AllPtClrLst.GetNext(pos);
      MPR_FUZZ_CHECK(pt.x == x && pt.y >= 0 && pt.y <= 255);
    }
  }
  MPR_FUZZ_CHECK(pos == nullptr);
}

void CallEquationRevert(tagSTATE& st) {
  std::vector<std::pair<int, int>> vRanges;
  const std::size_t n = st.vSamples.size();
  if (n >= 3) {
    vRanges.emplace_back(st.vSamples[0].ptPos.y, st.vSamples[2].ptPos.y);
    for (std::size_t k = 2; k + 1 < n; ++k) {
      vRanges.emplace_back(st.vSamples[k].ptPos.y, st.vSamples[k + 1].ptPos.y);
    }
  }
  long long nRows = 0;
  int nReports = 0;
  for (const std::pair<int, int>& range : vRanges) {
    nRows += RangeRows(range.first, range.second);
    nReports += RangeRows(range.first, range.second) == 0 ? kRangeCheckReports : 0;
  }
  if (!st.budget.Take(nRows)) {
    return;
  }
  st.nRangeReports += nReports;
  const POSITION posTail = st.mpr.m_AllPtClrLst.GetTailPosition();
  st.mpr.EquationRevert();
  CheckPtClr(st.mpr, posTail, vRanges);
  // The walk reads the samples and never changes them.
  CheckSamples(st);
}

// The positions and grey values of a solve: nearby and distinct, repeated, or
// anywhere.
void SolveArguments(CFuzzInput& in, int* pX, int* pY, int nPoints) {
  for (int i = 0; i < nPoints; ++i) {
    switch (in.Byte() % 4) {
      case 0:
        pX[i] = i > 0 ? pX[in.Range(0, i - 1)] : in.Range(-64, 64);
        break;
      case 1:
        pX[i] = in.AnyInt();
        break;
      default:
        pX[i] = in.Range(-4096, 4096);
        break;
    }
    pY[i] = AnyGrey(in);
  }
}

// A solve either shows its one text and leaves the outputs as they were, or
// writes all three. With two equal positions it must fail; with distinct
// ones small enough for exact products it must succeed.
void CheckSolve(const int* pX, int nPoints, int nMessagesBefore, const double* pOut,
                const double* pSentinel) {
  bool bEqual = false;
  bool bSmall = true;
  for (int i = 0; i < nPoints; ++i) {
    bSmall = bSmall && pX[i] >= -65536 && pX[i] <= 65536;
    for (int k = 0; k < i; ++k) {
      bEqual = bEqual || pX[i] == pX[k];
    }
  }
  const int nShown = CReportCounter::Messages() - nMessagesBefore;
  MPR_FUZZ_CHECK(nShown == 0 || nShown == 1);
  if (bEqual) {
    MPR_FUZZ_CHECK(nShown == 1);
  } else if (bSmall) {
    MPR_FUZZ_CHECK(nShown == 0);
  }
  const bool bUntouched = std::memcmp(pOut, pSentinel, 3 * sizeof(double)) == 0;
  MPR_FUZZ_CHECK(nShown == 1 ? bUntouched : true);
}

void CallSolve(CFuzzInput& in, tagSTATE& st, bool bThreePoints) {
  int x[3], y[3];
  SolveArguments(in, x, y, bThreePoints ? 3 : 2);
  const double kSentinel[3] = {-12345.5, 67890.25, -0.125};
  double out[3] = {kSentinel[0], kSentinel[1], kSentinel[2]};
  const int nBefore = CReportCounter::Messages();
  if (bThreePoints) {
    st.mpr.SettleEquation3Pt(x, y, &out[0], &out[1], &out[2]);
  } else {
    st.mpr.SettleEquation2PtAndTangent(x, y, in.AnyDouble(), in.AnyDouble(), &out[0], &out[1], &out[2]);
  }
  CheckSolve(x, bThreePoints ? 3 : 2, nBefore, out, kSentinel);
}

void CallEvaluate(CFuzzInput& in, tagSTATE& st) {
  const double a = in.AnyDouble(), b = in.AnyDouble(), c = in.AnyDouble();
  int nFrom = 0, nTo = 0;
  if (in.Bool()) {
    nFrom = in.Range(-300, 300);
    nTo = nFrom + in.Range(-8, 300);
  } else {
    nFrom = in.AnyInt();
    nTo = in.AnyInt();
  }
  if (!st.budget.Take(RangeRows(nFrom, nTo))) {
    return;
  }
  if (RangeRows(nFrom, nTo) == 0) {
    st.nRangeReports += kRangeCheckReports;
  }
  const POSITION posTail = st.mpr.m_AllPtClrLst.GetTailPosition();
  st.mpr.AddPtClrToAllLst(a, b, c, nFrom, nTo);
  CheckPtClr(st.mpr, posTail, {{nFrom, nTo}});
}

void CallClear(CFuzzInput& in, tagSTATE& st) {
  switch (in.Byte() % 3) {
    case 0:
      st.mpr.ClearAllLine();
      MPR_FUZZ_CHECK(st.mpr.m_AllLineLst.IsEmpty());
      st.nLinePoints = 0;
      break;
    case 1:
      st.mpr.ClearAllPtClr();
      MPR_FUZZ_CHECK(st.mpr.m_AllPtClrLst.IsEmpty());
      break;
    default: {
      // m_LineLst is the caller's own list; the library only empties it.
      const int nItems = in.Range(0, 12);
      for (int i = 0; i < nItems; ++i) {
        tagLINE_ITEM item = {CPoint(i, i), CPoint(-i, i)};
        st.mpr.m_LineLst.AddTail(item);
      }
      st.mpr.ClearLineLst();
      MPR_FUZZ_CHECK(st.mpr.m_LineLst.IsEmpty());
      break;
    }
  }
}

}  // namespace

int CurveHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  CReportCounter reports;
  tagSTATE st;
  const int nCalls = in.Range(1, kMaxCalls);
  for (int i = 0; i < nCalls; ++i) {
    switch (static_cast<tagOP>(in.Byte() % kOpCount)) {
      case kAddSamples:
        AddSamples(in, st);
        break;
      case kReadSamples:
        CheckSamples(st);
        break;
      case kClearSamples:
        st.mpr.ClearSampleLst();
        st.vSamples.clear();
        CheckSamples(st);
        break;
      case kBrizerRevert:
        CallBrizerRevert(st);
        break;
      case kBeizier:
        CallBeizier(in, st);
        break;
      case kEquationRevert:
        CallEquationRevert(st);
        break;
      case kSolve3:
        CallSolve(in, st, true);
        break;
      case kSolve2:
        CallSolve(in, st, false);
        break;
      case kEvaluate:
        CallEvaluate(in, st);
        break;
      default:
        CallClear(in, st);
        break;
    }
    // A caller keeping paths and points would clear them at some point.
    if (st.nLinePoints > kMaxKeptPoints) {
      st.mpr.ClearAllLine();
      st.nLinePoints = 0;
    }
    if (st.mpr.m_AllPtClrLst.GetCount() > kMaxKeptPoints) {
      st.mpr.ClearAllPtClr();
    }
  }
  MPR_FUZZ_CHECK(CReportCounter::UnknownMessages() == 0);
  MPR_FUZZ_CHECK(CReportCounter::ForeignAssertions() == 0);
  MPR_FUZZ_CHECK(CReportCounter::LibraryAssertions() == st.nRangeReports);
  return 0;
}

}  // namespace mpr_fuzz
