// A cancellation flag stops a call: it returns Cancelled, names the flag,
// and leaves the caller's result as it was, whether the flag was set before
// the call or while it ran.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "ReformatStack.h"

namespace {

using namespace reformat_test;

// Each case runs one of two calls, Section or CrossSections, on a small synthetic stack with an
// atomic flag wired into the options. The flag is set before the call, or by a helper thread while
// the call works. Result objects get marker values beforehand, so a write by the cancelled call
// shows up. A separate test compares a run that has a clear flag with one that has none.
struct tagCANCEL_CASE {
  const char* pszName;
  bool bCross;
  int nThreads;
  bool bWhileRunning;  // set from another thread once the call is under way
};

void PrintTo(const tagCANCEL_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatCancelTest : public ::testing::TestWithParam<tagCANCEL_CASE> {};

TEST_P(ReformatCancelTest, ReturnsCancelledAndWritesNothing) {
  const tagCANCEL_CASE& c = GetParam();
  const CStack<std::uint8_t> stack(60, 50, {0.0, 1.0, 2.0, 3.5, 4.0, 5.0}, 1.0, 1.0,
                                   [](int x, int y, int k) { return (x * 7 + y * 3 + k * 40) % 251; });
  const rf::Point2 arch[] = {{4.0, 30.0}, {9.0, 12.0}, {22.0, 5.0}, {36.0, 11.0}, {41.0, 29.0}};
  const rf::Path path{arch, 5, rf::PathShape::Smooth};
  // Long enough that the flag, set a moment in, finds it running.
  rf::CrossSectionOptions options;
  options.interval = 0.05;
  options.width = 20.0;
  options.threads = c.nThreads;
  // Section is handed only options.section, so interval, width and threads matter to the cuts
  // alone. A single section must therefore be made slow by its own grid: columns 0.01 apart
  // instead of 1.0.
  options.section.columnStep = c.bCross ? 1.0 : 0.01;
  options.section.rowPitch = 0.002;
  options.section.slabThickness = 10.0;
  options.section.slabStep = 0.1;
  std::atomic<bool> cancel{!c.bWhileRunning};
  options.section.cancel = &cancel;

  rf::SectionResult section;
  section.rowPositions = {1.5};
  rf::CrossSectionResult cuts;
  cuts.image.depth = 5;
  std::thread setter;
  if (c.bWhileRunning) {
    setter = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cancel = true;
    });
  }
  const rf::Status status = c.bCross ? rf::CrossSections(stack.View(), path, options, &cuts)
                                     : rf::Section(stack.View(), path, options.section, &section);
  // The helper writes to cancel by reference, so it must be joined before cancel goes out of
  // scope; destroying a joinable std::thread would also end the program. Without a helper,
  // joinable() is false.
  if (setter.joinable()) {
    setter.join();
  }
  EXPECT_EQ(status.code, rf::StatusCode::Cancelled) << status.message;
  // The name follows the nesting of the caller's options: CrossSections finds the flag inside its
  // section member, while Section receives that member as its whole options.
  EXPECT_EQ(std::string(status.argument), c.bCross ? "options.section.cancel" : "options.cancel");
  EXPECT_EQ(section.rowPositions, std::vector<double>{1.5});
  EXPECT_TRUE(section.image.bytes.empty());
  EXPECT_EQ(cuts.image.depth, 5);
  EXPECT_TRUE(cuts.cuts.empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, ReformatCancelTest,
                         ::testing::Values(tagCANCEL_CASE{"SectionSetBefore", false, 1, false},
                                           tagCANCEL_CASE{"SectionSetWhileRunning", false, 1, true},
                                           tagCANCEL_CASE{"CutsSetBefore", true, 1, false},
                                           tagCANCEL_CASE{"CutsSetWhileRunning", true, 1, true},
                                           tagCANCEL_CASE{"CutsOnThreadsSetWhileRunning", true, 3, true}),
                         [](const ::testing::TestParamInfo<tagCANCEL_CASE>& info) {
                           return std::string(info.param.pszName);
                         });

// A flag that stays clear changes nothing.
TEST(ReformatCancelFlagTest, AClearFlagGivesTheSameBytes) {
  const CStack<std::int16_t> stack(16, 12, {0.0, 1.0, 2.0, 3.0}, 1.0, 1.0,
                                   [](int x, int y, int k) { return x + y * 5 + k * 9; });
  const rf::Point2 points[] = {{1.0, 1.0}, {14.0, 10.0}, {3.0, 9.0}};
  const rf::Path path{points, 3, rf::PathShape::Straight};
  rf::SectionOptions options;
  options.slabThickness = 2.0;
  rf::SectionResult plain;
  ASSERT_TRUE(rf::Section(stack.View(), path, options, &plain).ok());
  const std::atomic<bool> cancel{false};
  // The flag is a const atomic here, so the call can only read it.
  options.cancel = &cancel;
  rf::SectionResult watched;
  ASSERT_TRUE(rf::Section(stack.View(), path, options, &watched).ok());
  EXPECT_EQ(watched.image.bytes, plain.image.bytes);
}

}  // namespace
