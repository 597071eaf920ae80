// How the matrix members of CMPR read pixel blocks: element loads and the
// checks that keep every read inside the blocks of a stack.
#pragma once

#include <cstddef>
#include <cstring>

#include "Array.h"
#include "MetaMatrix.h"
#include "line.h"

namespace mpr {

// Element nIndex of a pixel block of ELEMENT samples in the machine's byte
// order. The block is char storage, so the sample is copied out rather than
// read through a cast pointer; compilers turn this into a plain load.
template <class ELEMENT>
inline ELEMENT LoadElement(const char* pBlock, std::ptrdiff_t nIndex) {
  ELEMENT value;
  std::memcpy(&value, pBlock + nIndex * static_cast<std::ptrdiff_t>(sizeof(ELEMENT)), sizeof(ELEMENT));
  return value;
}

// How far sampling along a section path reaches into a pixel block: the
// largest column, row and element offset (y * stride + x) it reads.
struct tagPATH_REACH {
  int nMaxX;
  int nMaxY;
  long long nMaxOffset;
};

// Measures path for a section of nColumns columns over blocks of row stride
// nStride. Columns the path does not reach read element 0, so they count as
// pixel (0, 0). False when the path holds more than nColumns points or a
// point with x outside [0, nStride) or y < 0.
bool MeasurePath(const CLine& path, int nColumns, int nStride, tagPATH_REACH* pReach);

// True when matrix has at least nReadBits bits per sample and holds every
// pixel of the reach: x and y inside its width and height, and the offset,
// in elements of nReadBits bits, inside its block.
bool MatrixHoldsReach(MetaMatrix& matrix, const tagPATH_REACH& reach, int nReadBits);

// MatrixHoldsReach for every matrix of the array; null entries, which
// sampling leaves as rows of zeros, are skipped.
bool StackHoldsReach(Array<MetaMatrix*>* pMatrixArray, const tagPATH_REACH& reach, int nReadBits);

}  // namespace mpr
