// Live and peak heap bytes of the program, counted by replacing the global
// operator new and delete (glibc only: sizes come from malloc_usable_size).
#pragma once

#include <cstddef>

// False where the counters are not built; the others then return 0.
bool PeakMemoryAvailable();
std::size_t LiveHeapBytes();
// The largest LiveHeapBytes() since the last ResetPeakHeap().
std::size_t PeakHeapBytes();
void ResetPeakHeap();
