// The assertion report and the application message box. Both go through a
// handler that a host program or a test can replace. On Windows the defaults
// are the system's: the report goes to the debugger output and the box is a
// MessageBoxA. Elsewhere they write one line to standard error and carry on,
// so a library call never stops a headless program.
#pragma once

#include "PlatformExport.h"
#include "WinTypes.h"

// Receives the file and line of a failed check.
typedef void (*MPR_ASSERT_HANDLER)(const char* lpszFileName, int nLine);
// Receives the text (narrow, in the application's code page) and the style
// flags; returns the button the user chose.
typedef int (*MPR_MESSAGEBOX_HANDLER)(const char* lpszText, UINT nType);

// Each setter returns the previous handler; null restores the default.
MPR_PLATFORM_API MPR_ASSERT_HANDLER MprSetAssertReportHandler(MPR_ASSERT_HANDLER pfnHandler);
MPR_PLATFORM_API MPR_MESSAGEBOX_HANDLER MprSetMessageBoxHandler(MPR_MESSAGEBOX_HANDLER pfnHandler);

// Reports a failed check at lpszFileName:nLine; always returns FALSE so that it
// can sit inside an expression.
MPR_PLATFORM_API BOOL AfxAssertFailedLine(const char* lpszFileName, int nLine);

// Shows lpszText in a modal box and returns the chosen button (IDOK for MB_OK).
MPR_PLATFORM_API int AfxMessageBox(const char* lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The platform's checks under names of its own, which the inline templates of
// these headers use: they report through the handler above whatever ASSERT
// the including program defines.
#ifndef NDEBUG
#define MPR_PLATFORM_ASSERT(f) ((void)((f) || AfxAssertFailedLine(__FILE__, __LINE__)))
#define MPR_PLATFORM_ASSERT_IN_FILE(f, file) ((void)((f) || AfxAssertFailedLine((file), __LINE__)))
#else
#define MPR_PLATFORM_ASSERT(f) ((void)0)
#define MPR_PLATFORM_ASSERT_IN_FILE(f, file) ((void)0)
#endif

// MFC's names for them, defined only where the program has none of its own
// (MFC's, or a test framework's). A program that defines ASSERT after
// including these headers must #undef it first.
#ifndef ASSERT
#define ASSERT(f) MPR_PLATFORM_ASSERT(f)
#endif
#ifndef ASSERT_IN_FILE
// Reports under a given file name instead of the one being compiled.
#define ASSERT_IN_FILE(f, file) MPR_PLATFORM_ASSERT_IN_FILE(f, file)
#endif
