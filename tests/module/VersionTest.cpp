#include <gtest/gtest.h>

#include <cstring>

#include "MPRAPI.h"

// The version number and text are fixed constants, and the text is one
// static string.
TEST(Version, NumberAndTextAreTheFixedConstants) {
  EXPECT_EQ(GetSoftwareVersion(), 257);
  EXPECT_EQ(GetSoftwareVersion(), 257);
  const char* pFirst = GetSoftwareVersionString();
  ASSERT_NE(pFirst, nullptr);
  EXPECT_STREQ(pFirst, "1.0.1.0");
  EXPECT_EQ(GetSoftwareVersionString(), pFirst);
}

// Every hook returns at once for any arguments, a null text included.
TEST(LogHooks, AcceptAnyArgumentsAndDoNothing) {
  _debug(nullptr);
  _debug("%s %d", "x", 1);
  _fdebug(nullptr);
  _fdebug("text");
  _info(nullptr, 1, 2.0, "three");
  _warning("%n%n%n");  // never formatted, so a hostile format is harmless
  _error(nullptr);
  _fatal("%s", nullptr);
  EXPECT_EQ(GetSoftwareVersion(), 257);
}
