// MPRRebuild and the list-based members it reaches, called in sequences on one
// object: any geometry, spacing, style, slice list and slice size, with a
// caller's own section path or Bezier paths left in the object in some runs.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "CallerPath.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "Harnesses.h"
#include "ListStack.h"
#include "MPRAPI.h"
#include "PlainReslice.h"

namespace mpr_fuzz {
namespace {

constexpr int kMaxCalls = 4;
constexpr int kMaxCallerPoints = 600;

enum tagOP { kRebuild, kLineMPR, kBeizierMPR, kSectionLine, kCallerState, kOpCount };

struct tagCALL {
  CPoint ptStart;
  CPoint ptEnd;
  int nCount;
  double dSpacing;
  bool bNullList;
  int nWidth;
  int nHeight;
  int nStyle;
};

// The geometry of an accepted 8-bit reslice.
struct tagPLAN {
  long long nWidth;
  long long nHeight;
  long long nRowStep;
};

// A point for a member that cannot know the slice height: a row below the
// slice would be a read past the slices that the caller asked for, so such a
// row is moved onto the slice's last.
CPoint ContractPoint(CFuzzInput& in, int nWidth, int nHeight) {
  CPoint pt = AnyPoint(in, nWidth, nHeight);
  if (pt.y >= nHeight) {
    pt.y = nHeight - 1;
  }
  return pt;
}

int AnyCount(CFuzzInput& in, int nSlices) {
  switch (in.Byte() % 8) {
    case 5:
      return nSlices + in.Range(-3, 3);
    case 6:
      return in.Range(-2, kMaxSlices + 6);
    case 7:
      return in.AnyInt();
    default:
      return nSlices;
  }
}

// A slice width or height as passed: the stack's own, a smaller one (the
// blocks then hold more than the call reads), or one that is not positive.
int PassedSide(CFuzzInput& in, int nSide) {
  switch (in.Byte() % 8) {
    case 6:
      return in.Range(1, nSide);
    case 7: {
      const int kBad[] = {0, -1, -nSide, INT_MIN};
      return kBad[in.Byte() & 3];
    }
    default:
      return nSide;
  }
}

int AnyStyle(CFuzzInput& in) {
  switch (in.Byte() % 8) {
    case 6:
    case 7:
      return in.AnyInt();
    default:
      return in.Bool() ? B_Beizier : B_Line;
  }
}

// Output size, row step and buffer limits shared by the 8-bit reslices.
bool PlanAccepts(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, tagPLAN* pPlan) {
  if (nCount < 2) {
    return false;
  }
  const long long nWidth = PredictWidth(ptStart.x, ptStart.y, ptEnd.x, ptEnd.y);
  const long long nHeight = PredictHeight(nCount, dSpacing, MPR_ROW_PITCH);
  if (nWidth < 1 || nHeight < 1) {
    return false;
  }
  const long long nRowStep = nHeight / (nCount - 1);
  if (nRowStep < 1 || !FitsInt(nWidth, nHeight) || !FitsInt(nWidth, nCount)) {
    return false;
  }
  *pPlan = tagPLAN{nWidth, nHeight, nRowStep};
  return true;
}

// The refusals MPRRebuild documents, in its order.
bool RebuildAccepts(const tagCALL& call, tagPLAN* pPlan) {
  if (call.nCount < 2 || call.nWidth <= 0 || call.nHeight <= 0 || !(call.dSpacing > 0) || call.bNullList) {
    return false;
  }
  if (!InSlice(call.ptStart, call.nWidth, call.nHeight) || !InSlice(call.ptEnd, call.nWidth, call.nHeight) ||
      !std::isfinite(call.dSpacing)) {
    return false;
  }
  return PlanAccepts(call.ptStart, call.ptEnd, call.nCount, call.dSpacing, pPlan) &&
         (call.nStyle == B_Line || call.nStyle == B_Beizier);
}

// The refusals of LineMPR and BeizierMPR called directly.
bool DirectAccepts(const tagCALL& call, tagPLAN* pPlan) {
  if (call.bNullList || call.ptStart.x < 0 || call.ptStart.x >= call.nWidth || call.ptEnd.x < 0 ||
      call.ptEnd.x >= call.nWidth || call.ptStart.y < 0 || call.ptEnd.y < 0) {
    return false;
  }
  return PlanAccepts(call.ptStart, call.ptEnd, call.nCount, call.dSpacing, pPlan);
}

// An accepted reslice writes its image and a section block.
long long ResliceCost(const tagPLAN& plan, int nCount) { return plan.nWidth * (plan.nHeight + nCount); }

// Offsets of the section path's points in slices of row stride nStride; every
// point must lie on the slice, and the path must have one point per column.
std::vector<std::size_t> PathOffsets(CMPR& mpr, int nStride, int nSliceHeight) {
  MPR_FUZZ_CHECK(mpr.m_pLine != nullptr);
  MPR_FUZZ_CHECK(mpr.m_pLine->GetPtCount() == mpr.m_nWidth);
  std::vector<std::size_t> vOffsets;
  POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
    MPR_FUZZ_CHECK(InSlice(pt, nStride, nSliceHeight));
    vOffsets.push_back(static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(nStride) +
                       static_cast<std::size_t>(pt.x));
  }
  return vOffsets;
}

// Checks an accepted 8-bit reslice column by column against the slice values
// along its section path; a Bezier image also pixel for pixel against the
// plain column-by-column form, so that its fast paths meet every input.
// Column 0 of a Bezier image also carries the paths a caller left in the
// object, so it is exempt then.
void CheckImage(const CListStack& stack, CMPR& mpr, const unsigned char* pOut, const tagCALL& call,
                const tagPLAN& plan, bool bBezier, bool bCallerPaths) {
  MPR_FUZZ_CHECK(pOut != nullptr);
  MPR_FUZZ_CHECK(mpr.m_nWidth == plan.nWidth && mpr.m_nHeight == plan.nHeight);
  const std::vector<std::size_t> vOffsets = PathOffsets(mpr, call.nWidth, stack.GetHeight());
  const int nCount = call.nCount;
  const std::size_t nStride = static_cast<std::size_t>(mpr.m_nWidth);
  std::vector<int> v(static_cast<std::size_t>(nCount));
  std::vector<unsigned char> vSection(bBezier ? static_cast<std::size_t>(nCount) * nStride : 0);
  for (int c = 0; c < mpr.m_nWidth; ++c) {
    for (int i = 0; i < nCount; ++i) {
      v[static_cast<std::size_t>(i)] = stack.Value(i, vOffsets[static_cast<std::size_t>(c)]);
      if (bBezier) {
        vSection[static_cast<std::size_t>(i) * nStride + static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(v[static_cast<std::size_t>(i)]);
      }
    }
    const unsigned char* pColumn = pOut + c;
    if (!bBezier) {
      CheckLinearColumn(v, plan.nRowStep, pColumn, nStride, mpr.m_nHeight);
    } else if (!(bCallerPaths && c == 0)) {
      CheckBezierColumn(v, plan.nRowStep, pColumn, nStride, mpr.m_nHeight);
    }
  }
  if (bBezier) {
    const plain::tagBEZIER_RESULT expected = plain::BezierReslice(
        vSection.data(), nCount, mpr.m_nWidth, mpr.m_nHeight, static_cast<int>(plan.nRowStep), {});
    for (std::size_t i = 0; i < expected.vImage.size(); ++i) {
      MPR_FUZZ_CHECK(pOut[i] == expected.vImage[i] || (bCallerPaths && i % nStride == 0));
    }
    // The last column's samples with their mends stay; the paths are gone.
    const int kMends[] = {0, 2, 1};
    MPR_FUZZ_CHECK(mpr.GetColorSampleCount() == nCount + kMends[(nCount - 1) % 3]);
    MPR_FUZZ_CHECK(mpr.m_AllLineLst.IsEmpty());
  }
}

// A refused call leaves the sizes and the path as they were.
struct tagSNAPSHOT {
  int nWidth;
  int nHeight;
  const CLine* pLine;
  long long nLines;
  int nSamples;
};

tagSNAPSHOT Snapshot(CMPR& mpr) {
  return tagSNAPSHOT{mpr.m_nWidth, mpr.m_nHeight, mpr.m_pLine,
                     static_cast<long long>(mpr.m_AllLineLst.GetCount()), mpr.GetColorSampleCount()};
}

void CheckUnchanged(CMPR& mpr, const tagSNAPSHOT& before) {
  const tagSNAPSHOT after = Snapshot(mpr);
  MPR_FUZZ_CHECK(after.nWidth == before.nWidth && after.nHeight == before.nHeight);
  MPR_FUZZ_CHECK(after.pLine == before.pLine && after.nLines == before.nLines);
  MPR_FUZZ_CHECK(after.nSamples == before.nSamples);
}

tagCALL DecodeCall(CFuzzInput& in, const CListStack& stack, bool bDirect) {
  tagCALL call;
  const int nW = stack.GetWidth();
  const int nH = stack.GetHeight();
  call.ptStart = bDirect ? ContractPoint(in, nW, nH) : AnyPoint(in, nW, nH);
  call.ptEnd = bDirect ? ContractPoint(in, nW, nH) : AnyPoint(in, nW, nH);
  call.nCount = AnyCount(in, stack.GetCount());
  call.dSpacing = in.Spacing();
  call.bNullList = in.Byte() % 16 == 0;
  call.nWidth = PassedSide(in, nW);
  call.nHeight = PassedSide(in, nH);
  call.nStyle = AnyStyle(in);
  return call;
}

// A path of the caller's own in m_pLine: a rasterized segment or loose points,
// most of them on the slice, some off it; rows stay above the slice's bottom
// edge (the list members cannot know the slice height).
void SetCallerPath(CFuzzInput& in, CMPR& mpr, const CListStack& stack) {
  SetCallerPathFrom(in, mpr, kMaxCallerPoints,
                    [&in, &stack] { return ContractPoint(in, stack.GetWidth(), stack.GetHeight()); });
}

// Bezier paths a caller left in m_AllLineLst, null entries included, with any
// (row, grey value) points.
void AddCallerPaths(CFuzzInput& in, CMPR& mpr) {
  const int nLines = in.Range(0, 4);
  for (int i = 0; i < nLines; ++i) {
    if (in.Byte() % 4 == 0) {
      mpr.m_AllLineLst.AddTail(nullptr);
      continue;
    }
    CLine* pLine = new CLine;
    const int nPoints = in.Range(0, 64);
    for (int k = 0; k < nPoints && !in.IsExhausted(); ++k) {
      CPoint pt(in.AnyInt(), in.AnyInt());
      pLine->m_PtLst.AddTail(pt);
    }
    mpr.m_AllLineLst.AddTail(pLine);
  }
}

// The list-based GetSectionLine on whatever the object holds: every element
// is the slice's byte at the column's path point (pixel 0 past the path's
// end), rows of missing or null slices are 0; or a refusal for a missing or
// over-long path, a width below 1, a negative count, a point off the slice
// columns or above row 0, or a block too large for an int.
void CallSectionLine(CFuzzInput& in, CMPR& mpr, CListStack& stack, CWorkBudget& budget) {
  if (in.Bool()) {
    SetCallerPath(in, mpr, stack);
  }
  if (in.Bool()) {
    mpr.m_nWidth = in.Byte() % 4 == 0 ? in.AnyInt() : in.Range(-2, kMaxCallerPoints + 2);
  }
  const int nCount = AnyCount(in, stack.GetCount());
  const int nStride = PassedSide(in, stack.GetWidth());
  const bool bNullList = in.Byte() % 16 == 0;

  bool bAccept = mpr.m_pLine != nullptr && mpr.m_nWidth >= 1 && nCount >= 0 &&
                 mpr.m_pLine->GetPtCount() <= mpr.m_nWidth && FitsInt(mpr.m_nWidth, nCount);
  std::vector<std::size_t> vOffsets;
  if (bAccept) {
    POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
    while (pos != nullptr) {
      const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
      if (pt.x < 0 || pt.x >= nStride || pt.y < 0) {
        bAccept = false;
        break;
      }
      vOffsets.push_back(static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(nStride) +
                         static_cast<std::size_t>(pt.x));
    }
  }
  // An accepted call allocates an offset per column and a row per slice.
  if (bAccept && !budget.Take(static_cast<long long>(mpr.m_nWidth) * (1LL + nCount))) {
    return;
  }
  const tagSNAPSHOT before = Snapshot(mpr);
  unsigned char* pSection =
      mpr.GetSectionLine(CPoint(in.AnyInt(), in.AnyInt()), CPoint(in.AnyInt(), in.AnyInt()), nCount,
                         bNullList ? nullptr : stack.GetList(), nStride);
  CheckUnchanged(mpr, before);
  MPR_FUZZ_CHECK((pSection != nullptr) == bAccept);
  if (pSection == nullptr) {
    return;
  }
  vOffsets.resize(static_cast<std::size_t>(mpr.m_nWidth), 0);
  for (int r = 0; r < nCount; ++r) {
    for (int c = 0; c < mpr.m_nWidth; ++c) {
      const int nExpected = bNullList ? 0 : stack.Value(r, vOffsets[static_cast<std::size_t>(c)]);
      MPR_FUZZ_CHECK(pSection[static_cast<std::size_t>(r) * static_cast<std::size_t>(mpr.m_nWidth) +
                              static_cast<std::size_t>(c)] == nExpected);
    }
  }
  delete[] pSection;
}

// SetWH with any arguments: the documented sizes, or -1 for a size that is
// not an int.
void CallSetWH(CFuzzInput& in, CMPR& mpr, const CListStack& stack) {
  const CPoint ptStart = AnyPoint(in, stack.GetWidth(), stack.GetHeight());
  const CPoint ptEnd = AnyPoint(in, stack.GetWidth(), stack.GetHeight());
  const int nCount = AnyCount(in, stack.GetCount());
  const double dSpacing = in.Spacing();
  const double dPixelSize = in.Bool() ? MPR_ROW_PITCH : in.AnyDouble();
  mpr.SetWH(ptStart, ptEnd, nCount, dSpacing, dPixelSize);
  MPR_FUZZ_CHECK(mpr.m_nWidth == PredictWidth(ptStart.x, ptStart.y, ptEnd.x, ptEnd.y));
  MPR_FUZZ_CHECK(mpr.m_nHeight == PredictHeight(nCount, dSpacing, dPixelSize));
}

void CallReslice(CFuzzInput& in, CMPR& mpr, CListStack& stack, tagOP op, CWorkBudget& budget,
                 bool* pCallerPaths) {
  const tagCALL call = DecodeCall(in, stack, op != kRebuild);
  tagPLAN plan = {0, 0, 0};
  const bool bAccept = op == kRebuild ? RebuildAccepts(call, &plan) : DirectAccepts(call, &plan);
  if (bAccept && !budget.Take(ResliceCost(plan, call.nCount))) {
    return;
  }
  const tagSNAPSHOT before = Snapshot(mpr);
  CPtrList* pList = call.bNullList ? nullptr : stack.GetList();
  unsigned char* pOut = nullptr;
  bool bBezier = false;
  switch (op) {
    case kRebuild:
      pOut = mpr.MPRRebuild(call.ptStart, call.ptEnd, call.nCount, call.dSpacing, pList, call.nWidth,
                            call.nHeight, static_cast<B_Style>(call.nStyle));
      bBezier = call.nStyle == B_Beizier;
      break;
    case kLineMPR:
      pOut = mpr.LineMPR(call.ptStart, call.ptEnd, call.nCount, call.dSpacing, pList, call.nWidth);
      break;
    default:
      pOut = mpr.BeizierMPR(call.ptStart, call.ptEnd, call.nCount, call.dSpacing, pList, call.nWidth);
      bBezier = true;
      break;
  }
  MPR_FUZZ_CHECK((pOut != nullptr) == bAccept);
  if (pOut == nullptr) {
    CheckUnchanged(mpr, before);
    return;
  }
  CheckImage(stack, mpr, pOut, call, plan, bBezier, *pCallerPaths);
  if (bBezier) {
    *pCallerPaths = false;
  }
  delete[] pOut;
}

}  // namespace

int RebuildHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  CReportCounter reports;
  CListStack stack(in);
  CMPR mpr;
  CWorkBudget budget(kRunBudget);
  bool bCallerPaths = false;
  const int nCalls = in.Range(1, kMaxCalls);
  for (int i = 0; i < nCalls; ++i) {
    const tagOP op = static_cast<tagOP>(in.Byte() % kOpCount);
    switch (op) {
      case kSectionLine:
        CallSectionLine(in, mpr, stack, budget);
        break;
      case kCallerState:
        switch (in.Byte() % 3) {
          case 0:
            SetCallerPath(in, mpr, stack);
            break;
          case 1:
            AddCallerPaths(in, mpr);
            bCallerPaths = bCallerPaths || !mpr.m_AllLineLst.IsEmpty();
            break;
          default:
            CallSetWH(in, mpr, stack);
            break;
        }
        break;
      default:
        CallReslice(in, mpr, stack, op, budget, &bCallerPaths);
        break;
    }
  }
  // Nothing on these paths shows a message or fails a check.
  MPR_FUZZ_CHECK(CReportCounter::Messages() == 0);
  MPR_FUZZ_CHECK(CReportCounter::LibraryAssertions() == 0 && CReportCounter::ForeignAssertions() == 0);
  return 0;
}

}  // namespace mpr_fuzz
