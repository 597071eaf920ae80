#include <cstddef>
#include <new>
#include <vector>

#include "BezierFlatten.h"
#include "MPRAPI.h"
#include "MprInternal.h"

namespace mpr {

void MendSamples(std::vector<tagPT_COLOR>& vSamples) {
  const int nMends = MendCount(vSamples.size());
  if (nMends > 0) {
    // Copied before the first append: push_back may move the vector's storage,
    // and both mends must equal the last sample as it stood.
    const tagPT_COLOR ptColorMend = vSamples.back();
    for (int i = 0; i < nMends; ++i) {
      vSamples.push_back(ptColorMend);
    }
  }
}

}  // namespace mpr

namespace {

// Counts what the flat parts of one piece add to m_AllLineLst: one path each
// and its CreateLine points, max(|dx|, |dy|) of its rounded ends.
struct tagPART_COUNTER {
  long long nCount;
  void operator()(CPoint ptFrom, CPoint ptTo) {
    const long long nDx = static_cast<long long>(ptTo.x) - ptFrom.x;
    const long long nDy = static_cast<long long>(ptTo.y) - ptFrom.y;
    const long long nAbsDx = nDx < 0 ? -nDx : nDx;
    const long long nAbsDy = nDy < 0 ? -nDy : nDy;
    nCount += 1 + (nAbsDx > nAbsDy ? nAbsDx : nAbsDy);
  }
};

// Beizier's parts of one piece, into lines.
void FlattenIntoLines(const mpr::tagBEZIER_PT* pPiece, mpr::CNewLines& lines) {
  if (!mpr::FitsStepLimit(pPiece)) {
    return;
  }
  auto fnAppend = [&lines](CPoint ptFrom, CPoint ptTo) { lines.Add(ptFrom, ptTo); };
  mpr::FlattenPiece<false>(fnAppend, pPiece, 0);
}

}  // namespace

void CMPR::BrizerRevert() {
  // The pieces run over the samples as MendSamples would leave them; the
  // list itself is mended only once every path is made.
  const std::size_t nListed = m_ColorSampleLst.size();
  const std::size_t nSamples = nListed + static_cast<std::size_t>(mpr::MendCount(nListed));
  auto fnPiece = [this, nListed](std::size_t i, mpr::tagBEZIER_PT* pPiece) {
    for (std::size_t k = 0; k < 4; ++k) {
      const tagPT_COLOR& sample = m_ColorSampleLst[i + k < nListed ? i + k : nListed - 1];
      pPiece[k].x = sample.ptPos.y;
      pPiece[k].y = sample.nColor;
    }
  };
  // What the call appends, counted first; counting stops once past the bound.
  tagPART_COUNTER counter = {0};
  for (std::size_t i = 0; i + 1 < nSamples && counter.nCount <= mpr::kMaxAppendedPoints; i += 3) {
    mpr::tagBEZIER_PT piece[4];
    fnPiece(i, piece);
    if (mpr::FitsStepLimit(piece)) {
      mpr::FlattenPiece<false>(counter, piece, 0);
    }
  }
  if (counter.nCount > mpr::kMaxAppendedPoints) {
    return;
  }
  try {
    m_ColorSampleLst.reserve(nSamples);
    mpr::CNewLines lines;
    for (std::size_t i = 0; i + 1 < nSamples; i += 3) {
      mpr::tagBEZIER_PT piece[4];
      fnPiece(i, piece);
      FlattenIntoLines(piece, lines);
    }
    // Within the capacity reserved above: no allocation, no failure.
    mpr::MendSamples(m_ColorSampleLst);
    lines.MoveTo(m_AllLineLst);
  } catch (const std::bad_alloc&) {
  }
}

void CMPR::Beizier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  const mpr::tagBEZIER_PT piece[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  // Each flat part becomes a CLine of its pixels, owned by m_AllLineLst.
  try {
    mpr::CNewLines lines;
    FlattenIntoLines(piece, lines);
    lines.MoveTo(m_AllLineLst);
  } catch (const std::bad_alloc&) {
  }
}
