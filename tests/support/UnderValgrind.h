// Whether the test runs under valgrind, whose own mappings and allocator
// make address-space bounds and resident-memory peaks meaningless.
#pragma once

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define MPR_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#endif
#endif
#ifndef MPR_UNDER_VALGRIND
#define MPR_UNDER_VALGRIND() false
#endif
