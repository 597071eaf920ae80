// The matrix members, called in sequences on one object over a decoded stack
// of image matrices: LineMPR16 and the 8-bit LineMPR with any geometry, and
// the two section samplers with the object's own path or a caller's.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CallerPath.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "Harnesses.h"
#include "MPRAPI.h"
#include "MatrixStack.h"

namespace mpr_fuzz {
namespace {

constexpr int kMaxCalls = 4;
constexpr int kMaxCallerPoints = 600;

enum tagOP { kLineMPR16, kLineMPR, kSectionLine, kSectionLine16, kCallerState, kOpCount };

// A slice side as passed: the stack's usual one, a neighbour of it, or any.
int AnySide(CFuzzInput& in, int nSide) {
  switch (in.Byte() % 8) {
    case 6:
      return nSide + in.Range(-2, 2);
    case 7:
      return in.AnyInt();
    default:
      return nSide;
  }
}

Array<MetaMatrix*>* MaybeNull(CFuzzInput& in, CMatrixStack& stack) {
  return in.Byte() % 16 == 0 ? nullptr : stack.Get();
}

struct tagSNAPSHOT {
  int nWidth;
  int nHeight;
  const unsigned short* pBuffer16;
  const CLine* pLine;
};

tagSNAPSHOT Snapshot(const CMPR& mpr) {
  return tagSNAPSHOT{mpr.m_nWidth, mpr.m_nHeight, mpr.m_pBuffer16, mpr.m_pLine};
}

void CheckUnchanged(const CMPR& mpr, const tagSNAPSHOT& before) {
  MPR_FUZZ_CHECK(mpr.m_nWidth == before.nWidth && mpr.m_nHeight == before.nHeight);
  MPR_FUZZ_CHECK(mpr.m_pBuffer16 == before.pBuffer16 && mpr.m_pLine == before.pLine);
}

// The range of every sample of the stack, read as LineMPR16 reads it.
template <class SAMPLE>
void SampleRange(const CMatrixStack& stack, int* pLo, int* pHi) {
  int nLo = INT_MAX, nHi = INT_MIN;
  for (int i = 0; i < stack.GetCount(); ++i) {
    const std::size_t nSamples = stack.At(i)->GetPixelDataSize() / 2;
    for (std::size_t k = 0; k < nSamples; ++k) {
      const int v = stack.Element<SAMPLE>(i, k);
      nLo = std::min(nLo, v);
      nHi = std::max(nHi, v);
    }
  }
  *pLo = nLo;
  *pHi = nHi;
}

// LineMPR16: accepted exactly when the documented checks pass; an accepted
// result is the object's buffer of the documented size, and each element,
// a weighted mean of stored samples rounded, lies within the stack's range
// (one unit of slack for the float weights).
void CallLineMPR16(CFuzzInput& in, CMPR& mpr, CMatrixStack& stack, CWorkBudget& budget) {
  const CPoint ptStart = AnyPoint(in, stack.GetWidth(), stack.GetHeight());
  const CPoint ptEnd = AnyPoint(in, stack.GetWidth(), stack.GetHeight());
  const double dSpacing = in.Spacing();
  const double dPixelSize = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(1, 4096) / 256.0;
  const int nWidth = AnySide(in, stack.GetWidth());
  const int nHeight = AnySide(in, stack.GetHeight());
  Array<MetaMatrix*>* pArray = MaybeNull(in, stack);

  const int nCount = stack.GetCount();
  bool bAccept = pArray != nullptr && nCount >= 4 && InSlice(ptStart, nWidth, nHeight) &&
                 InSlice(ptEnd, nWidth, nHeight) && std::isfinite(dSpacing) && dSpacing > 0 &&
                 std::isfinite(dPixelSize) && dPixelSize > 0;
  const long long nOutWidth = PredictWidth(ptStart.x, ptStart.y, ptEnd.x, ptEnd.y);
  const long long nOutHeight = PredictHeight(nCount, dSpacing, dPixelSize);
  bAccept = bAccept && FitsInt(nOutWidth, nOutHeight);
  for (int i = 0; bAccept && i < nCount; ++i) {
    const MetaMatrix* pMatrix = stack.At(i);
    bAccept = pMatrix != nullptr && pMatrix->GetData()->Width == nWidth &&
              pMatrix->GetData()->Height == nHeight && pMatrix->GetData()->BitsAllocated == 16 &&
              pMatrix->GetPixelDataSize() > 0;
  }
  // Eight samples per output pixel.
  if (bAccept && !budget.Take(8 * nOutWidth * nOutHeight)) {
    return;
  }
  const tagSNAPSHOT before = Snapshot(mpr);
  const unsigned short* pOut = mpr.LineMPR16(ptStart, ptEnd, dSpacing, dPixelSize, nWidth, nHeight, pArray);
  MPR_FUZZ_CHECK((pOut != nullptr) == bAccept);
  if (pOut == nullptr) {
    CheckUnchanged(mpr, before);
    return;
  }
  MPR_FUZZ_CHECK(pOut == mpr.m_pBuffer16);
  MPR_FUZZ_CHECK(mpr.m_nWidth == nOutWidth && mpr.m_nHeight == nOutHeight);
  const bool bSigned = stack.At(0)->GetData()->PixelRepresentation != 0;
  int nLo = 0, nHi = 0;
  if (bSigned) {
    SampleRange<std::int16_t>(stack, &nLo, &nHi);
  } else {
    SampleRange<std::uint16_t>(stack, &nLo, &nHi);
  }
  const std::size_t nElements = static_cast<std::size_t>(nOutWidth) * static_cast<std::size_t>(nOutHeight);
  for (std::size_t k = 0; k < nElements; ++k) {
    const int v = bSigned ? static_cast<std::int16_t>(pOut[k]) : pOut[k];
    MPR_FUZZ_CHECK(v >= nLo - 1 && v <= nHi + 1);
  }
}

// The 8-bit matrix LineMPR. Its path runs between the two end points, so a
// stack whose every matrix covers both (as rows of the passed width) must be
// accepted and one whose matrix misses an end point refused; in between the
// result depends on the path, and an accepted path must lie in every matrix.
void CallLineMPR(CFuzzInput& in, CMPR& mpr, CMatrixStack& stack, CWorkBudget& budget) {
  const CPoint ptStart = AnyPoint(in, stack.GetWidth(), stack.GetHeight());
  const CPoint ptEnd = AnyPoint(in, stack.GetWidth(), stack.GetHeight());
  const double dSpacing = in.Spacing();
  const int nWidth = AnySide(in, stack.GetWidth());
  Array<MetaMatrix*>* pArray = MaybeNull(in, stack);

  const int nCount = stack.GetCount();
  long long nOutWidth = PredictWidth(ptStart.x, ptStart.y, ptEnd.x, ptEnd.y);
  long long nOutHeight = PredictHeight(nCount, dSpacing, MPR_ROW_PITCH);
  long long nRowStep = nCount >= 2 && nOutHeight >= 1 ? nOutHeight / (nCount - 1) : 0;
  const bool bPlan = pArray != nullptr && nCount >= 2 && ptStart.x >= 0 && ptStart.x < nWidth &&
                     ptEnd.x >= 0 && ptEnd.x < nWidth && ptStart.y >= 0 && ptEnd.y >= 0 && nOutWidth >= 1 &&
                     nOutHeight >= 1 && nRowStep >= 1 && FitsInt(nOutWidth, nOutHeight) &&
                     FitsInt(nOutWidth, nCount);
  const int nMaxX = std::max(ptStart.x, ptEnd.x);
  const int nMaxY = std::max(ptStart.y, ptEnd.y);
  bool bCovers = true;
  bool bMisses = false;
  for (int i = 0; i < nCount; ++i) {
    const MetaMatrix* pMatrix = stack.At(i);
    if (pMatrix == nullptr) {
      continue;
    }
    const MetaMatrixData* pData = pMatrix->GetData();
    bCovers = bCovers && pData->Width >= nWidth && pData->Height > nMaxY && pMatrix->GetPixelDataSize() > 0;
    bMisses = bMisses || pData->Width <= nMaxX || pData->Height <= nMaxY || pMatrix->GetPixelDataSize() == 0;
  }
  if (bPlan && !budget.Take(nOutWidth * (nOutHeight + nCount))) {
    return;
  }
  const tagSNAPSHOT before = Snapshot(mpr);
  unsigned char* pOut = mpr.LineMPR(ptStart, ptEnd, dSpacing, nWidth, pArray);
  if (!bPlan || bMisses) {
    MPR_FUZZ_CHECK(pOut == nullptr);
  } else if (bCovers) {
    MPR_FUZZ_CHECK(pOut != nullptr);
  }
  if (pOut == nullptr) {
    CheckUnchanged(mpr, before);
    return;
  }
  MPR_FUZZ_CHECK(mpr.m_nWidth == nOutWidth && mpr.m_nHeight == nOutHeight);
  MPR_FUZZ_CHECK(mpr.m_pLine != nullptr && mpr.m_pLine->GetPtCount() == mpr.m_nWidth);
  std::vector<std::size_t> vOffsets;
  POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
    const std::size_t nOffset =
        static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(nWidth) + static_cast<std::size_t>(pt.x);
    for (int i = 0; i < nCount; ++i) {
      const MetaMatrix* pMatrix = stack.At(i);
      MPR_FUZZ_CHECK(pMatrix == nullptr ||
                     (InSlice(pt, pMatrix->GetData()->Width, pMatrix->GetData()->Height) &&
                      nOffset < pMatrix->GetPixelDataSize()));
    }
    vOffsets.push_back(nOffset);
  }
  std::vector<int> v(static_cast<std::size_t>(nCount));
  for (int c = 0; c < mpr.m_nWidth; ++c) {
    for (int i = 0; i < nCount; ++i) {
      v[static_cast<std::size_t>(i)] = stack.Element<std::uint8_t>(i, vOffsets[static_cast<std::size_t>(c)]);
    }
    CheckLinearColumn(v, nRowStep, pOut + c, static_cast<std::size_t>(mpr.m_nWidth), mpr.m_nHeight);
  }
  delete[] pOut;
}

// A caller's path in m_pLine: mostly points on the usual matrix size, some
// anywhere.
void SetCallerPath(CFuzzInput& in, CMPR& mpr, const CMatrixStack& stack) {
  SetCallerPathFrom(in, mpr, kMaxCallerPoints,
                    [&in, &stack] { return AnyPoint(in, stack.GetWidth(), stack.GetHeight()); });
}

// GetSectionLine or GetSectionLine16 on whatever the object holds: refused
// exactly as documented, and otherwise element (r, c) is matrix r's sample at
// path point c (sample 0 past the path's end), 0 for a null matrix.
template <class ELEMENT>
void CallSectionLine(CFuzzInput& in, CMPR& mpr, CMatrixStack& stack, CWorkBudget& budget) {
  if (in.Bool()) {
    SetCallerPath(in, mpr, stack);
  }
  if (in.Bool()) {
    mpr.m_nWidth = in.Byte() % 4 == 0 ? in.AnyInt() : in.Range(-2, kMaxCallerPoints + 2);
  }
  const int nStride = AnySide(in, stack.GetWidth());
  Array<MetaMatrix*>* pArray = MaybeNull(in, stack);
  const int nCount = stack.GetCount();
  const int nReadBytes = static_cast<int>(sizeof(ELEMENT));

  bool bAccept = pArray != nullptr && mpr.m_pLine != nullptr && mpr.m_nWidth >= 1 &&
                 FitsInt(mpr.m_nWidth, nCount) && mpr.m_pLine->GetPtCount() <= mpr.m_nWidth;
  std::vector<std::size_t> vOffsets;
  int nMaxX = 0, nMaxY = 0;
  std::size_t nMaxOffset = 0;
  if (bAccept) {
    POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
    while (pos != nullptr) {
      const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
      if (pt.x < 0 || pt.x >= nStride || pt.y < 0) {
        bAccept = false;
        break;
      }
      const std::size_t nOffset =
          static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(nStride) + static_cast<std::size_t>(pt.x);
      nMaxX = std::max<int>(nMaxX, pt.x);
      nMaxY = std::max<int>(nMaxY, pt.y);
      nMaxOffset = std::max(nMaxOffset, nOffset);
      vOffsets.push_back(nOffset);
    }
  }
  for (int i = 0; bAccept && i < nCount; ++i) {
    const MetaMatrix* pMatrix = stack.At(i);
    if (pMatrix != nullptr) {
      const MetaMatrixData* pData = pMatrix->GetData();
      bAccept = pData->BitsAllocated >= 8 * nReadBytes && nMaxX < pData->Width && nMaxY < pData->Height &&
                pMatrix->GetPixelDataSize() > 0 &&
                nMaxOffset < pMatrix->GetPixelDataSize() / static_cast<std::size_t>(nReadBytes);
    }
  }
  if (bAccept && !budget.Take(static_cast<long long>(mpr.m_nWidth) * (1LL + nCount))) {
    return;
  }
  const tagSNAPSHOT before = Snapshot(mpr);
  const CPoint ptStart(in.AnyInt(), in.AnyInt());
  const CPoint ptEnd(in.AnyInt(), in.AnyInt());
  ELEMENT* pSection = nullptr;
  if (sizeof(ELEMENT) == 1) {
    pSection = reinterpret_cast<ELEMENT*>(mpr.GetSectionLine(ptStart, ptEnd, nStride, pArray));
  } else {
    pSection = reinterpret_cast<ELEMENT*>(mpr.GetSectionLine16(ptStart, ptEnd, nStride, pArray));
  }
  CheckUnchanged(mpr, before);
  MPR_FUZZ_CHECK((pSection != nullptr) == bAccept);
  if (pSection == nullptr) {
    return;
  }
  vOffsets.resize(static_cast<std::size_t>(mpr.m_nWidth), 0);
  for (int r = 0; r < nCount; ++r) {
    for (int c = 0; c < mpr.m_nWidth; ++c) {
      const ELEMENT nExpected = stack.Element<ELEMENT>(r, vOffsets[static_cast<std::size_t>(c)]);
      MPR_FUZZ_CHECK(pSection[static_cast<std::size_t>(r) * static_cast<std::size_t>(mpr.m_nWidth) +
                              static_cast<std::size_t>(c)] == nExpected);
    }
  }
  delete[] pSection;
}

}  // namespace

int MatrixHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  CReportCounter reports;
  CMatrixStack stack(in);
  CMPR mpr;
  CWorkBudget budget(kRunBudget);
  const int nCalls = in.Range(1, kMaxCalls);
  for (int i = 0; i < nCalls; ++i) {
    switch (static_cast<tagOP>(in.Byte() % kOpCount)) {
      case kLineMPR16:
        CallLineMPR16(in, mpr, stack, budget);
        break;
      case kLineMPR:
        CallLineMPR(in, mpr, stack, budget);
        break;
      case kSectionLine:
        CallSectionLine<std::uint8_t>(in, mpr, stack, budget);
        break;
      case kSectionLine16:
        CallSectionLine<std::uint16_t>(in, mpr, stack, budget);
        break;
      default:
        if (in.Bool()) {
          SetCallerPath(in, mpr, stack);
        } else {
          mpr.SetWH(AnyPoint(in, stack.GetWidth(), stack.GetHeight()),
                    AnyPoint(in, stack.GetWidth(), stack.GetHeight()), in.AnyInt(), in.Spacing(),
                    in.AnyDouble());
        }
        break;
    }
  }
  // The matrix members report through _error only, which is silent.
  MPR_FUZZ_CHECK(CReportCounter::Messages() == 0);
  MPR_FUZZ_CHECK(CReportCounter::LibraryAssertions() == 0 && CReportCounter::ForeignAssertions() == 0);
  return 0;
}

}  // namespace mpr_fuzz
