// The library's entry point on Windows: loading gives the module its place in
// the platform's resource chain and unloading takes it out again. Nothing
// else happens here, and no entry point switches to the library's own module
// state, so what the library shows belongs to the calling application. Only
// the Windows DLL is built with this file; a shared object needs no entry
// point.
#ifdef _WIN32
#include "SystemHeaders.h"

#include "ModuleState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      return MprModuleStartup(hInstance);
    case DLL_PROCESS_DETACH:
      MprModuleCleanup(hInstance);
      break;
    default:
      break;
  }
  return TRUE;
}
#endif
