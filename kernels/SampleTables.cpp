#include "SampleTables.h"

#include <initializer_list>

namespace mpr {

void PlanReadAhead(const tagROW_TABLE& rows, int nSlices, int nAhead, int* pReadAhead) {
  // -2 marks a slice already read that has no slice to ask for yet.
  constexpr int kSeen = -2;
  constexpr int kMaxAhead = 15;
  if (nAhead > kMaxAhead) {
    nAhead = kMaxAhead;
  }
  for (int k = 0; k < nSlices; ++k) {
    pReadAhead[k] = -1;
  }
  // The last nAhead + 1 slices read first; the oldest of them asks for the
  // newest.
  int nRecent[kMaxAhead + 1];
  int nRecentCount = 0;
  for (std::size_t r = 0; r < rows.nRows && nAhead >= 1; ++r) {
    for (int nSlice : {rows.pRow[r].nSlice0, rows.pRow[r].nSlice1}) {
      if (nSlice < 0 || nSlice >= nSlices || pReadAhead[nSlice] != -1) {
        continue;
      }
      pReadAhead[nSlice] = kSeen;
      if (nRecentCount == nAhead + 1) {
        for (int i = 0; i < nAhead; ++i) {
          nRecent[i] = nRecent[i + 1];
        }
        --nRecentCount;
      }
      nRecent[nRecentCount++] = nSlice;
      if (nRecentCount == nAhead + 1) {
        pReadAhead[nRecent[0]] = nSlice;
      }
    }
  }
  for (int k = 0; k < nSlices; ++k) {
    if (pReadAhead[k] == kSeen) {
      pReadAhead[k] = -1;
    }
  }
}

}  // namespace mpr
