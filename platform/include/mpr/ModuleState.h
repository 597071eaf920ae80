// Per-module state of a library built on the platform, and the resource chain
// that lists the loaded libraries. A library's entry point adds its module at
// load and removes it at unload; nothing else changes the chain.
#pragma once

#include "PlatformExport.h"
#include "WinTypes.h"

// The module's instance handle (an HINSTANCE on Windows), never dereferenced.
typedef void* MPR_MODULE_HANDLE;

// Gives hModule its state and puts it at the head of the resource chain.
// FALSE for a null handle or when memory runs out; TRUE, changing nothing,
// when the module is already in the chain.
MPR_PLATFORM_API BOOL MprModuleStartup(MPR_MODULE_HANDLE hModule);

// Takes hModule out of the chain and releases its state; a module that is not
// in the chain is ignored.
MPR_PLATFORM_API void MprModuleCleanup(MPR_MODULE_HANDLE hModule);

// TRUE while hModule is in the resource chain.
MPR_PLATFORM_API BOOL MprIsModuleInResourceChain(MPR_MODULE_HANDLE hModule);
