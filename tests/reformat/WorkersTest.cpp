// Cross-sections drawn on threads kept in a Workers object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include "UnderValgrind.h"

// AddressSanitizer's allocator (GCC 12's) does not lock itself across
// fork(): a child forked while another thread allocates may wait forever
// on the allocator's lock, in the first malloc of its own, whatever the
// library does. ThreadSanitizer's does, and runs the test in full.
#if defined(__SANITIZE_ADDRESS__)
#define MPR_FORK_WHILE_ALLOCATING 0
#else
#define MPR_FORK_WHILE_ALLOCATING 1
#endif

#include "ReformatStack.h"

namespace {

using namespace reformat_test;

const rf::Point2 kArch[] = {{4.0, 30.0}, {9.0, 12.0}, {22.0, 5.0}, {36.0, 11.0}, {41.0, 29.0}};

CStack<std::uint8_t> MakeStack() {
  return CStack<std::uint8_t>(60, 50, {0.0, 1.0, 2.0, 3.5, 4.0, 5.0}, 1.0, 1.0,
                              [](int x, int y, int k) { return (x * 7 + y * 3 + k * 40) % 251; });
}

// Requests of different shapes in turn on the same workers: many cuts with a
// slab, a few wide ones, and a single cut (fewer cuts than threads).
std::vector<rf::CrossSectionOptions> Requests() {
  std::vector<rf::CrossSectionOptions> requests(3);
  requests[0].interval = 1.5;
  requests[0].width = 20.0;
  requests[0].section.slabThickness = 3.0;
  requests[1].interval = 7.0;
  requests[1].width = 35.0;
  requests[1].section.rowPitch = 0.4;
  requests[2].interval = 500.0;
  requests[2].width = 10.0;
  return requests;
}

void ExpectSameCuts(const rf::CrossSectionResult& a, const rf::CrossSectionResult& b) {
  EXPECT_EQ(a.image.bytes, b.image.bytes);
  EXPECT_EQ(a.image.depth, b.image.depth);
  ASSERT_EQ(a.cuts.size(), b.cuts.size());
  for (std::size_t k = 0; k < a.cuts.size(); ++k) {
    EXPECT_EQ(a.cuts[k].x, b.cuts[k].x);
    EXPECT_EQ(a.cuts[k].arc, b.cuts[k].arc);
  }
  EXPECT_EQ(a.rowPositions, b.rowPositions);
}

class ReformatWorkersTest : public ::testing::TestWithParam<int> {};

// Kept threads draw the bytes one thread draws, request after request, and
// a refused request in between writes nothing and leaves them serving.
TEST_P(ReformatWorkersTest, KeptThreadsChangeNoPixel) {
  const CStack<std::uint8_t> stack = MakeStack();
  rf::Workers workers(GetParam());
  EXPECT_EQ(workers.Threads(), GetParam());
  const rf::Path path{kArch, 5, rf::PathShape::Smooth};
  for (int nPass = 0; nPass < 2; ++nPass) {
    for (rf::CrossSectionOptions options : Requests()) {
      rf::CrossSectionResult one;
      ASSERT_TRUE(rf::CrossSections(stack.View(), path, options, &one).ok());
      options.workers = &workers;
      rf::CrossSectionResult kept;
      const rf::Status status = rf::CrossSections(stack.View(), path, options, &kept);
      ASSERT_TRUE(status.ok()) << status.message;
      ExpectSameCuts(one, kept);
    }
    rf::CrossSectionOptions refused = Requests()[0];
    refused.workers = &workers;
    refused.width = -1.0;
    rf::CrossSectionResult untouched;
    EXPECT_EQ(rf::CrossSections(stack.View(), path, refused, &untouched).code,
              rf::StatusCode::InvalidArgument);
    EXPECT_TRUE(untouched.image.bytes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ReformatWorkersTest, ::testing::Values(1, 2, 3, 8, 64));

// Calls that share one Workers take turns and each gets its own cuts.
TEST(ReformatWorkersSharingTest, CallsFromSeveralThreadsTakeTurns) {
  const CStack<std::uint8_t> stack = MakeStack();
  const rf::Path path{kArch, 5, rf::PathShape::Smooth};
  const std::vector<rf::CrossSectionOptions> requests = Requests();
  std::vector<rf::CrossSectionResult> serial(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(rf::CrossSections(stack.View(), path, requests[i], &serial[i]).ok());
  }
  rf::Workers workers(3);
  constexpr int kCallers = 4;
  constexpr int kCalls = 6;
  std::vector<int> nMismatches(kCallers, 0);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; i < kCalls; ++i) {
        const std::size_t r = static_cast<std::size_t>(c + i) % requests.size();
        rf::CrossSectionOptions options = requests[r];
        options.workers = &workers;
        rf::CrossSectionResult result;
        const bool bSame = rf::CrossSections(stack.View(), path, options, &result).ok() &&
                           result.image.bytes == serial[r].image.bytes;
        nMismatches[static_cast<std::size_t>(c)] += bSame ? 0 : 1;
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  EXPECT_EQ(nMismatches, std::vector<int>(kCallers, 0));
}

// A request that keeps the threads busy for a while: many cuts, many rows,
// a slab.
rf::CrossSectionOptions LongRequest() {
  rf::CrossSectionOptions options;
  options.interval = 0.05;
  options.width = 20.0;
  options.section.rowPitch = 0.02;
  options.section.slabThickness = 2.0;
  options.section.slabStep = 0.25;
  return options;
}

// Destroying the object waits for the call running on it, which then ends
// with the bytes one thread draws (a use after free otherwise, which the
// sanitizer builds report).
TEST(ReformatWorkersSharingTest, DestroyingWaitsForTheCallRunningOnIt) {
  const CStack<std::uint8_t> stack = MakeStack();
  const rf::Path path{kArch, 5, rf::PathShape::Smooth};
  rf::CrossSectionOptions options = LongRequest();
  rf::CrossSectionResult one;
  ASSERT_TRUE(rf::CrossSections(stack.View(), path, options, &one).ok());
  auto* pWorkers = new rf::Workers(3);
  options.workers = pWorkers;
  std::atomic<bool> bStarted{false};
  rf::Status status;
  rf::CrossSectionResult kept;
  std::thread caller([&] {
    bStarted = true;
    status = rf::CrossSections(stack.View(), path, options, &kept);
  });
  while (!bStarted) {
    std::this_thread::yield();
  }
  // Only an order, no time is checked: the call is well inside by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  delete pWorkers;
  caller.join();
  ASSERT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(kept.image.bytes, one.image.bytes);
}

#if !defined(_WIN32)
// The child's exit status, or -1 when it had to be killed: a child that
// hangs fails the test within a few seconds instead of hanging it.
int WaitForChild(pid_t child) {
  int nStatus = 0;
  for (int nWait = 0; nWait < 100; ++nWait) {
    if (waitpid(child, &nStatus, WNOHANG) == child) {
      return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(child, SIGKILL);
  waitpid(child, &nStatus, 0);
  return -1;
}

// A child made by fork() has none of its parent's kept threads, and its copy
// of their locks may be held by a parent thread that was inside a call: its
// calls draw on the calling thread alone instead of waiting, and destroying
// the copy lets go of it. Forked while the object is idle and while another
// thread calls it over and over.
TEST(ReformatWorkersSharingTest, ForkedChildNeverWaitsOnTheParentsWorkers) {
  if (MPR_UNDER_VALGRIND()) {
    // The child's copy holds the records of threads it does not have, which
    // memcheck reports as lost when the child ends.
    GTEST_SKIP() << "memcheck counts the parent's thread records in the child as lost";
  }
  const CStack<std::uint8_t> stack = MakeStack();
  const rf::Path path{kArch, 5, rf::PathShape::Smooth};
  rf::CrossSectionOptions options = Requests()[0];
  rf::CrossSectionResult one;
  ASSERT_TRUE(rf::CrossSections(stack.View(), path, options, &one).ok());
  auto* pWorkers = new rf::Workers(3);
  options.workers = pWorkers;
  std::atomic<bool> bStop{false};
  std::atomic<int> nCalls{0};
  std::thread busy;
  const int kForks = MPR_FORK_WHILE_ALLOCATING ? 8 : 1;
  std::vector<int> statuses;
  for (int f = 0; f < kForks; ++f) {
    if (f == 1) {
      busy = std::thread([&] {
        while (!bStop) {
          rf::CrossSectionResult result;
          rf::CrossSections(stack.View(), path, options, &result);
          ++nCalls;
        }
      });
      while (nCalls == 0) {
        std::this_thread::yield();
      }
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rf::CrossSectionResult inChild;
      const bool bSame = rf::CrossSections(stack.View(), path, options, &inChild).ok() &&
                         inChild.image.bytes == one.image.bytes && pWorkers->Threads() == 1;
      delete pWorkers;
      _exit(bSame ? 0 : 1);
    }
    statuses.push_back(WaitForChild(child));
  }
  bStop = true;
  if (busy.joinable()) {
    busy.join();
  }
  EXPECT_EQ(statuses, std::vector<int>(kForks, 0)) << "-1: the child hung and was killed";
  EXPECT_EQ(pWorkers->Threads(), 3);
  delete pWorkers;
}
#endif

TEST(ReformatWorkersSharingTest, CountIsClampedToOneToSixtyFour) {
  EXPECT_EQ(rf::Workers(0).Threads(), 1);
  EXPECT_EQ(rf::Workers(-3).Threads(), 1);
  const int nMany = rf::Workers(1000).Threads();
  EXPECT_GE(nMany, 1);
  EXPECT_LE(nMany, 64);
}

}  // namespace
