// The logging hooks do nothing, so this program is linked with _error
// wrapped (--wrap) to see the one message LineMPR16 sends through it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MPRAPI.h"
#include "TestStack.h"

namespace {
std::vector<std::string> g_Messages;
}  // namespace

// Every call of _error(const char*, ...) from the library lands here.
extern "C" void __wrap__Z6_errorPKcz(const char* lpszText, ...) {  // NOLINT(bugprone-reserved-identifier)
  g_Messages.push_back(lpszText != nullptr ? lpszText : "(null)");
}

namespace {

const char kInsufficient[] = "Enter CMPR::LineMPR16, insufficient image Matrix !!!";

// Fewer than four matrices are reported once each time, with the one text.
TEST(LineMPR16Message, FewerThanFourMatricesAreReportedOnce) {
  for (int nCount = 0; nCount < 4; ++nCount) {
    CTestStack stack(nCount, 8, 8, 16);
    CMPR mpr;
    g_Messages.clear();
    EXPECT_EQ(mpr.LineMPR16(CPoint(0, 0), CPoint(7, 7), 1.0, 1.0, 8, 8, stack.Get()), nullptr);
    EXPECT_EQ(g_Messages, std::vector<std::string>{kInsufficient}) << nCount << " matrices";
  }
}

// Nothing else says anything: not a null array, not the other refusals, not
// an accepted call.
TEST(LineMPR16Message, NoOtherOutcomeSendsAMessage) {
  CTestStack stack(4, 8, 8, 16);
  CTestStack eightBit(4, 8, 8, 8);
  CMPR mpr;
  g_Messages.clear();
  EXPECT_EQ(mpr.LineMPR16(CPoint(0, 0), CPoint(7, 7), 1.0, 1.0, 8, 8, nullptr), nullptr);
  EXPECT_EQ(mpr.LineMPR16(CPoint(0, 0), CPoint(8, 7), 1.0, 1.0, 8, 8, stack.Get()), nullptr);
  EXPECT_EQ(mpr.LineMPR16(CPoint(0, 0), CPoint(7, 7), NAN, 1.0, 8, 8, stack.Get()), nullptr);
  EXPECT_EQ(mpr.LineMPR16(CPoint(0, 0), CPoint(7, 7), 1.0, 1.0, 8, 8, eightBit.Get()), nullptr);
  EXPECT_EQ(mpr.LineMPR16(CPoint(0, 0), CPoint(7, 7), 1.0, 1.0, 8, 9, stack.Get()), nullptr);
  EXPECT_NE(mpr.LineMPR16(CPoint(0, 0), CPoint(7, 7), 1.0, 1.0, 8, 8, stack.Get()), nullptr);
  EXPECT_TRUE(g_Messages.empty());
}

}  // namespace
