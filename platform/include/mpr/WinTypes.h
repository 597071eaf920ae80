// The handful of Win32 scalar types and constants that calling code written
// against the platform expects to find. Each macro is defined only where the
// program (or <windows.h>) has not defined it already; the typedefs are the
// system's own on Windows and the same types elsewhere.
#pragma once

#include <cstdint>

#include "SystemHeaders.h"

#ifndef _WIN32
typedef int BOOL;
typedef unsigned int UINT;
typedef std::intptr_t INT_PTR;
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Message box styles and results; <windows.h>, where it comes first, has them.
#ifndef MB_OK
#define MB_OK 0x00000000U
#endif
#ifndef IDOK
#define IDOK 1
#endif
