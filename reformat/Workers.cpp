#include "mpr/reformat/Workers.h"

#include <algorithm>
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
  std::size_t nActive = 0;  // threads of the object inside the round's job
  bool bOpen = false;
  unsigned long long nRound = 0;
  bool bStop = false;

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
    }
  }
};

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
  std::unique_lock<std::mutex> guard(pWorkers->lock);
  pWorkers->bOpen = false;
  pWorkers->done.wait(guard, [&] { return pWorkers->nActive == 0; });
  pWorkers->pJob = nullptr;
}

}  // namespace detail

Workers::Workers(int nThreads) noexcept : m_pState(nullptr) {
  const int nWanted = std::min(std::max(nThreads, 1), detail::kMaxRoundThreads);
  try {
    m_pState = new detail::tagWORKERS;
    m_pState->threads.reserve(static_cast<std::size_t>(nWanted - 1));
    for (int t = 1; t < nWanted; ++t) {
      detail::tagWORKERS* pState = m_pState;
      const auto nThread = static_cast<std::size_t>(t);
      m_pState->threads.emplace_back([pState, nThread] { pState->Serve(nThread); });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started serve.
  } catch (const std::bad_alloc&) {
    // As above; with no state at all, calls draw on the calling thread.
  }
}

Workers::~Workers() {
  if (m_pState == nullptr) {
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(m_pState->lock);
    m_pState->bStop = true;
  }
  m_pState->wake.notify_all();
  for (std::thread& thread : m_pState->threads) {
    thread.join();
  }
  delete m_pState;
}

int Workers::threads() const noexcept {
  return m_pState == nullptr ? 1 : static_cast<int>(m_pState->threads.size()) + 1;
}

}  // namespace mpr::reformat
