#include <cstddef>
#include <cstring>

#include "BezierFlatten.h"
#include "LineWalk.h"
#include "MPRAPI.h"
#include "MprInternal.h"
#include "SectionGeometry.h"

namespace {

// Round for values in (-0.5, INT_MAX + 0.5): there truncation through int is
// exact and the general form's result is trunc(x), plus one from a fraction
// of one half on (a negative fraction above -0.5 rounds to 0 either way).
inline int RoundInPixelRange(double x) {
  const int n = static_cast<int>(x);
  return (x - n >= 0.5) ? n + 1 : n;
}

// Draws the chain of one column: every flat part the flattening hands over,
// as the pixels (row, grey value) of its CLine path, written in path order
// to the rows of the image. Chain coordinates are rows 0 to m_nHeight and
// grey values 0 to 255, the parts join end to start and their rows never
// fall, so each end is rounded once, as the next part's start, and a part
// ends at the last image row.
class CColumnRaster {
 public:
  CColumnRaster(unsigned char* pColumn, std::size_t nStride, int nRows, int nFirstGrey)
      : m_pColumn(pColumn), m_nStride(nStride), m_nRows(nRows), m_ptLast(0, nFirstGrey) {}

  // A piece the chain leaves out (too many raster steps): the next one starts
  // at its end.
  void Skip(const mpr::tagBEZIER_PT& ptTo) {
    m_ptLast = CPoint(RoundInPixelRange(ptTo.x), RoundInPixelRange(ptTo.y));
  }

  void operator()(const mpr::tagBEZIER_PT& ptFrom, const mpr::tagBEZIER_PT& ptTo) {
    MPR_ASSERT(RoundInPixelRange(ptFrom.x) == m_ptLast.x && RoundInPixelRange(ptFrom.y) == m_ptLast.y);
    static_cast<void>(ptFrom);
    const CPoint ptStart = m_ptLast;
    m_ptLast = CPoint(RoundInPixelRange(ptTo.x), RoundInPixelRange(ptTo.y));
    Draw(ptStart, m_ptLast);
  }

 private:
  void Plot(int nRow, int nGrey) {
    // Low 8 bits of the grey value, as for any int.
    m_pColumn[static_cast<std::size_t>(nRow) * m_nStride] =
        static_cast<unsigned char>(static_cast<unsigned int>(nGrey));
  }

  // mpr::WalkLine(ptFrom, ptTo) with rows ptFrom.x <= ptTo.x, clipped to the
  // image rows.
  void Draw(CPoint ptFrom, CPoint ptTo) {
    const int nDx = ptTo.x - ptFrom.x;
    const int nDy = ptTo.y - ptFrom.y;
    const int nAbsDy = nDy < 0 ? -nDy : nDy;
    if (nDx >= nAbsDy) {
      // One row per step; the grey value is accumulated.
      if (nDx == 0) {
        return;
      }
      const double incY = static_cast<double>(nDy) / nDx;
      const int nLastRow = ptTo.x < m_nRows ? ptTo.x : m_nRows - 1;
      double y = ptFrom.y;
      for (int nRow = ptFrom.x + 1; nRow <= nLastRow; ++nRow) {
        y += incY;
        Plot(nRow, RoundInPixelRange(y));
      }
    } else {
      // One grey level per step; the row is accumulated.
      const double incX = static_cast<double>(nDx) / nAbsDy;
      const int nStepY = nDy > 0 ? 1 : -1;
      double x = ptFrom.x;
      int nGrey = ptFrom.y;
      while (nGrey != ptTo.y) {
        x += incX;
        nGrey += nStepY;
        const int nRow = RoundInPixelRange(x);
        if (nRow < m_nRows) {
          Plot(nRow, nGrey);
        }
      }
    }
  }

  unsigned char* m_pColumn;
  std::size_t m_nStride;
  int m_nRows;
  CPoint m_ptLast;
};

}  // namespace

// Column j is what the column-by-column form gives: the column's slice
// values as samples (slice i at row i * nRowStep), mended, cut into cubic
// pieces, each flattened by BrizerRevert's rule into parts whose CLine
// pixels (row, grey value) are written in order. Here the parts are drawn
// straight into the image, so no CLine, list node or sample is allocated per
// column; the lists end as that form leaves them.
unsigned char* CMPR::BeizierMPR(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing,
                                CPtrList* pSliceLst, int nWidth) {
  mpr::tagRESLICE_PLAN plan;
  if (pSliceLst == nullptr || !mpr::PlanFixedPitchReslice(ptStart, ptEnd, nCount, dSpacing, nWidth, &plan)) {
    return nullptr;
  }
  mpr::ApplyFixedPitchReslice(*this, ptStart, ptEnd, nCount, dSpacing);

  unsigned char* pSection = GetSectionLine(ptStart, ptEnd, nCount, pSliceLst, nWidth);
  const std::size_t nStride = static_cast<std::size_t>(m_nWidth);
  const std::size_t nOut = nStride * static_cast<std::size_t>(m_nHeight);
  unsigned char* pOut = MPR_NEW unsigned char[nOut];
  std::memset(pOut, 0, nOut);

  // The samples of one column, mends included; the positions are the same in
  // every column.
  const std::size_t nSamples =
      static_cast<std::size_t>(nCount) + mpr::MendCount(static_cast<std::size_t>(nCount));
  mpr::CWorkArray<mpr::tagBEZIER_PT> samples(nSamples);
  mpr::tagBEZIER_PT* pSample = samples.Get();
  for (std::size_t i = 0; i < nSamples; ++i) {
    const std::size_t nSlice =
        i < static_cast<std::size_t>(nCount) ? i : static_cast<std::size_t>(nCount) - 1;
    pSample[i].x = static_cast<double>(static_cast<int>(nSlice) * plan.nRowStep);
  }

  const int nRows = m_nHeight;
  unsigned char* pColumn = pOut;
  // What a caller left in m_AllLineLst: points (row, grey value), written
  // where the row is inside the image.
  auto fnPlot = [&pColumn, nRows, nStride](CPoint pt) {
    if (pt.x >= 0 && pt.x < nRows) {
      pColumn[static_cast<std::size_t>(pt.x) * nStride] =
          static_cast<unsigned char>(static_cast<unsigned int>(pt.y));
    }
  };

  for (int j = 0; j < m_nWidth; ++j) {
    pColumn = pOut + j;
    for (int i = 0; i < nCount; ++i) {
      pSample[i].y = pSection[static_cast<std::size_t>(i) * nStride + static_cast<std::size_t>(j)];
    }
    for (std::size_t i = static_cast<std::size_t>(nCount); i < nSamples; ++i) {
      pSample[i].y = pSample[nCount - 1].y;
    }
    // The chain leaves out its own start, the first slice's value on row 0;
    // chain points that round to row 0 still overwrite it below.
    pColumn[0] = pSection[j];
    if (j == 0 && !m_AllLineLst.IsEmpty()) {
      // Paths a caller left in the list come first in it, before column 0's
      // own chain, and are deleted with it.
      POSITION posLine = m_AllLineLst.GetHeadPosition();
      while (posLine != nullptr) {
        CLine* pLine = m_AllLineLst.GetNext(posLine);
        if (pLine == nullptr) {
          continue;
        }
        POSITION posPt = pLine->m_PtLst.GetHeadPosition();
        while (posPt != nullptr) {
          fnPlot(pLine->m_PtLst.GetNext(posPt));
        }
      }
      ClearAllLine();
    }
    // Positions up to m_nHeight (an int) and grey values 0 to 255: bounded.
    CColumnRaster raster(pColumn, nStride, nRows, pSection[j]);
    for (std::size_t i = 0; i + 1 < nSamples; i += 3) {
      if (mpr::FitsStepLimit(pSample + i)) {
        mpr::FlattenPiece<true>(raster, pSample + i, 0);
      } else {
        raster.Skip(pSample[i + 3]);
      }
    }
  }

  // The sample list holds the last column's samples with their mends.
  if (GetColorSampleCount() > 0) {
    ClearSampleLst();
  }
  const std::size_t nLast = nStride - 1;
  for (int i = 0; i < nCount; ++i) {
    tagPT_COLOR ptColor;
    ptColor.ptPos = CPoint(static_cast<int>(nLast), i * plan.nRowStep);
    ptColor.nColor = pSection[static_cast<std::size_t>(i) * nStride + nLast];
    AddSimplePoint(ptColor);
  }
  mpr::MendSamples(m_ColorSampleLst);
  delete[] pSection;
  return pOut;
}
