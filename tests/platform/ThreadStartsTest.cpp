// The MinGW test entry's view of starting threads, on which it waits before
// the process exits (tests/support/WindowsTestMain.cpp).
#include <gtest/gtest.h>

#include "ThreadStarts.h"

namespace {

DWORD WINAPI ReturnAtOnce(LPVOID /*pParameter*/) { return 0; }

}  // namespace

// A thread created suspended exists but has not started: the entry must see
// it as starting, and as started once it runs.
TEST(TestEntry, SeesAThreadThatHasNotStartedYet) {
  ASSERT_TRUE(WaitUntilNoThreadStarting(10000));
  HANDLE hThread = CreateThread(nullptr, 0, &ReturnAtOnce, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(hThread, nullptr);
  EXPECT_FALSE(NoThreadStarting());
  ResumeThread(hThread);
  EXPECT_TRUE(WaitUntilNoThreadStarting(10000));
  WaitForSingleObject(hThread, INFINITE);
  CloseHandle(hThread);
  EXPECT_TRUE(WaitUntilNoThreadStarting(10000));
}
