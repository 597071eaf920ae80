// The drawing of one image column's Bezier chain: every flat part the
// flattening hands over, as the pixels (row, grey value) of its CLine path,
// written in path order to the column's rows.
#pragma once

#include <cstddef>

#include "BezierFlatten.h"
#include "LineWalk.h"
#include "MprInternal.h"
#include "Point.h"

namespace mpr {

// Chain coordinates are rows 0 to m_nHeight and grey values 0 to 255, the
// parts join end to start and their rows never fall, so each end is rounded
// once, as the next part's start, and a part ends at the last image row.
class CColumnRaster {
 public:
  // Row r of the column is pColumn[r * nStride], for r below nRows; the
  // chain starts at row 0 and grey value ptStart.
  CColumnRaster(unsigned char* pColumn, std::size_t nStride, int nRows, CPoint ptStart)
      : m_pColumn(pColumn), m_nStride(nStride), m_nRows(nRows), m_ptLast(ptStart) {}

  // A piece the chain leaves out (too many raster steps): the next one starts
  // at its end.
  void Skip(const tagBEZIER_PT& ptTo) { m_ptLast = CPoint(RoundHalfAway(ptTo.x), RoundHalfAway(ptTo.y)); }

  void operator()(const tagBEZIER_PT& ptFrom, const tagBEZIER_PT& ptTo) {
    MPR_ASSERT(RoundHalfAway(ptFrom.x) == m_ptLast.x && RoundHalfAway(ptFrom.y) == m_ptLast.y);
    static_cast<void>(ptFrom);
    const CPoint ptStart = m_ptLast;
    m_ptLast = CPoint(RoundHalfAway(ptTo.x), RoundHalfAway(ptTo.y));
    Draw(ptStart, m_ptLast);
  }

  // The pixels of CLine::CreateLine(ptFrom, ptTo), clipped to the image
  // rows (the parts' rows never fall, so none lies above row 0).
  void Draw(CPoint ptFrom, CPoint ptTo) {
    WalkLine(ptFrom, ptTo, [this](CPoint pt) {
      if (pt.x < m_nRows) {
        Plot(pt.x, pt.y);
      }
    });
  }

 private:
  void Plot(int nRow, int nGrey) {
    // Low 8 bits of the grey value, as for any int.
    m_pColumn[static_cast<std::size_t>(nRow) * m_nStride] =
        static_cast<unsigned char>(static_cast<unsigned int>(nGrey));
  }

  unsigned char* m_pColumn;
  std::size_t m_nStride;
  int m_nRows;
  CPoint m_ptLast;
};

}  // namespace mpr
