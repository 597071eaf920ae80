#include <cstddef>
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

void CMPR::BrizerRevert() {
  mpr::MendSamples(m_ColorSampleLst);
  for (std::size_t i = 0; i + 1 < m_ColorSampleLst.size(); i += 3) {
    const tagPT_COLOR* pSample = &m_ColorSampleLst[i];
    Beizier(pSample[0].ptPos.y, pSample[0].nColor, pSample[1].ptPos.y, pSample[1].nColor, pSample[2].ptPos.y,
            pSample[2].nColor, pSample[3].ptPos.y, pSample[3].nColor);
  }
}

void CMPR::Beizier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  const mpr::tagBEZIER_PT piece[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  // Each flat part becomes a CLine of its pixels, owned by m_AllLineLst.
  auto fnAppend = [this](CPoint ptFrom, CPoint ptTo) {
    CLine* pLine = MPR_NEW CLine;
    pLine->CreateLine(ptFrom, ptTo);
    m_AllLineLst.AddTail(pLine);
  };
  if (!mpr::FitsStepLimit(piece)) {
    return;
  }
  mpr::FlattenPiece<false>(fnAppend, piece, 0);
}
