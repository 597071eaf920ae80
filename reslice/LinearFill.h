// The row fill of the linear reslice, shared by the list and matrix stacks.
#pragma once

#include "Kernels.h"

namespace mpr {

// Fills columns 0 .. nColumns - 1 of the zeroed nOutHeight x nOutWidth image
// pOut from the nCount x nOutWidth section block: the rows of slice interval i
// ramp from slice i's byte towards slice i + 1's, the last slice's own row
// (when inside the image) holds its bytes, and every row after it stays 0.
// Requires nCount >= 2, nRowStep >= 1 and nColumns <= nOutWidth. Every
// kernel gives the same bytes.
void FillLinearRows(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth, int nOutHeight,
                    int nRowStep, unsigned char* pOut, eKERNEL nKernel = eKERNEL::Best);

// The nOutHeight x nOutWidth image FillLinearRows makes from the section
// block, allocated with the tracking new for the caller to delete; zeroed
// first only where the fill leaves columns (nColumns < nOutWidth).
unsigned char* NewLinearImage(const unsigned char* pSection, int nCount, int nColumns, int nOutWidth,
                              int nOutHeight, int nRowStep);

}  // namespace mpr
