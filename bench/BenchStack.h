// The stacks the benchmark reslices: a signed 16-bit volume of smooth content
// plus noise, as image matrices, and the same volume windowed to 8 bits, as
// a slice list and as image matrices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "MetaMatrix.h"
#include "Point.h"
#include "PtrList.h"

// One benchmark case: the stack's size and the request made on it.
struct tagBENCH_CASE {
  const char* pszName;
  int nWidth;
  int nHeight;
  int nCount;
  CPoint ptStart;
  CPoint ptEnd;
  double dSpacing;    // between slices
  double dPixelSize;  // between rows of the 16-bit section
};

class CBenchStack {
 public:
  explicit CBenchStack(const tagBENCH_CASE& benchCase);
  CBenchStack(const CBenchStack&) = delete;
  CBenchStack& operator=(const CBenchStack&) = delete;
  ~CBenchStack();

  const tagBENCH_CASE& Case() const { return m_Case; }
  std::string Describe() const;

  // Signed 16-bit matrices (PixelRepresentation 1) and their block table.
  Array<MetaMatrix*>* Matrices16() { return &m_Array16; }
  const char* const* Blocks16() const { return m_vBlocks16.data(); }
  // The 8-bit window of the same volume.
  Array<MetaMatrix*>* Matrices8() { return &m_Array8; }
  CPtrList* Slices8() { return &m_SliceLst8; }

 private:
  tagBENCH_CASE m_Case;
  std::vector<std::unique_ptr<MetaMatrix>> m_vMatrices;
  Array<MetaMatrix*> m_Array16;
  Array<MetaMatrix*> m_Array8;
  std::vector<const char*> m_vBlocks16;
  std::vector<std::vector<unsigned char>> m_vSlices8;
  CPtrList m_SliceLst8;
};

// The 8-bit grey value of a 16-bit sample: a fixed window over the content's
// range, clamped to 0..255.
unsigned char Window8(std::int16_t nValue);
