/*
 * Starts a CMPR with no section and frees what it still holds.
 */
#include "MPRAPI.h"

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
  // Both pointers may still be null here, which delete accepts.
  delete m_pLine;
  m_pLine = nullptr;
  delete[] m_pBuffer16;
  m_pBuffer16 = nullptr;
}
