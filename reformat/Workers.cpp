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

#include "WorkerRounds.h"

namespace mpr::reformat {

namespace detail {

// The threads wait for a round; each round is one call's job. Thread t
// takes part if the round has t + 1 threads or more and is still open when
// it wakes: the call closes it once its own share is done, which with the
// cut runs means every cut has been handed out, and then waits only for
// the threads that took part. A thread slow to wake, or missing (the object
// copied into a child process by fork()), holds nothing up.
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

  std::vector<std::thread> threads;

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

tagWORKERS* StartThreads(int nThreads, bool bOneRound) noexcept {
  const int nWanted = std::min(std::max(nThreads, 1), kMaxRoundThreads);
  tagWORKERS* pState = nullptr;
  try {
    pState = new tagWORKERS;
    pState->bOneRound = bOneRound;
    pState->threads.reserve(static_cast<std::size_t>(nWanted - 1));
    for (int t = 1; t < nWanted; ++t) {
      const auto nThread = static_cast<std::size_t>(t);
      pState->threads.emplace_back([pState, nThread] { pState->Serve(nThread); });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started serve.
  } catch (const std::bad_alloc&) {
    // As above; with no state at all, calls draw on the calling thread.
  }
  return pState;
}

void StopThreads(tagWORKERS* pState) noexcept {
  if (pState == nullptr) {
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(pState->lock);
    pState->bStop = true;
  }
  pState->wake.notify_all();
  for (std::thread& thread : pState->threads) {
    thread.join();
  }
  delete pState;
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

CCallThreads::CCallThreads(int nThreads) noexcept : m_pState(StartThreads(nThreads, true)) {}

CCallThreads::~CCallThreads() { StopThreads(m_pState); }

}  // namespace detail

Workers::Workers(int nThreads) noexcept : m_pState(detail::StartThreads(nThreads, false)) {}

Workers::~Workers() { detail::StopThreads(m_pState); }

int Workers::threads() const noexcept {
  return m_pState == nullptr ? 1 : static_cast<int>(m_pState->threads.size()) + 1;
}

}  // namespace mpr::reformat
