// Whether any thread of the process is still starting, as the MinGW test
// entry (WindowsTestMain.cpp) sees it before the process exits.
#pragma once

#include <windows.h>

// True when every other thread of the process has finished starting (it has
// reached its start routine); false while one is still starting, or when the
// threads cannot be listed.
bool NoThreadStarting();

// Waits until NoThreadStarting() holds, at most dwMilliseconds; returns
// whether it did.
bool WaitUntilNoThreadStarting(DWORD dwMilliseconds);
