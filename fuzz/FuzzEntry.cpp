// libFuzzer's entry point for one harness, chosen when the executable is
// built (MPR_FUZZ_HARNESS names the harness function).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Harnesses.h"

namespace {

// The memory limits every run keeps unless its command line sets them: 2 GB
// of resident memory, and 1 GB for one allocation. An input that makes the
// library ask for more is a finding, not a slow run.
const char* const kDefaultLimits[] = {"-rss_limit_mb=2048", "-malloc_limit_mb=1024"};

bool HasFlag(int nArgs, char** ppArgs, const char* lpszFlag) {
  const std::size_t nName = std::strchr(lpszFlag, '=') - lpszFlag + 1;
  for (int i = 1; i < nArgs; ++i) {
    if (std::strncmp(ppArgs[i], lpszFlag, nName) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Called by libFuzzer before it reads its flags: appends the default limits
// the command line leaves out.
extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  static std::vector<char*> s_args;
  s_args.assign(*pArgv, *pArgv + *pArgc);
  for (const char* lpszLimit : kDefaultLimits) {
    if (!HasFlag(*pArgc, *pArgv, lpszLimit)) {
      s_args.push_back(const_cast<char*>(lpszLimit));
    }
  }
  s_args.push_back(nullptr);
  *pArgc = static_cast<int>(s_args.size()) - 1;
  *pArgv = s_args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  return mpr_fuzz::MPR_FUZZ_HARNESS(pData, nSize);
}
