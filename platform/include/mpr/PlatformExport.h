// Import/export decoration shared by every library of the project. Each library
// defines its own API macro from these, keyed on a "building me" definition.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#define MPR_DECL_EXPORT __declspec(dllexport)
#define MPR_DECL_IMPORT __declspec(dllimport)
#else
#define MPR_DECL_EXPORT __attribute__((visibility("default")))
#define MPR_DECL_IMPORT __attribute__((visibility("default")))
#endif

#if defined(MPR_STATIC)
#define MPR_PLATFORM_API
#elif defined(MPR_BUILDING_PLATFORM)
#define MPR_PLATFORM_API MPR_DECL_EXPORT
#else
#define MPR_PLATFORM_API MPR_DECL_IMPORT
#endif
