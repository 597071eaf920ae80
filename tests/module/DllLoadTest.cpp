// Loads and unloads libmpr.dll at run time; the program does not import it.
#include "SystemHeaders.h"

#include <gtest/gtest.h>

#include "ModuleState.h"

// Loading gives the library its place in the platform's resource chain for as
// long as it stays loaded, and the last unload takes it out again.
TEST(DllLoad, ResourceChainFollowsLoadAndUnload) {
  ASSERT_EQ(::GetModuleHandleA("libmpr.dll"), nullptr) << "the program must not import libmpr.dll";
  HMODULE hFirst = ::LoadLibraryA("libmpr.dll");
  ASSERT_NE(hFirst, nullptr) << "error " << ::GetLastError();
  EXPECT_TRUE(MprIsModuleInResourceChain(hFirst));

  HMODULE hSecond = ::LoadLibraryA("libmpr.dll");
  EXPECT_EQ(hSecond, hFirst);
  EXPECT_TRUE(::FreeLibrary(hSecond));
  EXPECT_TRUE(MprIsModuleInResourceChain(hFirst));

  EXPECT_TRUE(::FreeLibrary(hFirst));
  EXPECT_EQ(::GetModuleHandleA("libmpr.dll"), nullptr);
  EXPECT_FALSE(MprIsModuleInResourceChain(hFirst));
}
