// How a call hands its threads' work to a Workers object, or to threads of
// its own.
#pragma once

#include <cstddef>
#include <functional>

#include "mpr/reformat/Workers.h"

namespace mpr::reformat::detail {

// The most threads a call draws on, kept or started: beyond it they only
// cost their start.
constexpr int kMaxRoundThreads = 64;

struct tagWORKERS;

// A call's hold on the caller's Workers: while it lives, the object's
// destructor waits. In a forked child it holds nothing and gives no
// threads, so that the child never waits on a lock the fork copied.
class CWorkersCall {
 public:
  explicit CWorkersCall(const Workers* pWorkers) noexcept;  // null: none kept
  ~CWorkersCall();
  CWorkersCall(const CWorkersCall&) = delete;
  CWorkersCall& operator=(const CWorkersCall&) = delete;

  // The threads to draw on, or null to draw on the calling thread alone.
  tagWORKERS* State() const noexcept { return m_pState; }
  // Those threads and the calling one.
  int Threads() const noexcept;

 private:
  tagWORKERS* m_pState;
};

// What the library's calls see of a Workers.
struct WorkersAccess {
  static tagWORKERS* StateOf(const Workers& workers) noexcept;
};

// Threads started for one call where the caller keeps none. Each serves the
// call's one round and ends as soon as its share is drawn, so that the call
// waits for threads that are already ending, not for sleeping ones to wake
// and end: on a virtual machine each wake costs about as much as a cut.
class CCallThreads {
 public:
  // nThreads in all, the calling thread one of them.
  explicit CCallThreads(int nThreads) noexcept;
  ~CCallThreads();
  CCallThreads(const CCallThreads&) = delete;
  CCallThreads& operator=(const CCallThreads&) = delete;

  tagWORKERS* State() const noexcept { return m_pState; }

 private:
  tagWORKERS* m_pState;
};

// job(t) for t in [0, nThreads): 0 on the calling thread, others on the
// workers' threads (no more than they have); returns once job(0) and every
// job(t) that started have returned. A thread that has not woken by the time
// job(0) returns is left out, as a thread that never started: job(0) must
// then have done all the work (the cut runs take over a missing thread's
// run). job must not throw. pWorkers may be null: then job(0) alone.
void RunRound(tagWORKERS* pWorkers, std::size_t nThreads, const std::function<void(std::size_t)>& job);

}  // namespace mpr::reformat::detail
