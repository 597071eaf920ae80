// A stack of image matrices owned by a test and listed in an Array, as the
// viewer hands a stack to the reslicer, with pixel access by (slice, x, y).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Array.h"
#include "MPRAPI.h"
#include "MetaMatrix.h"

class CTestStack {
 public:
  CTestStack() = default;
  CTestStack(int nCount, int nWidth, int nHeight, int nBits, int nPixelRepresentation = 0) {
    for (int i = 0; i < nCount; ++i) {
      Append(nWidth, nHeight, nBits, nPixelRepresentation);
    }
  }
  CTestStack(const CTestStack&) = delete;
  CTestStack& operator=(const CTestStack&) = delete;

  MetaMatrix& Append(int nWidth, int nHeight, int nBits, int nPixelRepresentation = 0) {
    m_Matrices.push_back(std::make_unique<MetaMatrix>(nWidth, nHeight, nBits, nPixelRepresentation));
    m_Array.Add(m_Matrices.back().get());
    return *m_Matrices.back();
  }
  void AppendNull() {
    m_Matrices.push_back(nullptr);
    m_Array.Add(nullptr);
  }

  Array<MetaMatrix*>* Get() { return &m_Array; }
  MetaMatrix& Matrix(int nSlice) { return *m_Matrices[static_cast<std::size_t>(nSlice)]; }
  int GetCount() const { return m_Array.GetCount(); }

  // Pixel (x, y) of a slice, with the matrix's own width as row stride.
  template <class ELEMENT>
  void Set(int nSlice, int x, int y, ELEMENT value) {
    std::memcpy(At(nSlice, x, y, sizeof(ELEMENT)), &value, sizeof(ELEMENT));
  }
  template <class ELEMENT>
  ELEMENT Get(int nSlice, int x, int y) {
    ELEMENT value;
    std::memcpy(&value, At(nSlice, x, y, sizeof(ELEMENT)), sizeof(ELEMENT));
    return value;
  }
  // Every pixel of a slice set to fnValue(x, y).
  template <class ELEMENT, class FN>
  void Fill(int nSlice, FN fnValue) {
    const MetaMatrixData* pData = Matrix(nSlice).GetData();
    for (int y = 0; y < pData->Height; ++y) {
      for (int x = 0; x < pData->Width; ++x) {
        Set<ELEMENT>(nSlice, x, y, static_cast<ELEMENT>(fnValue(x, y)));
      }
    }
  }

 private:
  char* At(int nSlice, int x, int y, std::size_t nBytes) {
    MetaMatrix& matrix = Matrix(nSlice);
    const std::size_t nIndex = static_cast<std::size_t>(y) * matrix.GetData()->Width + x;
    return matrix.GetPixelData() + nIndex * nBytes;
  }

  std::vector<std::unique_ptr<MetaMatrix>> m_Matrices;
  Array<MetaMatrix*> m_Array;
};

// Puts a path of the given points into mpr.m_pLine, as a caller may.
inline void SetPath(CMPR& mpr, const std::vector<CPoint>& points) {
  CLine* pPath = new CLine;
  for (CPoint pt : points) {
    pPath->m_PtLst.AddTail(pt);
  }
  delete mpr.m_pLine;
  mpr.m_pLine = pPath;
}

inline std::vector<CPoint> PathPoints(const CLine& path) {
  std::vector<CPoint> points;
  POSITION pos = path.m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    points.push_back(path.m_PtLst.GetNext(pos));
  }
  return points;
}
