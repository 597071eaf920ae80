// The in-house baselines the reslices are measured against: the plain
// gather of the 8-bit section block and the read of every pixel the 16-bit
// reslice needs, each slice once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BenchStack.h"

// Copies slice r's byte at path point c to element r * nColumns + c of a
// block allocated once: one stored pixel per column per slice, no arithmetic.
class CPlainGather8 {
 public:
  explicit CPlainGather8(CBenchStack& stack);
  void Run();
  const std::vector<unsigned char>& Block() const { return m_vBlock; }

 private:
  CPtrList* m_pSliceLst;
  std::vector<std::ptrdiff_t> m_vOffset;
  std::vector<unsigned char> m_vBlock;
};

// Reads the four pixels around every column's position in every slice that
// some output row of the 16-bit reslice uses, once per slice, and sums them:
// the memory traffic of the trilinear reslice without its arithmetic. Run
// reads as fast as this program knows how: in tiles of 64 columns, all
// slices of a tile in turn, asking for the pixels two slices ahead (the order
// the reslice itself reads in). RunPlain reads slice after slice, column
// after column, without hints.
class CReadOnceBound16 {
 public:
  explicit CReadOnceBound16(const CBenchStack& stack);
  std::int64_t Run() const;
  std::int64_t RunPlain() const;
  int NeededSlices() const { return static_cast<int>(m_vSlices.size()); }

 private:
  const char* const* m_ppBlock;
  std::vector<std::ptrdiff_t> m_vOffset;  // four per column: (y0, x0), (y0, x1), (y1, x0), (y1, x1)
  std::vector<int> m_vSlices;
};

// Reads every byte of every slice of the 16-bit stack on nThreads threads
// started by the call, each over a contiguous share of the slices: how far
// the machine's memory speed grows with threads at that moment. The 4-thread
// cross-sections wait on memory too, so their speed-up cannot go much past
// this one's.
class CSliceStream16 {
 public:
  explicit CSliceStream16(const CBenchStack& stack);
  std::int64_t Run(int nThreads) const;

 private:
  std::int64_t SumSlices(int nFirst, int nEnd) const;

  const char* const* m_ppBlock;
  int m_nSlices;
  std::size_t m_nPixels;
};
