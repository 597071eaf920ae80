// The patient-space reformats of mpr._reformat: planes at any angle, the
// linked orthogonal views, and reformats along 3-D centrelines.
#pragma once

#include <pybind11/pybind11.h>

namespace mpr::reformat {
class Workers;
}

namespace mprpy {

// The library's threads held by an mpr.Workers (null for None); the type
// lives with the module that defines it.
using WorkersOf = mpr::reformat::Workers* (*)(const pybind11::handle& workers);

// Adds plane, curved_reformat, centreline_sections and orthogonal_views to m.
void DefinePlanes(pybind11::module_& m, WorkersOf workersOf);

}  // namespace mprpy
