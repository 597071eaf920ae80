// RECT and CRect with the Win32 inclusion rule: left and top edges inside,
// right and bottom edges outside.
#pragma once

#include <cstdint>

#include "PlatformExport.h"
#include "Point.h"
#include "WinTypes.h"

#ifndef _WIN32
// On Windows these are the system's own (user32).
struct tagRECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

MPR_PLATFORM_API BOOL SetRect(tagRECT* pRect, int xLeft, int yTop, int xRight, int yBottom);
// TRUE when left <= x < right and top <= y < bottom.
MPR_PLATFORM_API BOOL PtInRect(const tagRECT* pRect, tagPOINT pt);
#endif

class CRect : public tagRECT {
 public:
  CRect() { ::SetRect(this, 0, 0, 0, 0); }
  CRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }

  void SetRect(int x1, int y1, int x2, int y2) { ::SetRect(this, x1, y1, x2, y2); }
  BOOL PtInRect(CPoint pt) const { return ::PtInRect(this, pt); }
};
