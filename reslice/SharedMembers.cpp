#include "MPRAPI.h"
#include "SectionGeometry.h"

// The CMPR members that reslices in every folder call: the output size and
// the path lists. The constructor and destructor, which also empty the curve
// folder's sample list, belong to the module that links all the folders.

void CMPR::ClearAllLine() {
  POSITION pos = m_AllLineLst.GetHeadPosition();
  while (pos != nullptr) {
    delete m_AllLineLst.GetNext(pos);
  }
  m_AllLineLst.RemoveAll();
}

void CMPR::ClearLineLst() {
  if (!m_LineLst.IsEmpty()) {
    m_LineLst.RemoveAll();
  }
}

void CMPR::SetWH(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, double dPixelSize) {
  m_nWidth = mpr::SectionWidth(ptStart, ptEnd);
  m_nHeight = mpr::SectionHeight(nCount, dSpacing, dPixelSize);
}
