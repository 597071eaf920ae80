// METAMATRIX_API decorates what the image-matrix stand-in exports.
#pragma once

#include "PlatformExport.h"

#if defined(MPR_STATIC)
#define METAMATRIX_API
#elif defined(METAMATRIX_BUILDING)
#define METAMATRIX_API MPR_DECL_EXPORT
#else
#define METAMATRIX_API MPR_DECL_IMPORT
#endif
