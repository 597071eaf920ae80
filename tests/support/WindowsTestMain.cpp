// The test programs' entry in the MinGW build: GoogleTest's own, and then,
// before the process exits, a wait until no other thread of it is still
// starting.
//
// GoogleTest on Windows starts a watcher thread the first time a thread
// uses one of its thread-local values (a trace, a skip, a failure). A short
// test can return from main while that thread is still starting, and Wine
// (8.0) cannot end a thread at that point: as the process exits, the
// starting thread takes a signal in its start-up and faults inside Wine's
// signal handler, and the whole process dies of SIGSEGV, whatever the test
// did. A thread that has got as far as its start routine is ended cleanly,
// as on Windows, so the wait makes the exit safe rather than likelier to
// pass.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <atomic>

#include "ThreadStarts.h"

namespace {

// Threads of the process that have finished starting and not yet ended.
std::atomic<long> g_nStarted{0};

// The loader calls this in each new thread once the thread is set up, just
// before its start routine runs, and again as it ends.
void NTAPI CountThreadStarts(PVOID /*hModule*/, DWORD dwReason, PVOID /*pReserved*/) {
  if (dwReason == DLL_THREAD_ATTACH) {
    g_nStarted.fetch_add(1);
  } else if (dwReason == DLL_THREAD_DETACH) {
    g_nStarted.fetch_sub(1);
  }
}

// The loader runs the callbacks listed between .CRT$XLA and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK g_pfnCountThreadStarts =
    CountThreadStarts;

// The threads of this process besides the calling one, or -1 when they
// cannot be listed.
long OtherThreads() {
  HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) {
    return -1;
  }
  long nThreads = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore; bMore = Thread32Next(hSnapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId()) {
      ++nThreads;
    }
  }
  CloseHandle(hSnapshot);
  return nThreads;
}

}  // namespace

bool NoThreadStarting() {
  const long nOthers = OtherThreads();
  return nOthers >= 0 && nOthers <= g_nStarted.load();
}

bool WaitUntilNoThreadStarting(DWORD dwMilliseconds) {
  const ULONGLONG nDeadline = GetTickCount64() + dwMilliseconds;
  while (!NoThreadStarting()) {
    if (GetTickCount64() >= nDeadline) {
      return false;
    }
    Sleep(1);
  }
  return true;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int nResult = RUN_ALL_TESTS();
  // Bounded, so that a thread that never gets going cannot hold the result
  // back for ever; a watcher starts within milliseconds.
  static_cast<void>(WaitUntilNoThreadStarting(10000));
  return nResult;
}
