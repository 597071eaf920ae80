#include "FileReading.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "UnderValgrind.h"

namespace mpr::series {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// What a bounded child manages to allocate: 0 when the block is refused, 1
// when it is had, 2 when no bound could be set.
int AllocateInBoundedChild(double bound, double block) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!LimitAddressSpace(bound)) {
      ::_exit(2);
    }
    try {
      std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(block)]);
      // Touched, so that no lazy allocator can pretend to have it.
      std::memset(bytes.get(), 1, static_cast<std::size_t>(block));
      ::_exit(bytes[0] == 1 ? 1 : 3);
    } catch (const std::bad_alloc&) {
      ::_exit(0);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A bounded process gets what its bound leaves room for, and is refused
// what is far beyond it: a decoder cannot take more than the bound allows.
TEST(AddressSpaceLimit, RefusesWhatIsBeyondTheBound) {
  if (MPR_UNDER_VALGRIND()) {
    GTEST_SKIP() << "valgrind maps its own memory into the bounded process";
  }
  const int beyond = AllocateInBoundedChild(64 * kMiB, 4096 * kMiB);
  if (beyond == 2) {
    GTEST_SKIP() << "no address space bound here (a sanitizer build?)";
  }
  EXPECT_EQ(beyond, 0);
  EXPECT_EQ(AllocateInBoundedChild(64 * kMiB, 48 * kMiB), 1);
}

}  // namespace
}  // namespace mpr::series
