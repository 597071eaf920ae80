#include "PairedRatios.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of nCalls calls of fn after one untimed call, which meets
// the caches as the other entry left them; negative when one fails.
double TimeCalls(const std::function<bool()>& fn, int nCalls) {
  if (!fn()) {
    return -1.0;
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < nCalls; ++i) {
    if (!fn()) {
      return -1.0;
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Calls a burst of dBurstMs needs, from the fastest of a few single calls
// (which also warm the caches and the allocator).
int CallsPerBurst(const std::function<bool()>& fn, double dBurstMs) {
  double dFastest = -1.0;
  for (int i = 0; i < 5; ++i) {
    const double d = TimeCalls(fn, 1);
    if (d < 0.0) {
      return 0;
    }
    dFastest = dFastest < 0.0 ? d : std::min(dFastest, d);
  }
  return std::max(1, static_cast<int>(std::ceil(dBurstMs / std::max(dFastest, 1e-6))));
}

double Quantile(const std::vector<double>& vSorted, double dAt) {
  const double dIndex = dAt * static_cast<double>(vSorted.size() - 1);
  const std::size_t nBelow = static_cast<std::size_t>(dIndex);
  const std::size_t nAbove = std::min(nBelow + 1, vSorted.size() - 1);
  const double dFraction = dIndex - static_cast<double>(nBelow);
  return vSorted[nBelow] + dFraction * (vSorted[nAbove] - vSorted[nBelow]);
}

}  // namespace

tagPAIRED_RATIO PairedRatio(const std::function<bool()>& fnA, const std::function<bool()>& fnB, int nRounds,
                            double dBurstMs) {
  tagPAIRED_RATIO result;
  const int nCallsA = CallsPerBurst(fnA, dBurstMs);
  const int nCallsB = CallsPerBurst(fnB, dBurstMs);
  if (nCallsA == 0 || nCallsB == 0 || nRounds < 1) {
    return result;
  }
  std::vector<double> vRatios;
  vRatios.reserve(static_cast<std::size_t>(nRounds));
  for (int r = 0; r < nRounds; ++r) {
    double dA = 0.0;
    double dB = 0.0;
    if (r % 2 == 0) {
      dA = TimeCalls(fnA, nCallsA);
      dB = TimeCalls(fnB, nCallsB);
    } else {
      dB = TimeCalls(fnB, nCallsB);
      dA = TimeCalls(fnA, nCallsA);
    }
    if (dA < 0.0 || dB <= 0.0) {
      return result;
    }
    vRatios.push_back((dA / nCallsA) / (dB / nCallsB));
  }
  std::sort(vRatios.begin(), vRatios.end());
  result.dMedian = Quantile(vRatios, 0.5);
  result.dLow = Quantile(vRatios, 0.25);
  result.dHigh = Quantile(vRatios, 0.75);
  result.nRounds = nRounds;
  return result;
}
