#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Array.h"
#include "MPRAPI.h"
#include "MatrixAccess.h"
#include "MetaMatrix.h"
#include "MprInternal.h"
#include "SectionGeometry.h"
#include "TrilinearFill.h"

namespace {

constexpr int kMinMatrices16 = 4;
constexpr char kInsufficientMatrices[] = "Enter CMPR::LineMPR16, insufficient image Matrix !!!";

bool IsPositiveFinite(double d) { return std::isfinite(d) && d > 0.0; }

bool OnSlice(CPoint pt, int nWidth, int nHeight) {
  return pt.x >= 0 && pt.x < nWidth && pt.y >= 0 && pt.y < nHeight;
}

// Fills ppBlock with the pixel block of every matrix, first to last, each
// fetched once. False when a matrix is null, has no pixels, is not nWidth x
// nHeight or is not 16-bit: the reads below assume exactly that layout.
bool CollectBlocks(Array<MetaMatrix*>* pMatrixArray, int nCount, int nWidth, int nHeight,
                   const char** ppBlock) {
  int k = 0;
  // The image-matrix library's iterator advances by postfix ++ only.
  // cppcheck-suppress postfixOperator
  for (ArrayIterator<MetaMatrix*> it(pMatrixArray); it.IsValid() && k < nCount; it++, ++k) {
    MetaMatrix* pMatrix = *it.GetCurrent();
    if (pMatrix == nullptr) {
      return false;
    }
    const MetaMatrixData* pData = pMatrix->GetData();
    if (pData->Width != nWidth || pData->Height != nHeight || pData->BitsAllocated != 16) {
      return false;
    }
    ppBlock[k] = pMatrix->GetPixelData();
    if (ppBlock[k] == nullptr) {
      return false;
    }
  }
  return k == nCount;
}

}  // namespace

unsigned short* CMPR::LineMPR16(CPoint ptStart, CPoint ptEnd, double dSpacing, double dPixelSize, int nWidth,
                                int nHeight, Array<MetaMatrix*>* pMatrixArray) {
  if (pMatrixArray == nullptr) {
    return nullptr;
  }
  const int nCount = pMatrixArray->GetCount();
  if (nCount < kMinMatrices16) {
    _error(kInsufficientMatrices);
    return nullptr;
  }
  // Every other refusal is silent and, like this one, leaves the previous
  // result, m_nWidth and m_nHeight as they were.
  if (!OnSlice(ptStart, nWidth, nHeight) || !OnSlice(ptEnd, nWidth, nHeight) || !IsPositiveFinite(dSpacing) ||
      !IsPositiveFinite(dPixelSize)) {
    return nullptr;
  }
  const int nOutWidth = mpr::SectionWidth(ptStart, ptEnd);
  const int nOutHeight = mpr::SectionHeight(nCount, dSpacing, dPixelSize);
  // A size that cannot be represented is -1, which fails here too.
  if (!mpr::FitsIntBuffer(nOutWidth, nOutHeight)) {
    return nullptr;
  }
  const char** ppBlock = MPR_NEW const char* [nCount];
  if (!CollectBlocks(pMatrixArray, nCount, nWidth, nHeight, ppBlock)) {
    delete[] ppBlock;
    return nullptr;
  }

  SetWH(ptStart, ptEnd, nCount, dSpacing, dPixelSize);
  delete[] m_pBuffer16;
  m_pBuffer16 = nullptr;
  const std::size_t nOut = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
  m_pBuffer16 = MPR_NEW unsigned short[nOut];
  // No zero fill: the fill writes every element of the block.

  // Signedness is the first matrix's word for the whole stack.
  if (pMatrixArray->GetFirst()->GetData()->PixelRepresentation == 0) {
    mpr::FillTrilinear<std::uint16_t>(ppBlock, nCount, nWidth, nHeight, ptStart, ptEnd, dSpacing, dPixelSize,
                                      m_nWidth, m_nHeight, m_pBuffer16);
  } else {
    mpr::FillTrilinear<std::int16_t>(ppBlock, nCount, nWidth, nHeight, ptStart, ptEnd, dSpacing, dPixelSize,
                                     m_nWidth, m_nHeight, m_pBuffer16);
  }
  delete[] ppBlock;
  return m_pBuffer16;
}
