// MPR_API decorates what libmpr exports.
#pragma once

#include "PlatformExport.h"

#if defined(MPR_STATIC)
#define MPR_API
#elif defined(MPR_BUILDING_LIBRARY)
#define MPR_API MPR_DECL_EXPORT
#else
#define MPR_API MPR_DECL_IMPORT
#endif
