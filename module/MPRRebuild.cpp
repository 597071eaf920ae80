#include <cmath>

#include "MPRAPI.h"
#include "Rect.h"
#include "SectionGeometry.h"

unsigned char* CMPR::MPRRebuild(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing,
                                CPtrList* pSliceLst, int nWidth, int nHeight, B_Style nStyle) {
  // Every check comes before the chosen operation runs, so a refused request
  // leaves the sizes, the path and the lists of the last accepted one.
  if (nCount < 2) {
    return nullptr;
  }
  if (nWidth <= 0 || nHeight <= 0) {
    return nullptr;
  }
  if (dSpacing <= 0 || pSliceLst == nullptr) {
    return nullptr;
  }
  // Right and bottom edges lie outside the slice.
  CRect rcSlice;
  rcSlice.SetRect(0, 0, nWidth, nHeight);
  if (!rcSlice.PtInRect(ptStart) || !rcSlice.PtInRect(ptEnd)) {
    return nullptr;
  }
  // A NaN passes the comparison with 0 above; neither it nor an infinity gives
  // an output size.
  if (!std::isfinite(dSpacing)) {
    return nullptr;
  }
  const int nOutWidth = mpr::SectionWidth(ptStart, ptEnd);
  const int nOutHeight = mpr::SectionHeight(nCount, dSpacing, mpr::kRowPitch8);
  // Slices closer than the row pitch would share output rows: no divisor.
  if (nOutHeight >= 1 && nOutHeight / (nCount - 1) < 1) {
    return nullptr;
  }
  // The image and the section block are both int-sized buffers.
  if (nOutWidth < 1 || nOutHeight < 1 || !mpr::FitsIntBuffer(nOutWidth, nOutHeight) ||
      !mpr::FitsIntBuffer(nOutWidth, nCount)) {
    return nullptr;
  }

  switch (nStyle) {
    case B_Line:
      return LineMPR(ptStart, ptEnd, nCount, dSpacing, pSliceLst, nWidth);
    case B_Beizier:
      return BeizierMPR(ptStart, ptEnd, nCount, dSpacing, pSliceLst, nWidth);
  }
  return nullptr;
}
