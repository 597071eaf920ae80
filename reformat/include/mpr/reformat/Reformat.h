// mpr::reformat: sections, curved (panoramic) reformats, slabs and
// cross-sections of any stack of parallel slices, in physical geometry.
// Depends on nothing beyond the C++17 standard library; keeps no state;
// every entry may be called from any number of threads at once.
#pragma once

#include "mpr/reformat/Centreline.h"
#include "mpr/reformat/CrossSections.h"
#include "mpr/reformat/CurvedReformat.h"
#include "mpr/reformat/LinkedViews.h"
#include "mpr/reformat/Path.h"
#include "mpr/reformat/Plane.h"
#include "mpr/reformat/Section.h"
#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"
#include "mpr/reformat/Workers.h"
