// The neighbours of one position along one axis of the 16-bit reslice.
#pragma once

namespace mpr {

struct tagAXIS_NEIGHBOURS {
  int n0;           // the position truncated toward zero
  int n1;           // n0 + 1, or n0 itself on the last index
  float fFraction;  // position - n0, in float: n1's weight; n0's is 1 - fFraction
};

// Neighbours of fPos among the indices [0, nCount), nCount >= 1.
// Positions walk by float addition, and on long walks the rounding of each
// step can carry them past either end of the slice or the stack. Where the
// truncated position leaves the indices it is held on the nearest end with
// fraction 0, so the sample repeats the edge pixel or the last slice instead
// of reading outside the blocks; inside, the result is the plain truncation
// (so a position in (-1, 0) has n0 0 and a negative fraction).
inline tagAXIS_NEIGHBOURS AxisNeighbours(float fPos, int nCount) {
  tagAXIS_NEIGHBOURS axis;
  if (fPos > -1.0f && static_cast<double>(fPos) < nCount) {
    axis.n0 = static_cast<int>(fPos);
    axis.fFraction = fPos - static_cast<float>(axis.n0);
  } else {
    axis.n0 = fPos > -1.0f ? nCount - 1 : 0;
    axis.fFraction = 0.0f;
  }
  axis.n1 = axis.n0 + 1 < nCount ? axis.n0 + 1 : axis.n0;
  return axis;
}

}  // namespace mpr
