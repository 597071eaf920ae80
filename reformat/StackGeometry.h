// The checked facts of a stack view that every reformat needs: where each
// slice starts, where it lies, and which way the stack runs.
#pragma once

#include <vector>

#include "WorkBudget.h"
#include "mpr/reformat/StackView.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat::detail {

// A block with a slice stride of 0 holds one slice, seen count times: it is
// kept as that one slice, since every row between two copies of it reads
// the same pixels (a blend of two equal parts is the part itself), and
// per-slice arrays would cost memory in the count alone.
struct Stack {
  const StackView* stackView = nullptr;
  std::vector<const char*> bases;  // first byte of each distinct slice
  std::vector<double> positions;   // mm along the normal of each, strictly monotonic
  double first = 0.0;              // positions of the view's first and last slice, mm
  double last = 0.0;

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

// Bytes a stack keeps per distinct slice, its read-ahead table included.
constexpr double kBytesPerSlice = sizeof(const char*) + sizeof(double) + sizeof(int);

// Checks the view (sizes, type, pointers, spacings, positions) and fills
// *stack, taking its per-slice arrays from *budget first. On refusal
// *stack is unspecified.
// bEverySlice keeps a zero-stride block's slices one by one, for samplers
// that index slices by their number.
Status CheckStack(const StackView& view, WorkBudget* budget, Stack* stack, bool bEverySlice = false);

}  // namespace mpr::reformat::detail
