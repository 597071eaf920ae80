// Threads kept from one cross-section call to the next.
#pragma once

#include <memory>

#include "mpr/reformat/Export.h"

namespace mpr::reformat {

namespace detail {
struct WorkersAccess;
}

// A viewer that redraws its cuts while the user drags a path makes one
// Workers and passes it with every call (CrossSectionOptions::workers). A
// call without one starts its threads and waits for them to end, which on
// a virtual machine is about a tenth of a 2 ms call. The library still
// keeps nothing between calls: the threads are this object's, wait asleep
// between calls and end with it. Calls that share one Workers take turns;
// calls with different ones run at once. Destroying it waits for the calls
// running on it to return. A child process made by fork() may use its
// parent's Workers, even one that another parent thread was calling at the
// fork: the child's calls draw on their calling thread alone and never
// wait on the parent's threads or locks, and destroying it there lets go
// of the parent's records without waiting.
class MPR_REFORMAT_API Workers {
 public:
  // threads in all, the calling thread one of them, clamped to 1..64:
  // threads - 1 threads start here, fewer where the system has no more to
  // give (Threads() tells).
  explicit Workers(int threads) noexcept;
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The calling thread and the threads that started; 1 in a forked child.
  int Threads() const noexcept;

 private:
  friend struct detail::WorkersAccess;
  class State;
  std::unique_ptr<State> state;
};

}  // namespace mpr::reformat
