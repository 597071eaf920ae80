#include "CutRuns.h"

namespace mpr::reformat::detail {

CCutRuns::CCutRuns(std::size_t nCuts, std::size_t nThreads)
    : m_pRuns(new tagRUN[nThreads]), m_nRuns(nThreads) {
  // The first nCuts % nThreads runs one cut longer; no product that could
  // overflow.
  const std::size_t nEach = nCuts / nThreads;
  const std::size_t nLonger = nCuts % nThreads;
  std::size_t nFirst = 0;
  for (std::size_t t = 0; t < nThreads; ++t) {
    m_pRuns[t].nNext = nFirst;
    nFirst += nEach + (t < nLonger ? 1 : 0);
    m_pRuns[t].nEnd = nFirst;
  }
}

bool CCutRuns::Next(std::size_t nThread, std::size_t* pCut) {
  {
    tagRUN& run = m_pRuns[nThread];
    std::lock_guard<std::mutex> guard(run.lock);
    if (run.nNext < run.nEnd) {
      *pCut = run.nNext++;
      return true;
    }
  }
  return Steal(nThread, pCut);
}

bool CCutRuns::Steal(std::size_t nThread, std::size_t* pCut) {
  for (;;) {
    std::size_t nVictim = m_nRuns;
    std::size_t nMost = 0;
    for (std::size_t t = 0; t < m_nRuns; ++t) {
      std::lock_guard<std::mutex> guard(m_pRuns[t].lock);
      const std::size_t nLeft = m_pRuns[t].nEnd - m_pRuns[t].nNext;
      if (nLeft > nMost) {
        nMost = nLeft;
        nVictim = t;
      }
    }
    if (nVictim == m_nRuns) {
      return false;
    }
    std::size_t nFirst = 0;
    std::size_t nEnd = 0;
    {
      tagRUN& victim = m_pRuns[nVictim];
      std::lock_guard<std::mutex> guard(victim.lock);
      const std::size_t nLeft = victim.nEnd - victim.nNext;
      if (nLeft == 0) {
        // Taken meanwhile by its owner or another thief: look again.
        continue;
      }
      // The later half (the one cut of a run of one): the owner keeps the
      // cuts next to the one it is drawing.
      nEnd = victim.nEnd;
      nFirst = nEnd - (nLeft + 1) / 2;
      victim.nEnd = nFirst;
    }
    tagRUN& run = m_pRuns[nThread];
    std::lock_guard<std::mutex> guard(run.lock);
    run.nNext = nFirst + 1;
    run.nEnd = nEnd;
    *pCut = nFirst;
    return true;
  }
}

}  // namespace mpr::reformat::detail
