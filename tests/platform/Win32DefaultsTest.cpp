#include "SystemHeaders.h"

#include <gtest/gtest.h>

#include <string>

#include "Diagnostics.h"

namespace {
// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text; a vectored
// handler sees it first, as a debugger would, and lets the program go on.
std::string g_strDebugOutput;

LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* pInfo) {
  const EXCEPTION_RECORD* pRecord = pInfo->ExceptionRecord;
  if (pRecord->ExceptionCode == DBG_PRINTEXCEPTION_C && pRecord->NumberParameters >= 2) {
    g_strDebugOutput.append(reinterpret_cast<const char*>(pRecord->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

// With no handler installed, a failed check is written to the debugger
// output with its file and line.
TEST(Win32Defaults, AssertionReportGoesToDebuggerOutput) {
  MPR_ASSERT_HANDLER pfnPrevious = MprSetAssertReportHandler(nullptr);
  g_strDebugOutput.clear();
  void* pHandler = ::AddVectoredExceptionHandler(1, &CaptureDebugOutput);
  ASSERT_NE(pHandler, nullptr);
  EXPECT_EQ(AfxAssertFailedLine("MPRAPI.cpp", 4242), FALSE);
  ::RemoveVectoredExceptionHandler(pHandler);
  MprSetAssertReportHandler(pfnPrevious);
  EXPECT_NE(g_strDebugOutput.find("MPRAPI.cpp(4242)"), std::string::npos) << g_strDebugOutput;
}
