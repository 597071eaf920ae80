// The checked facts of a stack view that every reformat needs: where each
// slice starts, where it lies, and which way the stack runs.
#pragma once

#include <vector>

#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

struct tagSTACK {
  const StackView* pView = nullptr;
  std::vector<const char*> bases;  // first byte of each slice
  std::vector<double> positions;   // mm along the normal, strictly monotonic
};

// Checks the view (sizes, type, pointers, spacings, positions) and fills
// *pStack. On refusal *pStack is unspecified.
Status CheckStack(const StackView& view, tagSTACK* pStack);

}  // namespace mpr::reformat::detail
