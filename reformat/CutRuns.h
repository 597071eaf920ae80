// Which cut each thread of a cross-section request draws next.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace mpr::reformat::detail {

// The cuts in contiguous runs, one a thread. Neighbouring cuts read mostly
// the same cache lines of every slice (a line holds 32 pixels of a row), so
// a thread that walks a run finds most of them still in its own cache,
// where threads taking cut after cut in turn would each fetch every line
// again. Equal runs alone would leave threads idle, as cuts differ in cost
// several times over; a thread whose run is done takes the later half of the
// longest run left, which keeps runs contiguous and also takes over the run
// of a thread that never started.
class CutRuns {
 public:
  // threadCount >= 1 runs of nearly equal length over cuts [0, cuts), run t
  // for thread t.
  CutRuns(std::size_t cuts, std::size_t threadCount);
  CutRuns(const CutRuns&) = delete;
  CutRuns& operator=(const CutRuns&) = delete;

  // The next cut for thread thread (< threadCount) into *cut; false once
  // every cut has been handed out. Safe to call from all threads at once.
  bool Next(std::size_t thread, std::size_t* cut);

 private:
  // A line each, so that a thread taking from its own run does not pull
  // its neighbours' runs out of their caches.
  struct alignas(64) CutRun {
    std::mutex lock;
    std::size_t next = 0;
    std::size_t end = 0;
  };

  bool Steal(std::size_t thread, std::size_t* cut);

  std::unique_ptr<CutRun[]> runs_;
  std::size_t runCount_;
};

}  // namespace mpr::reformat::detail
