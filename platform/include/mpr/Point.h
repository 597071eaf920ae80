// CPoint: a pixel position, x then y, both signed 32-bit.
#pragma once

#include <cstdint>

#include "SystemHeaders.h"

#ifndef _WIN32
struct tagPOINT {
  std::int32_t x;
  std::int32_t y;
};
#endif

class CPoint : public tagPOINT {
 public:
  // Leaves x and y unset, as the platform's point does: callers that build
  // records field by field rely on it costing nothing.
  CPoint() = default;  // cppcheck-suppress uninitDerivedMemberVar
  CPoint(std::int32_t nX, std::int32_t nY) {
    x = nX;
    y = nY;
  }

  bool operator==(const CPoint& pt) const { return x == pt.x && y == pt.y; }
  bool operator!=(const CPoint& pt) const { return !(*this == pt); }
};
