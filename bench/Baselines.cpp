/*
 * Replays the memory reads of a reslice without its arithmetic, so that the library's time can be
 * set against the cost of the reads alone. The gather and the read-once bound work out their
 * geometry once, with a temporary CMPR, and keep it as tables of pixel offsets; their timed
 * methods just walk those tables. The objects keep pointers into the CBenchStack, which must
 * therefore outlive them.
 */
#include "Baselines.h"

#include <algorithm>
#include <thread>

#include "MPRAPI.h"
#include "MatrixAccess.h"
#include "TrilinearAxis.h"

CPlainGather8::CPlainGather8(CBenchStack& stack) : m_pSliceLst(stack.Slices8()) {
  const tagBENCH_CASE& c = stack.Case();
  // The section path the reslice lays, taken from the library itself.
  CMPR mpr;
  // Called for the path it leaves in m_pLine; the image itself is not needed and is freed at once.
  unsigned char* pImage = mpr.LineMPR(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, m_pSliceLst, c.nWidth);
  delete[] pImage;
  POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
  while (pos != nullptr) {
    const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
    // Widened before the multiplication. In a slice 512 wide, the point (20, 30) becomes 30 * 512
    // + 20 = 15380.
    m_vOffset.push_back(static_cast<std::ptrdiff_t>(pt.y) * c.nWidth + pt.x);
  }
  // One row per slice: Run writes a row for every list node, so the list may not hold more than
  // nCount slices.
  m_vBlock.resize(m_vOffset.size() * static_cast<std::size_t>(c.nCount));
}

void CPlainGather8::Run() {
  unsigned char* pRow = m_vBlock.data();
  const std::size_t nColumns = m_vOffset.size();
  POSITION pos = m_pSliceLst->GetHeadPosition();
  while (pos != nullptr) {
    const unsigned char* pSlice = static_cast<const unsigned char*>(m_pSliceLst->GetNext(pos));
    for (std::size_t i = 0; i < nColumns; ++i) {
      pRow[i] = pSlice[m_vOffset[i]];
    }
    pRow += nColumns;
  }
}

CReadOnceBound16::CReadOnceBound16(const CBenchStack& stack) : m_ppBlock(stack.Blocks16()) {
  const tagBENCH_CASE& c = stack.Case();
  CMPR mpr;
  mpr.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.dPixelSize);
  // The walk of LineMPR16: float steps, float positions.
  const float fStepX = static_cast<float>(static_cast<double>(c.ptEnd.x - c.ptStart.x) / mpr.m_nWidth);
  const float fStepY = static_cast<float>(static_cast<double>(c.ptEnd.y - c.ptStart.y) / mpr.m_nWidth);
  // Slices per output row: 0.6 / 1.25 = 0.48, so row 10 lies near z = 4.8, between slices 4 and 5.
  const float fStepZ = static_cast<float>(c.dPixelSize / c.dSpacing);
  float x = static_cast<float>(c.ptStart.x);
  float y = static_cast<float>(c.ptStart.y);
  // Positions grow by repeated addition, rounding included; col * fStepX could pick another
  // neighbour close to a pixel boundary.
  for (int col = 0; col < mpr.m_nWidth; ++col, x += fStepX, y += fStepY) {
    const mpr::tagAXIS_NEIGHBOURS xAxis = mpr::AxisNeighbours(x, c.nWidth);
    const mpr::tagAXIS_NEIGHBOURS yAxis = mpr::AxisNeighbours(y, c.nHeight);
    // Run's prefetch relies on this order of four: entries 0 and 2 are the x0 pixels of the two
    // rows.
    m_vOffset.push_back(static_cast<std::ptrdiff_t>(yAxis.n0) * c.nWidth + xAxis.n0);
    m_vOffset.push_back(static_cast<std::ptrdiff_t>(yAxis.n0) * c.nWidth + xAxis.n1);
    m_vOffset.push_back(static_cast<std::ptrdiff_t>(yAxis.n1) * c.nWidth + xAxis.n0);
    m_vOffset.push_back(static_cast<std::ptrdiff_t>(yAxis.n1) * c.nWidth + xAxis.n1);
  }
  // Several rows can share a slice; flags drop the repeats and give m_vSlices in ascending order.
  std::vector<bool> vNeeded(static_cast<std::size_t>(c.nCount), false);
  float z = 0.0f;
  for (int r = 0; r < mpr.m_nHeight; ++r, z += fStepZ) {
    const mpr::tagAXIS_NEIGHBOURS zAxis = mpr::AxisNeighbours(z, c.nCount);
    vNeeded[static_cast<std::size_t>(zAxis.n0)] = true;
    vNeeded[static_cast<std::size_t>(zAxis.n1)] = true;
  }
  for (int k = 0; k < c.nCount; ++k) {
    if (vNeeded[static_cast<std::size_t>(k)]) {
      m_vSlices.push_back(k);
    }
  }
}

std::int64_t CReadOnceBound16::Run() const {
  constexpr std::size_t kTile = 64;
  constexpr std::size_t kAhead = 2;
  std::int64_t nSum = 0;
  const std::size_t nColumns = m_vOffset.size() / 4;
  const std::size_t nSlices = m_vSlices.size();
  for (std::size_t nFirst = 0; nFirst < nColumns; nFirst += kTile) {
    // The last tile may be shorter: with 470 columns it covers 448 to 469.
    const std::size_t nEnd = nFirst + kTile < nColumns ? nFirst + kTile : nColumns;
    for (std::size_t i = 0; i < nSlices; ++i) {
#if defined(__GNUC__)
      if (i + kAhead < nSlices) {
        const char* pAhead = m_ppBlock[m_vSlices[i + kAhead]];
        for (std::size_t c = nFirst; c < nEnd; ++c) {
          // Offsets count 16-bit pixels while pAhead counts bytes, hence the 2. Only x0 is hinted
          // in each row, as x1 beside it usually shares its cache line.
          __builtin_prefetch(pAhead + 2 * m_vOffset[4 * c]);
          __builtin_prefetch(pAhead + 2 * m_vOffset[4 * c + 2]);
        }
      }
#endif
      const char* pBlock = m_ppBlock[m_vSlices[i]];
      for (std::size_t j = 4 * nFirst; j < 4 * nEnd; ++j) {
        nSum += mpr::LoadElement<std::int16_t>(pBlock, m_vOffset[j]);
      }
    }
  }
  return nSum;
}

// Visits the same offsets and slices as Run in another order, so both return the same sum.
std::int64_t CReadOnceBound16::RunPlain() const {
  std::int64_t nSum = 0;
  const std::size_t nOffsets = m_vOffset.size();
  for (int k : m_vSlices) {
    const char* pBlock = m_ppBlock[k];
    for (std::size_t i = 0; i < nOffsets; ++i) {
      nSum += mpr::LoadElement<std::int16_t>(pBlock, m_vOffset[i]);
    }
  }
  return nSum;
}

CSliceStream16::CSliceStream16(const CBenchStack& stack)
    : m_ppBlock(stack.Blocks16()),
      m_nSlices(stack.Case().nCount),
      m_nPixels(static_cast<std::size_t>(stack.Case().nWidth) * stack.Case().nHeight) {}

std::int64_t CSliceStream16::SumSlices(int nFirst, int nEnd) const {
  // Eight bytes an addition, on four sums, so that one thread reads as fast
  // as its memory lets it rather than as fast as it adds; the sum of the
  // words means nothing but keeps the reads.
  const std::size_t nBytes = m_nPixels * sizeof(std::int16_t);
  // A slice of 25 pixels has 50 bytes: 6 whole words, of which four go through the unrolled loop
  // and two through the next, then bytes 48 and 49 singly.
  const std::size_t nWords = nBytes / sizeof(std::uint64_t);
  // Unsigned, so that a sum that overflows wraps with defined behaviour.
  std::uint64_t nSums[4] = {0, 0, 0, 0};
  for (int k = nFirst; k < nEnd; ++k) {
    const char* pBlock = m_ppBlock[k];
    std::size_t w = 0;
    for (; w + 4 <= nWords; w += 4) {
      for (std::size_t u = 0; u < 4; ++u) {
        nSums[u] += mpr::LoadElement<std::uint64_t>(pBlock, static_cast<std::ptrdiff_t>(w + u));
      }
    }
    for (; w < nWords; ++w) {
      nSums[0] += mpr::LoadElement<std::uint64_t>(pBlock, static_cast<std::ptrdiff_t>(w));
    }
    for (std::size_t b = nWords * sizeof(std::uint64_t); b < nBytes; ++b) {
      nSums[1] += static_cast<unsigned char>(pBlock[b]);
    }
  }
  return static_cast<std::int64_t>(nSums[0] + nSums[1] + nSums[2] + nSums[3]);
}

std::int64_t CSliceStream16::Run(int nThreads) const {
  // No more shares than slices, and at least one, which also keeps the divisions below valid.
  const int nShares = std::max(1, std::min(nThreads, m_nSlices));
  std::vector<std::int64_t> vSums(static_cast<std::size_t>(nShares), 0);
  std::vector<std::thread> vThreads;
  const auto share = [&](int t) {
    // Neighbouring shares meet without gap or overlap: 10 slices on 4 threads split at 0, 2, 5, 7
    // and 10. Each share writes its own element of vSums, so no lock is needed.
    vSums[static_cast<std::size_t>(t)] = SumSlices(m_nSlices * t / nShares, m_nSlices * (t + 1) / nShares);
  };
  for (int t = 1; t < nShares; ++t) {
    vThreads.emplace_back(share, t);
  }
  // The calling thread takes share 0, so nShares - 1 threads are started.
  share(0);
  for (std::thread& thread : vThreads) {
    // The sums may be read only after the joins; the threads also use this function's locals by
    // reference.
    thread.join();
  }
  std::int64_t nSum = 0;
  for (std::int64_t n : vSums) {
    nSum += n;
  }
  return nSum;
}
