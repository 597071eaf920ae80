// Calls libmpr.dll through its import library, as a viewer does. Kept apart
// from the tests that need <windows.h>, whose POINT and RECT the platform's
// own records would clash with.
#include <gtest/gtest.h>

#include <vector>

#include "MPRAPI.h"

// The version query answers its own constants, not the resource's 1.7.1.0.
TEST(Dll, SoftwareVersionIsIndependentOfTheResource) {
  EXPECT_EQ(GetSoftwareVersion(), 257);
  ASSERT_NE(GetSoftwareVersionString(), nullptr);
  EXPECT_STREQ(GetSoftwareVersionString(), "1.0.1.0");
  EXPECT_EQ(GetSoftwareVersionString(), GetSoftwareVersionString());
}

// A reslice through the DLL's exports: a constant stack gives a constant
// image, which the caller releases with its own delete[] (one C++ runtime for
// every module).
TEST(Dll, ConstantStackReslicesToConstantImage) {
  const int nWidth = 8;
  std::vector<unsigned char> slice0(nWidth * 4, 77);
  std::vector<unsigned char> slice1(nWidth * 4, 77);
  CPtrList sliceLst;
  sliceLst.AddTail(slice0.data());
  sliceLst.AddTail(slice1.data());
  CMPR* pMpr = new CMPR;
  unsigned char* pImage = pMpr->LineMPR(CPoint(0, 1), CPoint(7, 1), 2, 1.0, &sliceLst, nWidth);
  ASSERT_NE(pImage, nullptr);
  ASSERT_GT(pMpr->m_nWidth, 0);
  ASSERT_GT(pMpr->m_nHeight, 0);
  const int nPixels = pMpr->m_nWidth * pMpr->m_nHeight;
  for (int i = 0; i < nPixels; ++i) {
    ASSERT_EQ(pImage[i], 77) << "pixel " << i;
  }
  delete[] pImage;
  delete pMpr;
}
