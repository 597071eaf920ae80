// The ratio of two entries' times measured in pairs: each round times a
// short burst of calls of one entry and then of the other, both within a
// few milliseconds, so that both see the same moment of a shared machine.
// The medians of separately timed repetitions move with the machine's slow
// spells, which can land on one entry and not the other.
#pragma once

#include <functional>

struct tagPAIRED_RATIO {
  double dMedian = -1.0;  // of the rounds' ratios; negative: not measured
  double dLow = -1.0;     // first quartile of the rounds' ratios
  double dHigh = -1.0;    // third quartile
  int nRounds = 0;
};

// Time of one call of fnA / time of one call of fnB over nRounds rounds
// (which of the two goes first alternates), each burst at least dBurstMs
// long after an untimed first call. Not measured when a call fails (returns false).
tagPAIRED_RATIO PairedRatio(const std::function<bool()>& fnA, const std::function<bool()>& fnB, int nRounds,
                            double dBurstMs);
