#include <gtest/gtest.h>

#include "MPRAPI.h"
#include "MprInternal.h"

// A fresh object is in the documented initial state.
TEST(CMPR, StartsUnsetAndEmpty) {
  CMPR mpr;
  EXPECT_EQ(mpr.m_nWidth, -1);
  EXPECT_EQ(mpr.m_nHeight, -1);
  EXPECT_EQ(mpr.m_pBuffer16, nullptr);
  EXPECT_EQ(mpr.m_pLine, nullptr);
  EXPECT_TRUE(mpr.m_ColorSampleLst.empty());
  EXPECT_EQ(mpr.m_LineLst.GetCount(), 0);
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
  EXPECT_EQ(mpr.m_AllPtClrLst.GetCount(), 0);
}

// ClearAllLine deletes the pieces (LeakSanitizer checks that), skips null
// entries, and a second call finds nothing to do.
TEST(CMPR, ClearAllLineDeletesPiecesAndSkipsNull) {
  CMPR mpr;
  CLine* pFirst = MPR_NEW CLine;
  pFirst->CreateLine(CPoint(0, 0), CPoint(5, 2));
  mpr.m_AllLineLst.AddTail(pFirst);
  mpr.m_AllLineLst.AddTail(nullptr);
  mpr.m_AllLineLst.AddTail(MPR_NEW CLine);
  mpr.ClearAllLine();
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
  mpr.ClearAllLine();
  EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
}

// The destructor releases pieces, path and 16-bit buffer left in the object.
TEST(CMPR, DestructorReleasesWhatTheObjectOwns) {
  CMPR* pMpr = new CMPR;
  pMpr->m_AllLineLst.AddTail(MPR_NEW CLine);
  pMpr->m_pLine = MPR_NEW CLine;
  pMpr->m_pBuffer16 = MPR_NEW unsigned short[16];
  tagLINE_ITEM item = {CPoint(1, 2), CPoint(3, 4)};
  pMpr->m_LineLst.AddTail(item);
  pMpr->ClearLineLst();
  EXPECT_EQ(pMpr->m_LineLst.GetCount(), 0);
  delete pMpr;
}
