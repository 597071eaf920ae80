// Live and peak bytes of every operator new of the program (the library's
// own included where it shares the program's allocator, as on Linux).
#pragma once

namespace allocation_count {

// Starts a new peak at the bytes live now, and returns them.
long long StartPeak();
// The most bytes live at once since StartPeak.
long long Peak();

}  // namespace allocation_count
