// The instruction-set copies of the fast paths that this build and processor
// run, for the tests that compare each with the plain forms.
#pragma once

#include <vector>

#include "Kernels.h"

inline std::vector<mpr::eKERNEL> KernelsToTest() {
  std::vector<mpr::eKERNEL> vKernels = {mpr::eKERNEL::Portable};
  if (mpr::KernelAvailable(mpr::eKERNEL::Avx2)) {
    vKernels.push_back(mpr::eKERNEL::Avx2);
  }
  return vKernels;
}
