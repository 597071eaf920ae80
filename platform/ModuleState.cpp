#include "ModuleState.h"

#include <atomic>
#include <new>

namespace {
struct tagMODULE_STATE {
  MPR_MODULE_HANDLE hModule;
  tagMODULE_STATE* pNext;
};

// Entry points run under the loader's lock, but queries may come from any
// thread. A spin lock needs no constructor, so it is ready before any module
// starts, and it works with every thread model of the toolchains.
std::atomic_flag g_chainLock = ATOMIC_FLAG_INIT;
tagMODULE_STATE* g_pChainHead = nullptr;

class CChainLock {
 public:
  CChainLock() {
    while (g_chainLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~CChainLock() { g_chainLock.clear(std::memory_order_release); }
  CChainLock(const CChainLock&) = delete;
  CChainLock& operator=(const CChainLock&) = delete;
};

tagMODULE_STATE** FindLink(MPR_MODULE_HANDLE hModule) {
  tagMODULE_STATE** ppLink = &g_pChainHead;
  while (*ppLink != nullptr && (*ppLink)->hModule != hModule) {
    ppLink = &(*ppLink)->pNext;
  }
  return ppLink;
}
}  // namespace

BOOL MprModuleStartup(MPR_MODULE_HANDLE hModule) {
  if (hModule == nullptr) {
    return FALSE;
  }
  CChainLock lock;
  if (*FindLink(hModule) != nullptr) {
    return TRUE;
  }
  // A failed load is reported to the loader rather than thrown through it.
  tagMODULE_STATE* pState = new (std::nothrow) tagMODULE_STATE{hModule, g_pChainHead};
  if (pState == nullptr) {
    return FALSE;
  }
  g_pChainHead = pState;
  return TRUE;
}

void MprModuleCleanup(MPR_MODULE_HANDLE hModule) {
  if (hModule == nullptr) {
    return;
  }
  CChainLock lock;
  tagMODULE_STATE** ppLink = FindLink(hModule);
  if (tagMODULE_STATE* pState = *ppLink) {
    *ppLink = pState->pNext;
    delete pState;
  }
}

BOOL MprIsModuleInResourceChain(MPR_MODULE_HANDLE hModule) {
  if (hModule == nullptr) {
    return FALSE;
  }
  CChainLock lock;
  return *FindLink(hModule) != nullptr ? TRUE : FALSE;
}
