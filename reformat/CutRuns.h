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
class CCutRuns {
 public:
  // nThreads >= 1 runs of nearly equal length over cuts [0, nCuts), run t
  // for thread t.
  CCutRuns(std::size_t nCuts, std::size_t nThreads);
  CCutRuns(const CCutRuns&) = delete;
  CCutRuns& operator=(const CCutRuns&) = delete;

  // The next cut for thread nThread (< nThreads) into *pCut; false once
  // every cut has been handed out. Safe to call from all threads at once.
  bool Next(std::size_t nThread, std::size_t* pCut);

 private:
  // A line each, so that a thread taking from its own run does not pull
  // its neighbours' runs out of their caches.
  struct alignas(64) tagRUN {
    std::mutex lock;
    std::size_t nNext = 0;
    std::size_t nEnd = 0;
  };

  bool Steal(std::size_t nThread, std::size_t* pCut);

  std::unique_ptr<tagRUN[]> m_pRuns;
  std::size_t m_nRuns;
};

}  // namespace mpr::reformat::detail
