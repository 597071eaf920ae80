// The drawing of one image column's Bezier chain: every flat part the
// flattening hands over, as the pixels (row, grey value) of its CLine path,
// written in path order to the column's rows.
#pragma once

#include <cstddef>

#include "BezierFlatten.h"
#include "MprInternal.h"
#include "Point.h"

namespace mpr {

// Round for values in (-0.5, INT_MAX + 0.5): there truncation through int is
// exact and the general form's result is trunc(x), plus one from a fraction
// of one half on (a negative fraction above -0.5 rounds to 0 either way).
inline int RoundInPixelRange(double x) {
  const int n = static_cast<int>(x);
  return (x - n >= 0.5) ? n + 1 : n;
}

// Chain coordinates are rows 0 to m_nHeight and grey values 0 to 255, the
// parts join end to start and their rows never fall, so each end is rounded
// once, as the next part's start, and a part ends at the last image row.
class CColumnRaster {
 public:
  // Row r of the column is pColumn[r * nStride], for r below nRows; the
  // chain starts at row 0 and grey value ptStart.
  CColumnRaster(unsigned char* pColumn, std::size_t nStride, int nRows, CPoint ptStart)
      : m_pColumn(pColumn), m_nStride(nStride), m_nRows(nRows), m_ptLast(ptStart) {}

  // Where the next part starts: the rounded end of the last one.
  CPoint Last() const { return m_ptLast; }

  // A piece the chain leaves out (too many raster steps): the next one starts
  // at its end.
  void Skip(const tagBEZIER_PT& ptTo) {
    m_ptLast = CPoint(RoundInPixelRange(ptTo.x), RoundInPixelRange(ptTo.y));
  }

  void operator()(const tagBEZIER_PT& ptFrom, const tagBEZIER_PT& ptTo) {
    MPR_ASSERT(RoundInPixelRange(ptFrom.x) == m_ptLast.x && RoundInPixelRange(ptFrom.y) == m_ptLast.y);
    static_cast<void>(ptFrom);
    const CPoint ptStart = m_ptLast;
    m_ptLast = CPoint(RoundInPixelRange(ptTo.x), RoundInPixelRange(ptTo.y));
    Draw(ptStart, m_ptLast);
  }

  // WalkLine(ptFrom, ptTo) with rows ptFrom.x <= ptTo.x, clipped to the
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
