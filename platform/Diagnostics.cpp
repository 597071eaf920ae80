#include "Diagnostics.h"

#include <atomic>
#include <cstdio>

namespace {
void DefaultAssertReport(const char* lpszFileName, int nLine) {
  std::fprintf(stderr, "assertion failed: %s(%d)\n", lpszFileName != nullptr ? lpszFileName : "?", nLine);
}

int DefaultMessageBox(const char* lpszText, UINT /*nType*/) {
  std::fprintf(stderr, "message: %s\n", lpszText != nullptr ? lpszText : "");
  return IDOK;
}

std::atomic<MPR_ASSERT_HANDLER> g_pfnAssert{&DefaultAssertReport};
std::atomic<MPR_MESSAGEBOX_HANDLER> g_pfnMessageBox{&DefaultMessageBox};
}  // namespace

MPR_ASSERT_HANDLER MprSetAssertReportHandler(MPR_ASSERT_HANDLER pfnHandler) {
  return g_pfnAssert.exchange(pfnHandler != nullptr ? pfnHandler : &DefaultAssertReport);
}

MPR_MESSAGEBOX_HANDLER MprSetMessageBoxHandler(MPR_MESSAGEBOX_HANDLER pfnHandler) {
  return g_pfnMessageBox.exchange(pfnHandler != nullptr ? pfnHandler : &DefaultMessageBox);
}

BOOL AfxAssertFailedLine(const char* lpszFileName, int nLine) {
  g_pfnAssert.load()(lpszFileName, nLine);
  return FALSE;
}

int AfxMessageBox(const char* lpszText, UINT nType, UINT /*nIDHelp*/) {
  return g_pfnMessageBox.load()(lpszText, nType);
}
