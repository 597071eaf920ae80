// Everything of the platform layer in one include.
#pragma once

#include "Diagnostics.h"
#include "List.h"
#include "ModuleState.h"
#include "PlatformExport.h"
#include "Point.h"
#include "PtrList.h"
#include "Rect.h"
#include "TrackingNew.h"
#include "WinTypes.h"
