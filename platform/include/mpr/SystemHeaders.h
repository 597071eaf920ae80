// On Windows the platform's point, rectangle and scalar types are the
// system's own, so a viewer's code can include <windows.h> and these headers
// in either order. Lean and without the min/max macros, which would break
// std::min and std::max in every file that includes the library.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
