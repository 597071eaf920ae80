// The tracking allocator: new with the source file and line of the
// allocation. Blocks come from the ordinary global allocator, so they are
// released with plain delete / delete[]. The file and line go to an
// allocation observer that a host program or a test can install.
#pragma once

#include <cstddef>

#include "PlatformExport.h"

// Called for every tracked allocation, after it succeeded.
typedef void (*MPR_ALLOC_OBSERVER)(std::size_t nSize, const char* lpszFileName, int nLine);

// Returns the previous observer; null means none.
MPR_PLATFORM_API MPR_ALLOC_OBSERVER MprSetAllocationObserver(MPR_ALLOC_OBSERVER pfnObserver);

MPR_PLATFORM_API void* operator new(std::size_t nSize, const char* lpszFileName, int nLine);
MPR_PLATFORM_API void* operator new[](std::size_t nSize, const char* lpszFileName, int nLine);
// Only reached when a constructor throws during a tracked new.
MPR_PLATFORM_API void operator delete(void* p, const char* lpszFileName, int nLine) noexcept;
MPR_PLATFORM_API void operator delete[](void* p, const char* lpszFileName, int nLine) noexcept;
