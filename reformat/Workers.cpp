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
struct tagWORKERS {
  std::mutex turn;  // held through a round: calls sharing the object take turns

  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  const std::function<void(std::size_t)>* pJob = nullptr;
  std::size_t nTaking = 0;  // threads of the round, the calling thread included
  // Threads of the object inside the round's job; changed under the lock,
  // read without it by a call waiting awake for the last of them.
  std::atomic<std::size_t> nActive{0};
  bool bOpen = false;
  unsigned long long nRound = 0;
  bool bStop = false;
  // Set before the threads start: each serves one round and ends.
  bool bOneRound = false;

  // Calls holding the object (CWorkersCall), which its end waits for.
  std::mutex callLock;
  std::condition_variable callsDone;
  std::size_t nCalls = 0;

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

  void Serve(std::size_t nThread) {
    unsigned long long nSeen = 0;
    for (;;) {
      const std::function<void(std::size_t)>* pJobOfRound = nullptr;
      {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return bStop || nRound != nSeen; });
        if (bStop) {
          return;
        }
        nSeen = nRound;
        if (!bOpen || nThread >= nTaking) {
          if (bOneRound) {
            return;
          }
          continue;
        }
        pJobOfRound = pJob;
        ++nActive;
      }
      (*pJobOfRound)(nThread);
      const std::lock_guard<std::mutex> guard(lock);
      if (--nActive == 0) {
        done.notify_one();
      }
      if (bOneRound) {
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

// Starts nThreads - 1 threads serving *pState, as many as the system gives.
void StartThreads(tagWORKERS* pState, int nThreads, bool bOneRound) noexcept {
  const int nWanted = std::min(std::max(nThreads, 1), kMaxRoundThreads);
  pState->bOneRound = bOneRound;
  try {
    pState->threads.reserve(static_cast<std::size_t>(nWanted - 1));
    for (int t = 1; t < nWanted; ++t) {
      const auto nThread = static_cast<std::size_t>(t);
      pState->threads.emplace_back([pState, nThread] { pState->Serve(nThread); });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started serve.
  } catch (const std::bad_alloc&) {
    // As above.
  }
}

void StopThreads(tagWORKERS* pState) noexcept {
  {
    const std::lock_guard<std::mutex> guard(pState->lock);
    pState->bStop = true;
  }
  pState->wake.notify_all();
  for (std::thread& thread : pState->threads) {
    thread.join();
  }
}

}  // namespace

void RunRound(tagWORKERS* pWorkers, std::size_t nThreads, const std::function<void(std::size_t)>& job) {
  if (pWorkers == nullptr) {
    job(0);
    return;
  }
  const std::lock_guard<std::mutex> turn(pWorkers->turn);
  const std::size_t nTaking = std::max<std::size_t>(1, std::min(nThreads, pWorkers->threads.size() + 1));
  {
    const std::lock_guard<std::mutex> guard(pWorkers->lock);
    pWorkers->pJob = &job;
    pWorkers->nTaking = nTaking;
    pWorkers->bOpen = true;
    ++pWorkers->nRound;
  }
  if (nTaking > 1) {
    pWorkers->wake.notify_all();
  }
  job(0);
  {
    const std::lock_guard<std::mutex> guard(pWorkers->lock);
    pWorkers->bOpen = false;
  }
  const auto until = std::chrono::steady_clock::now() + kAwakeWait;
  while (pWorkers->nActive.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  std::unique_lock<std::mutex> guard(pWorkers->lock);
  pWorkers->done.wait(guard, [&] { return pWorkers->nActive == 0; });
  pWorkers->pJob = nullptr;
}

CWorkersCall::CWorkersCall(const Workers* pWorkers) noexcept
    : m_pState(pWorkers != nullptr ? WorkersAccess::StateOf(*pWorkers) : nullptr) {
  if (m_pState == nullptr) {
    return;
  }
  if (m_pState->ForkedAway()) {
    m_pState = nullptr;
    return;
  }
  const std::lock_guard<std::mutex> guard(m_pState->callLock);
  ++m_pState->nCalls;
}

CWorkersCall::~CWorkersCall() {
  if (m_pState == nullptr) {
    return;
  }
  const std::lock_guard<std::mutex> guard(m_pState->callLock);
  if (--m_pState->nCalls == 0) {
    m_pState->callsDone.notify_all();
  }
}

int CWorkersCall::Threads() const noexcept {
  return m_pState == nullptr ? 1 : static_cast<int>(m_pState->threads.size()) + 1;
}

CCallThreads::CCallThreads(int nThreads) noexcept : m_pState(new (std::nothrow) tagWORKERS) {
  if (m_pState != nullptr) {
    StartThreads(m_pState, nThreads, true);
  }
}

CCallThreads::~CCallThreads() {
  if (m_pState != nullptr) {
    StopThreads(m_pState);
    delete m_pState;
  }
}

}  // namespace detail

class Workers::State : public detail::tagWORKERS {};

detail::tagWORKERS* detail::WorkersAccess::StateOf(const Workers& workers) noexcept {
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
    state->callsDone.wait(guard, [&] { return state->nCalls == 0; });
  }
  detail::StopThreads(state.get());
}

int Workers::Threads() const noexcept {
  return state == nullptr || state->ForkedAway() ? 1 : static_cast<int>(state->threads.size()) + 1;
}

}  // namespace mpr::reformat
