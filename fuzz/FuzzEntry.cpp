// libFuzzer's entry point for one harness, chosen when the executable is
// built (MPR_FUZZ_HARNESS names the harness function).
#include <cstddef>
#include <cstdint>

#include "Harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  return mpr_fuzz::MPR_FUZZ_HARNESS(pData, nSize);
}
