// Helpers shared by the reslice members across the library's folders; none of
// this is exported.
#pragma once

#include "MPRAPI.h"
#include "TrackingNew.h"

namespace mpr {

// Every allocation of the library is recorded under the name of the file that
// declares CMPR, wherever the code that makes it lives.
constexpr const char kTrackedFile[] = "MPRAPI.cpp";

}  // namespace mpr

#define MPR_NEW new (mpr::kTrackedFile, __LINE__)
#define MPR_ASSERT(f) ASSERT_IN_FILE(f, mpr::kTrackedFile)
