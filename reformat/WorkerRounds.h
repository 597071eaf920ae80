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

struct WorkerThreads;

// A call's hold on the caller's Workers: while it lives, the object's
// destructor waits. In a forked child it holds nothing and gives no
// threads, so that the child never waits on a lock the fork copied.
class WorkersCall {
 public:
  explicit WorkersCall(const Workers* workers) noexcept;  // null: none kept
  ~WorkersCall();
  WorkersCall(const WorkersCall&) = delete;
  WorkersCall& operator=(const WorkersCall&) = delete;

  // The threads to draw on, or null to draw on the calling thread alone.
  WorkerThreads* State() const noexcept { return state_; }
  // Those threads and the calling one.
  int Threads() const noexcept;

 private:
  WorkerThreads* state_;
};

// What the library's calls see of a Workers.
struct WorkersAccess {
  static WorkerThreads* StateOf(const Workers& workers) noexcept;
};

// Threads started for one call where the caller keeps none. Each serves the
// call's one round and ends as soon as its share is drawn, so that the call
// waits for threads that are already ending, not for sleeping ones to wake
// and end: on a virtual machine each wake costs about as much as a cut.
class CallThreads {
 public:
  // threadCount in all, the calling thread one of them.
  explicit CallThreads(int threadCount) noexcept;
  ~CallThreads();
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

  WorkerThreads* State() const noexcept { return state_; }

 private:
  WorkerThreads* state_;
};

// job(t) for t in [0, threadCount): 0 on the calling thread, others on the
// workers' threads (no more than they have); returns once job(0) and every
// job(t) that started have returned. A thread that has not woken by the time
// job(0) returns is left out, as a thread that never started: job(0) must
// then have done all the work (the cut runs take over a missing thread's
// run). job must not throw. workers may be null: then job(0) alone.
void RunRound(WorkerThreads* workers, std::size_t threadCount, const std::function<void(std::size_t)>& job);

}  // namespace mpr::reformat::detail
