/*
 * Gives builds outside Windows their own SetRect and PtInRect; a rectangle contains its left and
 * top edges but not its right and bottom ones.
 */
#include "Rect.h"

#ifndef _WIN32

BOOL SetRect(tagRECT* pRect, int xLeft, int yTop, int xRight, int yBottom) {
  if (pRect == nullptr) {
    return FALSE;
  }
  pRect->left = xLeft;
  pRect->top = yTop;
  pRect->right = xRight;
  pRect->bottom = yBottom;
  return TRUE;
}

BOOL PtInRect(const tagRECT* pRect, tagPOINT pt) {
  if (pRect == nullptr) {
    return FALSE;
  }
  return pt.x >= pRect->left && pt.x < pRect->right && pt.y >= pRect->top && pt.y < pRect->bottom;
}
#endif
