// The section block a reslice's path reads from a slice stack, gathered
// plainly, for the tests that compare the fast reslices with their plain
// forms.
#pragma once

#include <cstddef>
#include <vector>

#include "MPRAPI.h"
#include "SliceStack.h"

// Row r = slice r at the points of mpr.m_pLine, in path order.
inline std::vector<unsigned char> PlainSection(const CMPR& mpr, CSliceStack& stack) {
  std::vector<unsigned char> vSection(static_cast<std::size_t>(mpr.m_nWidth) * stack.GetCount(), 0);
  for (int r = 0; r < stack.GetCount(); ++r) {
    int c = 0;
    POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
    while (pos != nullptr) {
      const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
      vSection[static_cast<std::size_t>(r) * mpr.m_nWidth + c++] = stack.At(pt.x, pt.y, r);
    }
  }
  return vSection;
}
