// The instruction-set copies of the fast paths that this build and processor
// run, for the tests that compare each with the plain forms.
#pragma once

#include <vector>

#include "Kernels.h"

inline std::vector<mpr::eKERNEL> KernelsToTest() {
  std::vector<mpr::eKERNEL> vKernels = {mpr::eKERNEL::Portable};
  for (mpr::eKERNEL nKernel : {mpr::eKERNEL::Avx2, mpr::eKERNEL::Avx512}) {
    if (mpr::KernelAvailable(nKernel)) {
      vKernels.push_back(nKernel);
    }
  }
  return vKernels;
}
