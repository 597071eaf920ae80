// Threads kept from one cross-section call to the next.
#pragma once

#include "mpr/reformat/Export.h"

namespace mpr::reformat {

namespace detail {
struct tagWORKERS;
}

// A viewer that redraws its cuts while the user drags a path makes one
// Workers and passes it with every call (CrossSectionOptions::workers). A
// call without one starts its threads and waits for them to end, which on
// a virtual machine is about a tenth of a 2 ms call. The library still
// keeps nothing between calls: the threads are this object's, wait asleep
// between calls and end with it. Calls that share one Workers take turns;
// calls with different ones run at once. It must outlive the calls that use
// it. A child process made by fork() may use its parent's Workers (its
// calls then draw on the calling thread alone) but must not destroy it: the
// threads it would wait for are not in the child.
class MPR_REFORMAT_API Workers {
 public:
  // nThreads in all, the calling thread one of them, clamped to 1..64:
  // nThreads - 1 threads start here, fewer where the system has no more to
  // give (threads() tells).
  explicit Workers(int nThreads) noexcept;
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The calling thread and the threads that started.
  int threads() const noexcept;

  // For the library's calls.
  detail::tagWORKERS* State() const noexcept { return m_pState; }

 private:
  detail::tagWORKERS* m_pState;
};

}  // namespace mpr::reformat
