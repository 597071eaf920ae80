#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "Diagnostics.h"
#include "Rect.h"
#include "TrackingNew.h"

namespace {
std::string g_text;
UINT g_nType = 99;
int CaptureBox(const char* lpszText, UINT nType) {
  g_text = lpszText;
  g_nType = nType;
  return IDOK;
}

std::string g_file;
int g_nLine = 0;
void CaptureAssert(const char* lpszFileName, int nLine) {
  g_file = lpszFileName;
  g_nLine = nLine;
}

std::size_t g_nSize = 0;
std::string g_allocFile;
int g_nAllocLine = 0;
void CaptureAlloc(std::size_t nSize, const char* lpszFileName, int nLine) {
  g_nSize = nSize;
  g_allocFile = lpszFileName;
  g_nAllocLine = nLine;
}
}  // namespace

// The message box goes through the installed handler, bytes unchanged.
TEST(MessageBox, GoesThroughTheInstalledHandler) {
  MPR_MESSAGEBOX_HANDLER pfnOld = MprSetMessageBoxHandler(&CaptureBox);
  EXPECT_EQ(AfxMessageBox("\xC7\xF3 text", MB_OK), IDOK);
  EXPECT_EQ(g_text, "\xC7\xF3 text");
  EXPECT_EQ(g_nType, MB_OK);
  MprSetMessageBoxHandler(pfnOld);
}

// A failed ASSERT reports its file and line in debug builds and nothing in
// release builds; a passing one reports nothing.
TEST(AssertReport, ReportsFailuresOnlyInDebugBuilds) {
  MPR_ASSERT_HANDLER pfnOld = MprSetAssertReportHandler(&CaptureAssert);
  g_nLine = 0;
  ASSERT(1 + 1 == 2);
  EXPECT_EQ(g_nLine, 0);
  const int nLine = __LINE__ + 1;
  ASSERT(1 + 1 == 3);
#ifndef NDEBUG
  EXPECT_EQ(g_nLine, nLine);
  EXPECT_NE(g_file.find("DiagnosticsTest.cpp"), std::string::npos);
#else
  (void)nLine;
  EXPECT_EQ(g_nLine, 0);
#endif
  MprSetAssertReportHandler(pfnOld);
}

// The tracking new tells the observer its size, file and line; the block is
// released with plain delete.
TEST(TrackingNew, ReportsFileAndLine) {
  MPR_ALLOC_OBSERVER pfnOld = MprSetAllocationObserver(&CaptureAlloc);
  const int nLine = __LINE__ + 1;
  double* p = new ("Here.cpp", nLine) double[4];
  EXPECT_EQ(g_nSize, 4 * sizeof(double));
  EXPECT_EQ(g_allocFile, "Here.cpp");
  EXPECT_EQ(g_nAllocLine, nLine);
  delete[] p;
  int* pOne = new ("There.cpp", 7) int(5);
  EXPECT_EQ(*pOne, 5);
  EXPECT_EQ(g_allocFile, "There.cpp");
  delete pOne;
  MprSetAllocationObserver(pfnOld);
}

struct RectCase {
  int x, y;
  bool inside;
};
// gtest would otherwise print the record's bytes, padding included, which are
// never set.
void PrintTo(const RectCase& c, std::ostream* pOs) { *pOs << "(" << c.x << ", " << c.y << ")"; }
class PtInRectTest : public ::testing::TestWithParam<RectCase> {};

// Left and top edges are inside, right and bottom edges outside.
TEST_P(PtInRectTest, HalfOpenEdges) {
  CRect rect;
  rect.SetRect(0, 0, 10, 5);
  EXPECT_EQ(rect.PtInRect(CPoint(GetParam().x, GetParam().y)) != FALSE, GetParam().inside);
}
INSTANTIATE_TEST_SUITE_P(Points, PtInRectTest,
                         ::testing::Values(RectCase{0, 0, true}, RectCase{9, 4, true}, RectCase{10, 0, false},
                                           RectCase{0, 5, false}, RectCase{-1, 2, false},
                                           RectCase{3, -1, false}));
