// Replaces the message box and the assertion report for the life of one
// object and records what the library reports through them.
#pragma once

#include <string>
#include <vector>

#include "Diagnostics.h"

class CDiagnosticsCapture {
 public:
  struct tagMESSAGE {
    std::string strText;  // the bytes as passed, in the application's code page
    UINT nType;
  };
  struct tagASSERTION {
    std::string strFile;
    int nLine;
  };

  CDiagnosticsCapture() {
    Messages().clear();
    Assertions().clear();
    m_pfnPrevBox = MprSetMessageBoxHandler(&OnMessageBox);
    m_pfnPrevAssert = MprSetAssertReportHandler(&OnAssert);
  }
  ~CDiagnosticsCapture() {
    MprSetMessageBoxHandler(m_pfnPrevBox);
    MprSetAssertReportHandler(m_pfnPrevAssert);
  }
  CDiagnosticsCapture(const CDiagnosticsCapture&) = delete;
  CDiagnosticsCapture& operator=(const CDiagnosticsCapture&) = delete;

  static std::vector<tagMESSAGE>& Messages() {
    static std::vector<tagMESSAGE> s_messages;
    return s_messages;
  }
  static std::vector<tagASSERTION>& Assertions() {
    static std::vector<tagASSERTION> s_assertions;
    return s_assertions;
  }

 private:
  static int OnMessageBox(const char* lpszText, UINT nType) {
    Messages().push_back({lpszText != nullptr ? lpszText : "", nType});
    return IDOK;
  }
  static void OnAssert(const char* lpszFileName, int nLine) {
    Assertions().push_back({lpszFileName != nullptr ? lpszFileName : "", nLine});
  }

  MPR_MESSAGEBOX_HANDLER m_pfnPrevBox;
  MPR_ASSERT_HANDLER m_pfnPrevAssert;
};
