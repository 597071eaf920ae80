// <windows.h> goes first: its own message box constants then stand, and the
// platform's fallbacks in WinTypes.h step aside.
#include "SystemHeaders.h"

#include "Diagnostics.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
#ifdef _WIN32
// A debug report goes to the debugger's output, where a Windows developer
// looks for it; a program without a debugger is not disturbed.
void DefaultAssertReport(const char* lpszFileName, int nLine) {
  char szLine[512];
  std::snprintf(szLine, sizeof(szLine), "assertion failed: %s(%d)\n",
                lpszFileName != nullptr ? lpszFileName : "?", nLine);
  ::OutputDebugStringA(szLine);
}

// The caption is the calling program's name: the box belongs to the
// application, not to the library that raised it.
void GetApplicationName(char* pszName, DWORD nSize) {
  char szPath[MAX_PATH] = "";
  const DWORD nLength = ::GetModuleFileNameA(nullptr, szPath, MAX_PATH);
  if (nLength == 0 || nLength >= MAX_PATH) {
    std::snprintf(pszName, nSize, "%s", "Application");
    return;
  }
  const char* pszBase = szPath;
  for (const char* p = szPath; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') {
      pszBase = p + 1;
    }
  }
  std::snprintf(pszName, nSize, "%s", pszBase);
  if (char* pszDot = std::strrchr(pszName, '.')) {
    *pszDot = '\0';
  }
}

// The texts are narrow strings in the application's code page (GBK, 936, on
// the systems the viewers run on), which is what MessageBoxA expects. Without
// an active window the box is task-modal, so it still blocks the caller's
// windows until it is closed.
int DefaultMessageBox(const char* lpszText, UINT nType) {
  char szCaption[MAX_PATH];
  GetApplicationName(szCaption, sizeof(szCaption));
  HWND hWndOwner = ::GetActiveWindow();
  if (hWndOwner == nullptr) {
    nType |= MB_TASKMODAL;
  }
  return ::MessageBoxA(hWndOwner, lpszText != nullptr ? lpszText : "", szCaption, nType);
}
#else
void DefaultAssertReport(const char* lpszFileName, int nLine) {
  std::fprintf(stderr, "assertion failed: %s(%d)\n", lpszFileName != nullptr ? lpszFileName : "?", nLine);
}

int DefaultMessageBox(const char* lpszText, UINT /*nType*/) {
  std::fprintf(stderr, "message: %s\n", lpszText != nullptr ? lpszText : "");
  return IDOK;
}
#endif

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
