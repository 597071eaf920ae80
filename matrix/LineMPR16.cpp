#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Array.h"
#include "MPRAPI.h"
#include "MatrixAccess.h"
#include "MetaMatrix.h"
#include "MprInternal.h"
#include "SectionGeometry.h"
#include "TrilinearAxis.h"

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

// The trilinear walk over blocks of SAMPLE (std::uint16_t or std::int16_t).
template <class SAMPLE>
void FillTrilinear(const char* const* ppBlock, int nCount, int nWidth, int nHeight, CPoint ptStart,
                   CPoint ptEnd, double dSpacing, double dPixelSize, int nOutWidth, int nOutHeight,
                   unsigned short* pOut) {
  // The result is defined to the bit by this arithmetic: steps computed in
  // double and stored as float, positions accumulated by float addition (not
  // recomputed from the index), weights in float, every product formed in
  // double left to right and summed in the order written, then + 0.5 and
  // truncation toward zero. Do not reorder, fuse or widen any of it.
  const float fStepX = static_cast<float>(static_cast<double>(ptEnd.x - ptStart.x) / nOutWidth);
  const float fStepY = static_cast<float>(static_cast<double>(ptEnd.y - ptStart.y) / nOutWidth);
  const float fStepZ = static_cast<float>(dPixelSize / dSpacing);
  float z = 0.0f;
  for (int r = 0; r < nOutHeight; ++r) {
    const mpr::tagAXIS_NEIGHBOURS zAxis = mpr::AxisNeighbours(z, nCount);
    const float fz = zAxis.fFraction;
    const float wz = 1.0f - fz;
    const char* pBlock0 = ppBlock[zAxis.n0];
    const char* pBlock1 = ppBlock[zAxis.n1];
    unsigned short* pRow = pOut + static_cast<std::size_t>(r) * static_cast<std::size_t>(nOutWidth);
    float x = static_cast<float>(ptStart.x);
    float y = static_cast<float>(ptStart.y);
    for (int c = 0; c < nOutWidth; ++c) {
      const mpr::tagAXIS_NEIGHBOURS xAxis = mpr::AxisNeighbours(x, nWidth);
      const mpr::tagAXIS_NEIGHBOURS yAxis = mpr::AxisNeighbours(y, nHeight);
      const float fx = xAxis.fFraction;
      const float fy = yAxis.fFraction;
      const float wx = 1.0f - fx;
      const float wy = 1.0f - fy;
      const std::ptrdiff_t n00 = static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n0;
      const std::ptrdiff_t n01 = static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n1;
      const std::ptrdiff_t n10 = static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n0;
      const std::ptrdiff_t n11 = static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n1;
      const double v = static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n00)) * wx * wy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n01)) * fx * wy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n10)) * wx * fy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock0, n11)) * fx * fy * wz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n00)) * wx * wy * fz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n01)) * fx * wy * fz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n10)) * wx * fy * fz +
                       static_cast<double>(mpr::LoadElement<SAMPLE>(pBlock1, n11)) * fx * fy * fz + 0.5;
      // Truncation toward zero, then the low 16 bits: signed results keep
      // their two's-complement pattern, and nothing is clamped.
      pRow[c] = static_cast<unsigned short>(static_cast<long long>(v) & 0xFFFF);
      x += fStepX;
      y += fStepY;
    }
    z += fStepZ;
  }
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
  std::memset(m_pBuffer16, 0, sizeof(unsigned short) * nOut);

  // Signedness is the first matrix's word for the whole stack.
  if (pMatrixArray->GetFirst()->GetData()->PixelRepresentation == 0) {
    FillTrilinear<std::uint16_t>(ppBlock, nCount, nWidth, nHeight, ptStart, ptEnd, dSpacing, dPixelSize,
                                 m_nWidth, m_nHeight, m_pBuffer16);
  } else {
    FillTrilinear<std::int16_t>(ppBlock, nCount, nWidth, nHeight, ptStart, ptEnd, dSpacing, dPixelSize,
                                m_nWidth, m_nHeight, m_pBuffer16);
  }
  delete[] ppBlock;
  return m_pBuffer16;
}
