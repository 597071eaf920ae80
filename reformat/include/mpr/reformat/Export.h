// MPR_REFORMAT_API decorates what libmpr_reformat exports: dllexport while the
// library itself is built, dllimport for its callers on Windows, default
// visibility elsewhere (the library hides everything else).
#pragma once

#if defined(MPR_REFORMAT_STATIC)
#define MPR_REFORMAT_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(MPR_BUILDING_REFORMAT)
#define MPR_REFORMAT_API __declspec(dllexport)
#else
#define MPR_REFORMAT_API __declspec(dllimport)
#endif
#else
#define MPR_REFORMAT_API __attribute__((visibility("default")))
#endif
