/*
 * Manages the state a reslice object keeps between calls: it owns m_pLine, m_pBuffer16 and the
 * paths in m_AllLineLst, and frees them on destruction.
 */
#include "MPRAPI.h"

#include "MprInternal.h"
#include "SectionGeometry.h"

CMPR::CMPR()
    : m_nWidth(-1),
      m_nHeight(-1),
      m_pBuffer16(nullptr),
      m_pLine(nullptr),
      m_LineLst(10),
      m_AllLineLst(10),
      m_AllPtClrLst(10) {}

CMPR::~CMPR() {
  if (!m_ColorSampleLst.empty()) {
    ClearSampleLst();
  }
  if (!m_AllLineLst.IsEmpty()) {
    ClearAllLine();
  }
  delete m_pLine;
  m_pLine = nullptr;
  delete[] m_pBuffer16;
  m_pBuffer16 = nullptr;
}

// The list holds dangling pointers from the first delete until RemoveAll.
void CMPR::ClearAllLine() {
  POSITION pos = m_AllLineLst.GetHeadPosition();
  while (pos != nullptr) {
    delete m_AllLineLst.GetNext(pos);
  }
  m_AllLineLst.RemoveAll();
}

// Empties the list without an explicit delete, unlike ClearAllLine.
void CMPR::ClearLineLst() {
  if (!m_LineLst.IsEmpty()) {
    m_LineLst.RemoveAll();
  }
}

// Stores both sizes without the range checks MPRRebuild makes.
void CMPR::SetWH(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, double dPixelSize) {
  m_nWidth = mpr::SectionWidth(ptStart, ptEnd);
  m_nHeight = mpr::SectionHeight(nCount, dSpacing, dPixelSize);
}
