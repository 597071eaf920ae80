#include "CutRuns.h"

namespace mpr::reformat::detail {

CutRuns::CutRuns(std::size_t cuts, std::size_t threadCount)
    : runs_(new CutRun[threadCount]), runCount_(threadCount) {
  // The first cuts % threadCount runs one cut longer; no product that could
  // overflow.
  const std::size_t each = cuts / threadCount;
  const std::size_t longer = cuts % threadCount;
  std::size_t first = 0;
  for (std::size_t t = 0; t < threadCount; ++t) {
    runs_[t].next = first;
    first += each + (t < longer ? 1 : 0);
    runs_[t].end = first;
  }
}

bool CutRuns::Next(std::size_t thread, std::size_t* cut) {
  {
    CutRun& run = runs_[thread];
    std::lock_guard<std::mutex> guard(run.lock);
    if (run.next < run.end) {
      *cut = run.next++;
      return true;
    }
  }
  return Steal(thread, cut);
}

bool CutRuns::Steal(std::size_t thread, std::size_t* cut) {
  for (;;) {
    std::size_t victimRun = runCount_;
    std::size_t most = 0;
    for (std::size_t t = 0; t < runCount_; ++t) {
      std::lock_guard<std::mutex> guard(runs_[t].lock);
      const std::size_t left = runs_[t].end - runs_[t].next;
      if (left > most) {
        most = left;
        victimRun = t;
      }
    }
    if (victimRun == runCount_) {
      return false;
    }
    std::size_t first = 0;
    std::size_t end = 0;
    {
      CutRun& victim = runs_[victimRun];
      std::lock_guard<std::mutex> guard(victim.lock);
      const std::size_t left = victim.end - victim.next;
      if (left == 0) {
        // Taken meanwhile by its owner or another thief: look again.
        continue;
      }
      // The later half (the one cut of a run of one): the owner keeps the
      // cuts next to the one it is drawing.
      end = victim.end;
      first = end - (left + 1) / 2;
      victim.end = first;
    }
    CutRun& run = runs_[thread];
    std::lock_guard<std::mutex> guard(run.lock);
    run.next = first + 1;
    run.end = end;
    *cut = first;
    return true;
  }
}

}  // namespace mpr::reformat::detail
