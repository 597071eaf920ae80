// The checked facts of a stack view that every reformat needs: where each
// slice starts, where it lies, and which way the stack runs.
#pragma once

#include <vector>

#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat::detail {

struct tagSTACK {
  const StackView* pView = nullptr;
  std::vector<const char*> bases;  // first byte of each slice
  std::vector<double> positions;   // mm along the normal, strictly monotonic

  // The stack in patient space: pixel (x, y) of slice k is at
  //   base + x * spacingX * axisX + y * spacingY * axisY + positions[k] * normal,
  // and toStack turns a patient offset from base into (x pixels, y pixels,
  // position mm), row by row: the inverse of that matrix.
  Vec3 base;
  Vec3 axisX{1.0, 0.0, 0.0};
  Vec3 axisY{0.0, 1.0, 0.0};
  Vec3 normal{0.0, 0.0, 1.0};
  Vec3 toStack[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

// Checks the view (sizes, type, pointers, spacings, positions) and fills
// *pStack. On refusal *pStack is unspecified.
Status CheckStack(const StackView& view, tagSTACK* pStack);

}  // namespace mpr::reformat::detail
