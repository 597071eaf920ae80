#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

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
  // The result is made in full before it replaces the previous one, so that
  // running out of memory (a pitch that makes billions of rows) is refused
  // like the rest; both results are held for the length of the fill.
  try {
    mpr::CWorkArray<const char*> blocks(static_cast<std::size_t>(nCount));
    const char** ppBlock = blocks.Get();
    if (!CollectBlocks(pMatrixArray, nCount, nWidth, nHeight, ppBlock)) {
      return nullptr;
    }
    const std::size_t nOut = static_cast<std::size_t>(nOutWidth) * static_cast<std::size_t>(nOutHeight);
    // No zero fill: the fill writes every element of the block.
    std::unique_ptr<unsigned short[]> pResult(MPR_NEW unsigned short[nOut]);

    // Signedness is the first matrix's word for the whole stack.
    if (pMatrixArray->GetFirst()->GetData()->PixelRepresentation == 0) {
      mpr::FillTrilinear<std::uint16_t>(ppBlock, nCount, nWidth, nHeight, ptStart, ptEnd, dSpacing,
                                        dPixelSize, nOutWidth, nOutHeight, pResult.get());
    } else {
      mpr::FillTrilinear<std::int16_t>(ppBlock, nCount, nWidth, nHeight, ptStart, ptEnd, dSpacing, dPixelSize,
                                       nOutWidth, nOutHeight, pResult.get());
    }
    SetWH(ptStart, ptEnd, nCount, dSpacing, dPixelSize);
    delete[] m_pBuffer16;
    m_pBuffer16 = pResult.release();
    return m_pBuffer16;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
