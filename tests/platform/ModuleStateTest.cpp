#include <gtest/gtest.h>

#include "ModuleState.h"

// The resource chain holds a module from its start-up to its clean-up, once
// however often it starts, keeps other modules apart, and refuses a null
// handle. The handles are never dereferenced, so any distinct addresses do.
TEST(ModuleState, ChainFollowsStartupAndCleanup) {
  int nFirst = 0;
  int nSecond = 0;
  MPR_MODULE_HANDLE hFirst = &nFirst;
  MPR_MODULE_HANDLE hSecond = &nSecond;
  EXPECT_FALSE(MprIsModuleInResourceChain(hFirst));
  EXPECT_TRUE(MprModuleStartup(hFirst));
  EXPECT_TRUE(MprModuleStartup(hSecond));
  EXPECT_TRUE(MprModuleStartup(hFirst));
  EXPECT_TRUE(MprIsModuleInResourceChain(hFirst));
  EXPECT_TRUE(MprIsModuleInResourceChain(hSecond));

  MprModuleCleanup(hFirst);
  EXPECT_FALSE(MprIsModuleInResourceChain(hFirst));
  EXPECT_TRUE(MprIsModuleInResourceChain(hSecond));
  MprModuleCleanup(hFirst);
  MprModuleCleanup(hSecond);
  EXPECT_FALSE(MprIsModuleInResourceChain(hSecond));

  EXPECT_FALSE(MprModuleStartup(nullptr));
  EXPECT_FALSE(MprIsModuleInResourceChain(nullptr));
  MprModuleCleanup(nullptr);
}
