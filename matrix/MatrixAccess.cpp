/*
 * Reduces a section path to the farthest column, row and offset it reads, then holds that one
 * reach against each matrix of a stack, so samplers need no check per pixel. The path is measured
 * first; on failure the reach stays unwritten.
 */
#include "MatrixAccess.h"

#include <algorithm>

namespace mpr {

bool MeasurePath(const CLine& path, int nColumns, int nStride, tagPATH_REACH* pReach) {
  if (path.m_PtLst.GetCount() > nColumns) {
    return false;
  }
  tagPATH_REACH reach = {0, 0, 0};
  POSITION pos = path.m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = path.m_PtLst.GetNext(pos);
    if (pt.x < 0 || pt.x >= nStride || pt.y < 0) {
      return false;
    }
    reach.nMaxX = std::max<int>(reach.nMaxX, pt.x);
    reach.nMaxY = std::max<int>(reach.nMaxY, pt.y);
    // Kept apart from the other maxima, which may come from different points: with stride 10, (9,
    // 0) and (0, 2) give 20, not 29.
    reach.nMaxOffset = std::max(reach.nMaxOffset, static_cast<long long>(pt.y) * nStride + pt.x);
  }
  *pReach = reach;
  return true;
}

bool MatrixHoldsReach(MetaMatrix& matrix, const tagPATH_REACH& reach, int nReadBits) {
  const MetaMatrixData* pData = matrix.GetData();
  if (pData->BitsAllocated < nReadBits || reach.nMaxX >= pData->Width || reach.nMaxY >= pData->Height ||
      matrix.GetPixelData() == nullptr) {
    return false;
  }
  // The offset follows the caller's stride, not Width: at stride 512, pixel (0, 200) is element
  // 102400, past a 256 x 256 block.
  const std::size_t nElements = matrix.GetPixelDataSize() / static_cast<std::size_t>(nReadBits / 8);
  return static_cast<unsigned long long>(reach.nMaxOffset) < nElements;
}

bool StackHoldsReach(Array<MetaMatrix*>* pMatrixArray, const tagPATH_REACH& reach, int nReadBits) {
  // The image-matrix library's iterator advances by postfix ++ only.
  // cppcheck-suppress postfixOperator
  for (ArrayIterator<MetaMatrix*> it(pMatrixArray); it.IsValid(); it++) {
    MetaMatrix* pMatrix = *it.GetCurrent();
    if (pMatrix != nullptr && !MatrixHoldsReach(*pMatrix, reach, nReadBits)) {
      return false;
    }
  }
  return true;
}

}  // namespace mpr
