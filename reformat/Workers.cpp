#include "mpr/reformat/Workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "WorkerRounds.h"

namespace mpr::reformat {

namespace detail {

// The threads wait for a round; each round is one call's job. Thread t
// takes part if the round has t + 1 threads or more and is still open when
// it wakes: the call closes it once its own share is done, which with the
// cut runs means every cut has been handed out, and then waits only for
// the threads that took part. A thread slow to wake holds nothing up.
//
// fork() copies the object into the child with none of its threads and
// with its locks as they were, perhaps held by a parent thread inside a
// call. The child knows itself by its process id, and then touches no
// lock and waits for no thread.
struct WorkerThreads {
  std::mutex turn;  // held through a round: calls sharing the object take turns

  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  const std::function<void(std::size_t)>* roundJob = nullptr;
  std::size_t taking = 0;  // threads of the round, the calling thread included
  // Threads of the object inside the round's job; changed under the lock,
  // read without it by a call waiting awake for the last of them.
  std::atomic<std::size_t> active{0};
  bool open = false;
  unsigned long long round = 0;
  bool stop = false;
  // Set before the threads start: each serves one round and ends.
  bool oneRound = false;

  // Calls holding the object (WorkersCall), which its end waits for.
  std::mutex callLock;
  std::condition_variable callsDone;
  std::size_t calls = 0;

#if !defined(_WIN32)
  const pid_t owner = getpid();
#endif

  std::vector<std::thread> threads;

  // True in a child made by fork() after the object was.
  bool ForkedAway() const noexcept {
#if defined(_WIN32)
    return false;
#else
    return getpid() != owner;
#endif
  }

  void Serve(std::size_t thread) {
    unsigned long long seen = 0;
    for (;;) {
      const std::function<void(std::size_t)>* jobOfRound = nullptr;
      {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return stop || round != seen; });
        if (stop) {
          return;
        }
        seen = round;
        if (!open || thread >= taking) {
          if (oneRound) {
            return;
          }
          continue;
        }
        jobOfRound = roundJob;
        ++active;
      }
      (*jobOfRound)(thread);
      const std::lock_guard<std::mutex> guard(lock);
      if (--active == 0) {
        done.notify_one();
      }
      if (oneRound) {
        return;
      }
    }
  }
};

namespace {

// How long a call whose own share is done waits awake for the threads still
// drawing, before it sleeps until they are done. They have at most one cut
// each left, and a sleeping thread takes its time to wake: tens of
// microseconds on a virtual machine, the time a cut takes. Yielding, so that
// where threads outnumber processors the ones awaited get to run.
constexpr std::chrono::microseconds kAwakeWait{200};

// Starts threadCount - 1 threads serving *state, as many as the system gives.
void StartThreads(WorkerThreads* state, int threadCount, bool oneRound) noexcept {
  const int wanted = std::min(std::max(threadCount, 1), kMaxRoundThreads);
  state->oneRound = oneRound;
  try {
    state->threads.reserve(static_cast<std::size_t>(wanted - 1));
    for (int t = 1; t < wanted; ++t) {
      const auto thread = static_cast<std::size_t>(t);
      state->threads.emplace_back([state, thread] { state->Serve(thread); });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started serve.
  } catch (const std::bad_alloc&) {
    // As above.
  }
}

void StopThreads(WorkerThreads* state) noexcept {
  {
    const std::lock_guard<std::mutex> guard(state->lock);
    state->stop = true;
  }
  state->wake.notify_all();
  for (std::thread& thread : state->threads) {
    thread.join();
  }
}

}  // namespace

void RunRound(WorkerThreads* workers, std::size_t threadCount, const std::function<void(std::size_t)>& job) {
  if (workers == nullptr) {
    job(0);
    return;
  }
  const std::lock_guard<std::mutex> turn(workers->turn);
  const std::size_t taking = std::max<std::size_t>(1, std::min(threadCount, workers->threads.size() + 1));
  {
    const std::lock_guard<std::mutex> guard(workers->lock);
    workers->roundJob = &job;
    workers->taking = taking;
    workers->open = true;
    ++workers->round;
  }
  if (taking > 1) {
    workers->wake.notify_all();
  }
  job(0);
  {
    const std::lock_guard<std::mutex> guard(workers->lock);
    workers->open = false;
  }
  const auto until = std::chrono::steady_clock::now() + kAwakeWait;
  while (workers->active.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  std::unique_lock<std::mutex> guard(workers->lock);
  workers->done.wait(guard, [&] { return workers->active == 0; });
  workers->roundJob = nullptr;
}

WorkersCall::WorkersCall(const Workers* workers) noexcept
    : state_(workers != nullptr ? WorkersAccess::StateOf(*workers) : nullptr) {
  if (state_ == nullptr) {
    return;
  }
  if (state_->ForkedAway()) {
    state_ = nullptr;
    return;
  }
  const std::lock_guard<std::mutex> guard(state_->callLock);
  ++state_->calls;
}

WorkersCall::~WorkersCall() {
  if (state_ == nullptr) {
    return;
  }
  const std::lock_guard<std::mutex> guard(state_->callLock);
  if (--state_->calls == 0) {
    state_->callsDone.notify_all();
  }
}

int WorkersCall::Threads() const noexcept {
  return state_ == nullptr ? 1 : static_cast<int>(state_->threads.size()) + 1;
}

CallThreads::CallThreads(int threadCount) noexcept : state_(new (std::nothrow) WorkerThreads) {
  if (state_ != nullptr) {
    StartThreads(state_, threadCount, true);
  }
}

CallThreads::~CallThreads() {
  if (state_ != nullptr) {
    StopThreads(state_);
    delete state_;
  }
}

}  // namespace detail

class Workers::State : public detail::WorkerThreads {};

detail::WorkerThreads* detail::WorkersAccess::StateOf(const Workers& workers) noexcept {
  return workers.state.get();
}

Workers::Workers(int threads) noexcept : state(new (std::nothrow) State) {
  // Without a state, calls draw on the calling thread.
  if (state != nullptr) {
    detail::StartThreads(state.get(), threads, false);
  }
}

Workers::~Workers() {
  if (state == nullptr) {
    return;
  }
  if (state->ForkedAway()) {
    // The threads are the parent's, and the locks may be held by them: the
    // copy is let go of, not ended.
    static_cast<void>(state.release());
    return;
  }
  {
    std::unique_lock<std::mutex> guard(state->callLock);
    state->callsDone.wait(guard, [&] { return state->calls == 0; });
  }
  detail::StopThreads(state.get());
}

int Workers::Threads() const noexcept {
  return state == nullptr || state->ForkedAway() ? 1 : static_cast<int>(state->threads.size()) + 1;
}

}  // namespace mpr::reformat
