#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BezierFlatten.h"
#include "ColumnRaster.h"
#include "MPRAPI.h"
#include "MprInternal.h"
#include "RegularPieces.h"
#include "SectionGeometry.h"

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
  // Everything is allocated before the new size, path and lists are kept:
  // a call that runs out of memory is refused like any other.
  try {
    mpr::CTrialSection trial(*this, plan.nWidth, plan.nHeight,
                             mpr::NewSectionPath(ptStart, ptEnd, plan.nWidth));
    // The plan's path lies on the slices, so only memory can fail the read.
    std::unique_ptr<unsigned char[]> section(GetSectionLine(ptStart, ptEnd, nCount, pSliceLst, nWidth));
    if (section == nullptr) {
      return nullptr;
    }
    const unsigned char* pSection = section.get();
    const std::size_t nStride = static_cast<std::size_t>(m_nWidth);
    const std::size_t nRowCount = static_cast<std::size_t>(m_nHeight);
    const std::size_t nSliceCount = static_cast<std::size_t>(nCount);
    std::unique_ptr<unsigned char[]> image(MPR_NEW unsigned char[nStride * nRowCount]);
    unsigned char* pOut = image.get();

    // Pieces whose four samples are four slices are drawn for all columns
    // together, a row at a time; the rest (the last, with the mends) column
    // by column. Up to the largest regular row step every piece fits the step
    // limit, and the chain writes every row from 1 to its end.
    const bool bRegular = MPR_HAVE_REGULAR_PIECES && plan.nRowStep <= mpr::kMaxRegularRowStep;
    const int nRegularPieces = bRegular ? (nCount - 1) / 3 : 0;
    const std::size_t nFirstTailSample = 3 * static_cast<std::size_t>(nRegularPieces);

    // The samples of one column drawn column by column, from
    // nFirstTailSample on, mends included; the positions are the same in
    // every column.
    const std::size_t nSamples = nSliceCount + mpr::MendCount(nSliceCount);
    mpr::CWorkArray<mpr::tagBEZIER_PT> samples(nSamples - nFirstTailSample);
    mpr::tagBEZIER_PT* pTail = samples.Get();
    for (std::size_t i = nFirstTailSample; i < nSamples; ++i) {
      const std::size_t nSlice = i < nSliceCount ? i : nSliceCount - 1;
      pTail[i - nFirstTailSample].x = static_cast<double>(static_cast<int>(nSlice) * plan.nRowStep);
    }
    // The sample list the call leaves: the last column's samples with their
    // mends.
    std::vector<tagPT_COLOR> vLastColumn;
    // Beyond what a vector can hold (a 32-bit build near the int bound):
    // refused as out of memory rather than left to reserve's length_error.
    if (nSamples > vLastColumn.max_size()) {
      return nullptr;
    }
    vLastColumn.reserve(nSamples);

    const std::size_t nChainEnd =
        static_cast<std::size_t>(nCount - 1) * static_cast<std::size_t>(plan.nRowStep);
    const std::size_t nZeroFrom = bRegular ? nChainEnd + 1 : 1;
    if (nZeroFrom < nRowCount) {
      std::memset(pOut + nZeroFrom * nStride, 0, (nRowCount - nZeroFrom) * nStride);
    }
    // The chain leaves out its own start, the first slice's value on row 0;
    // chain points that round to row 0 still overwrite it.
    std::memcpy(pOut, pSection, nStride);

    const int nRows = m_nHeight;
    if (!m_AllLineLst.IsEmpty()) {
      // Paths a caller left in the list come first in it, before column 0's
      // own chain, and are deleted with it: their points (row, grey value)
      // are written to column 0 where the row is inside the image.
      POSITION posLine = m_AllLineLst.GetHeadPosition();
      while (posLine != nullptr) {
        CLine* pLine = m_AllLineLst.GetNext(posLine);
        if (pLine == nullptr) {
          continue;
        }
        POSITION posPt = pLine->m_PtLst.GetHeadPosition();
        while (posPt != nullptr) {
          const CPoint pt = pLine->m_PtLst.GetNext(posPt);
          if (pt.x >= 0 && pt.x < nRows) {
            pOut[static_cast<std::size_t>(pt.x) * nStride] =
                static_cast<unsigned char>(static_cast<unsigned int>(pt.y));
          }
        }
      }
      ClearAllLine();
    }

#if MPR_HAVE_REGULAR_PIECES
    if (nRegularPieces > 0) {
      mpr::DrawRegularPieces(pSection, nStride, nStride, nRegularPieces, plan.nRowStep, pOut, nStride, nRows);
    }
#endif
    for (std::size_t j = 0; j < nStride; ++j) {
      for (std::size_t i = nFirstTailSample; i < nSamples; ++i) {
        const std::size_t nSlice = i < nSliceCount ? i : nSliceCount - 1;
        pTail[i - nFirstTailSample].y = pSection[nSlice * nStride + j];
      }
      // Positions up to m_nHeight (an int) and grey values 0 to 255: bounded.
      const CPoint ptTailStart(static_cast<int>(pTail[0].x), static_cast<int>(pTail[0].y));
      mpr::CColumnRaster raster(pOut + j, nStride, nRows, ptTailStart);
      for (std::size_t i = nFirstTailSample; i + 1 < nSamples; i += 3) {
        if (mpr::FitsStepLimit(pTail + (i - nFirstTailSample))) {
          mpr::FlattenPiece<true>(raster, pTail + (i - nFirstTailSample), 0);
        } else {
          raster.Skip(pTail[i - nFirstTailSample + 3]);
        }
      }
    }

    // Nothing below allocates: the new sample list is reserved.
    const std::size_t nLast = nStride - 1;
    for (int i = 0; i < nCount; ++i) {
      tagPT_COLOR ptColor;
      ptColor.ptPos = CPoint(static_cast<int>(nLast), i * plan.nRowStep);
      ptColor.nColor = pSection[static_cast<std::size_t>(i) * nStride + nLast];
      vLastColumn.push_back(ptColor);
    }
    mpr::MendSamples(vLastColumn);
    m_ColorSampleLst.swap(vLastColumn);
    trial.Keep();
    return image.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
