// The kernels on tables the legacy members never build: strided and padded
// slices, rows that run down the stack, rows that read no slice. Every copy
// the processor runs is checked against a plain evaluation of the table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Gather.h"
#include "KernelsToTest.h"
#include "RampFill.h"
#include "SampleTables.h"
#include "TrilinearBlend.h"

namespace {

// nSlices slices of nHeight rows of SAMPLEs in one block, each pixel
// nColumnStride bytes after the previous one in its row, rows nRowStride
// bytes apart, the slices a little more than their rows apart; the padding
// holds noise.
template <class SAMPLE>
class CStridedStack {
 public:
  // The extra 5 bytes per slice put some slices at odd addresses: with 9 rows of 88 bytes, slice 1
  // starts at byte 797. Code that assumes aligned 16-bit samples is therefore exercised too.
  CStridedStack(int nSlices, int nHeight, std::size_t nColumnStride, std::size_t nRowStride,
                std::mt19937& rng)
      : m_nColumnStride(nColumnStride), m_nRowStride(nRowStride), m_nSliceStride(nRowStride * nHeight + 5) {
    m_vBytes.resize(m_nSliceStride * nSlices + 16);
    // Noise rather than zeros, so that a read at a wrong offset is likely to give a wrong value.
    for (char& c : m_vBytes) {
      c = static_cast<char>(rng());
    }
    for (int k = 0; k < nSlices; ++k) {
      // The bases point into m_vBytes, so it must not be resized after this. A copied object would
      // still point into the source's bytes.
      m_vBases.push_back(m_vBytes.data() + k * m_nSliceStride);
    }
  }

  // Byte offset from a slice's base, the same for all slices. With a column stride of 6 and a row
  // stride of 88, (2, 3) lies at 3 * 88 + 2 * 6 = 276.
  std::ptrdiff_t Offset(int x, int y) const {
    return static_cast<std::ptrdiff_t>(y * m_nRowStride + x * m_nColumnStride);
  }
  SAMPLE At(int k, int x, int y) const {
    SAMPLE value;
    // Copied bytewise because the address may not be aligned for SAMPLE.
    std::memcpy(&value, m_vBases[static_cast<std::size_t>(k)] + Offset(x, y), sizeof(SAMPLE));
    return value;
  }
  std::vector<const char*>& Bases() { return m_vBases; }

 private:
  std::size_t m_nColumnStride;
  std::size_t m_nRowStride;
  std::size_t m_nSliceStride;
  std::vector<char> m_vBytes;
  std::vector<const char*> m_vBases;
};

}  // namespace

// Rows name any slice in any order; a row naming no slice, one past the
// stack or a null slice is left alone; columns read through both strides.
TEST(SampleTables, NearestGatherReadsThroughTheStrides) {
  std::mt19937 rng(77);
  // Samples of 2 bytes sit 6 apart, and each row of 13 ends in 10 bytes of padding, so treating
  // the slice as packed reads noise.
  CStridedStack<std::uint16_t> stack(5, 9, 6, 13 * 6 + 10, rng);
  const int nSlices = 5;
  std::vector<const char*> vBases = stack.Bases();
  // Only the local copy of the bases loses slice 3; the stack keeps its own pointer.
  vBases[3] = nullptr;
  std::vector<std::ptrdiff_t> vOffsets;
  std::vector<std::pair<int, int>> vPixels;
  for (int c = 0; c < 17; ++c) {
    const int x = std::uniform_int_distribution<int>(0, 12)(rng);
    const int y = std::uniform_int_distribution<int>(0, 8)(rng);
    vPixels.push_back({x, y});
    vOffsets.push_back(stack.Offset(x, y));
  }
  // Slice 4 comes first and slice 0 twice, so the rows follow no order. The ones expected to stay
  // untouched are -1, the null slice 3 and nSlices, one past the end.
  const std::vector<mpr::tagROW_SAMPLE> vRows = {
      {4, 4, 1, 0}, {0, 0, 1, 0}, {-1, -1, 0, 0}, {3, 3, 1, 0}, {nSlices, nSlices, 1, 0},
      {2, 2, 1, 0}, {0, 0, 1, 0}};
  // Three spare columns per output row keep the fill value, which shows up a write past the last
  // column.
  const std::size_t nStride = vOffsets.size() + 3;
  std::vector<std::uint16_t> vOut(vRows.size() * nStride, 0xABCD);
  const mpr::tagSLICE_BASES slices = {vBases.data(), vBases.size()};
  // Nearest sampling takes one offset per column and no weights, hence the null weight pointers.
  const mpr::tagCOLUMN_TABLE columns = {vOffsets.size(), mpr::kNearestTaps, vOffsets.data(), nullptr,
                                        nullptr,         nullptr,           nullptr};
  const mpr::tagROW_TABLE rows = {vRows.size(), vRows.data()};
  mpr::GatherNearest<std::uint16_t>(slices, columns, rows, vOut.data(), nStride);
  for (std::size_t r = 0; r < vRows.size(); ++r) {
    const int k = vRows[r].nSlice0;
    // The range tests must come before the lookup, since k may be -1 or nSlices.
    const bool bRead = k >= 0 && k < nSlices && vBases[static_cast<std::size_t>(k)] != nullptr;
    for (std::size_t c = 0; c < nStride; ++c) {
      const std::uint16_t nExpected =
          bRead && c < vPixels.size() ? stack.At(k, vPixels[c].first, vPixels[c].second) : 0xABCD;
      ASSERT_EQ(vOut[r * nStride + c], nExpected) << "row " << r << ", column " << c;
    }
  }
}

// The ramp's weights are row counts: zeros, copies and ramps of lengths
// that are and are not powers of two, between any two slices.
TEST(SampleTables, RampRowsFollowTheirWeights) {
  std::mt19937 rng(5);
  const std::size_t nColumns = 37;
  std::vector<std::vector<unsigned char>> vSlices(4, std::vector<unsigned char>(nColumns));
  std::vector<const char*> vBases;
  for (std::vector<unsigned char>& vSlice : vSlices) {
    for (unsigned char& n : vSlice) {
      n = static_cast<unsigned char>(rng());
    }
    vBases.push_back(reinterpret_cast<const char*>(vSlice.data()));
  }
  std::vector<mpr::tagROW_SAMPLE> vRows;
  for (int nLength : {1, 2, 3, 4, 7, 8, 64, 100}) {
    // The offset stays below the length, so the first weight is at least 1 and the two sum to the
    // length. Length 100 steps by 21 and gives offsets 0, 21, 42, 63 and 84; length 1 gives only
    // the plain copy.
    for (int nOffset = 0; nOffset < nLength; nOffset += 1 + nLength / 5) {
      const int k = std::uniform_int_distribution<int>(0, 3)(rng);
      const int j = std::uniform_int_distribution<int>(0, 3)(rng);
      vRows.push_back({k, j, static_cast<double>(nLength - nOffset), static_cast<double>(nOffset)});
    }
  }
  // A row without slices is expected to come out as zeros here, whereas the nearest gather leaves
  // such a row as it was.
  vRows.push_back({-1, -1, 0, 0});
  const std::size_t nStride = nColumns + 2;
  const mpr::tagSLICE_BASES slices = {vBases.data(), vBases.size()};
  const mpr::tagROW_TABLE rows = {vRows.size(), vRows.data()};
  std::vector<double> vScratch(mpr::RampScratchDoubles(nColumns));
  for (mpr::eKERNEL nKernel : KernelsToTest()) {
    SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(nKernel));
    // Fresh output for each kernel, so that one kernel's results cannot hide pixels the next one
    // fails to write.
    std::vector<unsigned char> vOut(vRows.size() * nStride, 0x5A);
    mpr::FillRampRows(slices, nColumns, rows, vOut.data(), nStride, vScratch.data(), nKernel);
    for (std::size_t r = 0; r < vRows.size(); ++r) {
      const mpr::tagROW_SAMPLE& row = vRows[r];
      for (std::size_t c = 0; c < nStride; ++c) {
        int nExpected = 0x5A;
        // Zeroing also stops at nColumns; the two columns beyond it must keep 0x5A.
        if (c < nColumns && row.nSlice0 < 0) {
          nExpected = 0;
        } else if (c < nColumns) {
          const int p = vSlices[static_cast<std::size_t>(row.nSlice0)][c];
          const int q = vSlices[static_cast<std::size_t>(row.nSlice1)][c];
          // The difference is divided by the length before it is multiplied by the offset, and the
          // sum is truncated. From 10 to 20 with weights 3 and 1 this is 1 * (10 / 4) + 10 = 12.5,
          // stored as 12. Multiplying first could round differently and change a pixel that falls
          // on a whole number.
          nExpected =
              row.dWeight1 == 0.0
                  ? p
                  : static_cast<int>(
                        row.dWeight1 * (static_cast<double>(q - p) / (row.dWeight0 + row.dWeight1)) + p);
        }
        ASSERT_EQ(vOut[r * nStride + c], nExpected) << "row " << r << ", column " << c;
      }
    }
  }
}

// Rows that run down the stack and jump about, weights of any float, taps
// one sample apart (one load per pair) and further apart: every pixel is
// the eight terms in their order.
TEST(SampleTables, TrilinearBlendEvaluatesEveryTermInOrder) {
  std::mt19937 rng(1234);
  // At 2 bytes the left and right taps are neighbours in memory; at 6 bytes two other samples'
  // worth of noise lies between them.
  for (std::size_t nColumnStride : {sizeof(std::int16_t), 3 * sizeof(std::int16_t)}) {
    SCOPED_TRACE(::testing::Message() << "column stride " << nColumnStride);
    const int nSlices = 6;
    const int nWidth = 21;
    const int nHeight = 11;
    CStridedStack<std::int16_t> stack(nSlices, nHeight, nColumnStride, nWidth * nColumnStride + 6, rng);
    const std::size_t nColumns = 150;
    std::vector<std::ptrdiff_t> vOffsets;
    std::vector<double> vWeights(4 * nColumns);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    for (std::size_t c = 0; c < nColumns; ++c) {
      // Drawn up to nWidth - 2 and nHeight - 2, so the taps at x + 1 and y + 1 stay inside the
      // slice.
      const int x = std::uniform_int_distribution<int>(0, nWidth - 2)(rng);
      const int y = std::uniform_int_distribution<int>(0, nHeight - 2)(rng);
      // Four offsets per column, upper pair then lower pair, left before right. The wx and wy
      // arrays in the check below rely on this order.
      for (std::ptrdiff_t nTap :
           {stack.Offset(x, y), stack.Offset(x + 1, y), stack.Offset(x, y + 1), stack.Offset(x + 1, y + 1)}) {
        vOffsets.push_back(nTap);
      }
      const float fx = weight(rng);
      const float fy = weight(rng);
      // The weights lie in four runs of nColumns: left, right, upper, lower. The complements are
      // taken in float and only then widened, so they carry float rounding.
      vWeights[c] = 1.0f - fx;
      vWeights[nColumns + c] = fx;
      vWeights[2 * nColumns + c] = 1.0f - fy;
      vWeights[3 * nColumns + c] = fy;
    }
    std::vector<mpr::tagROW_SAMPLE> vRows;
    for (int r = 0; r < 12; ++r) {
      // The first six rows go down the stack in pairs, slices 5, 5, 4, 4, 3, 3, each blended with
      // the slice below it. The other six choose both slices at random, and the two may be the
      // same.
      const int k = r < 6 ? nSlices - 1 - r / 2 : std::uniform_int_distribution<int>(0, nSlices - 1)(rng);
      const int j = r < 6 ? (k > 0 ? k - 1 : k) : std::uniform_int_distribution<int>(0, nSlices - 1)(rng);
      const float fz = weight(rng);
      vRows.push_back({k, j, static_cast<double>(1.0f - fz), static_cast<double>(fz)});
    }
    const mpr::tagSLICE_BASES slices = {stack.Bases().data(), stack.Bases().size()};
    const double* pW = vWeights.data();
    const mpr::tagCOLUMN_TABLE columns = {nColumns,      mpr::kBilinearTaps, vOffsets.data(),  pW,
                                          pW + nColumns, pW + 2 * nColumns,  pW + 3 * nColumns};
    const mpr::tagROW_TABLE rows = {vRows.size(), vRows.data()};
    std::vector<int> vReadAhead(nSlices);
    // The distance of 2 is counted in slices by order of first read, not in rows or slice numbers.
    mpr::PlanReadAhead(rows, nSlices, 2, vReadAhead.data());
    for (mpr::eKERNEL nKernel : KernelsToTest()) {
      SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(nKernel));
      std::vector<unsigned short> vOut(vRows.size() * nColumns);
      mpr::BlendTrilinear16<std::int16_t>(slices, columns, rows, vReadAhead.data(), vOut.data(), nColumns,
                                          nKernel);
      for (std::size_t r = 0; r < vRows.size(); ++r) {
        for (std::size_t c = 0; c < nColumns; ++c) {
          const double wx[4] = {pW[c], pW[nColumns + c], pW[c], pW[nColumns + c]};
          const double wy[4] = {pW[2 * nColumns + c], pW[2 * nColumns + c], pW[3 * nColumns + c],
                                pW[3 * nColumns + c]};
          // Floating-point addition is not associative, so the expected sum starts at 0 and adds
          // the four taps of nSlice0, then those of nSlice1. Within a term the sample is
          // multiplied by wx, wy and wz in turn. A kernel that regroups the terms may differ in
          // the last bit and round to another pixel.
          double v = 0.0;
          for (int nSide = 0; nSide < 2; ++nSide) {
            const char* pSlice =
                stack.Bases()[static_cast<std::size_t>(nSide == 0 ? vRows[r].nSlice0 : vRows[r].nSlice1)];
            const double wz = nSide == 0 ? vRows[r].dWeight0 : vRows[r].dWeight1;
            for (int t = 0; t < 4; ++t) {
              std::int16_t nSample;
              std::memcpy(&nSample, pSlice + vOffsets[4 * c + static_cast<std::size_t>(t)], sizeof(nSample));
              v = v + static_cast<double>(nSample) * wx[t] * wy[t] * wz;
            }
          }
          // Adding 0.5 and truncating toward zero rounds non-negative values to nearest. A
          // negative result keeps its low 16 bits: -3.2 becomes -2.7, then -2, stored as 65534.
          const unsigned short nExpected =
              static_cast<unsigned short>(static_cast<unsigned int>(static_cast<int>(v + 0.5)) & 0xFFFFu);
          ASSERT_EQ(vOut[r * nColumns + c], nExpected) << "row " << r << ", column " << c;
        }
      }
    }
  }
}

// The read-ahead table follows the order in which the rows first read the
// slices, whichever way they run; a slice never read asks for nothing.
TEST(SampleTables, ReadAheadFollowsTheOrderOfFirstReads) {
  const std::vector<mpr::tagROW_SAMPLE> vRising = {{0, 1, 1, 0}, {0, 1, 1, 0}, {1, 2, 1, 0},
                                                   {2, 3, 1, 0}, {3, 4, 1, 0}, {4, 4, 1, 0}};
  const std::vector<mpr::tagROW_SAMPLE> vFalling = {{5, 4, 1, 0}, {4, 3, 1, 0}, {3, 1, 1, 0}, {1, 1, 1, 0}};
  std::vector<int> vAhead(6);
  mpr::PlanReadAhead({vRising.size(), vRising.data()}, 6, 2, vAhead.data());
  // First reads run 0, 1, 2, 3, 4. Two places on, slice 0 asks for 2, slice 1 for 3 and slice 2
  // for 4; slices 3 and 4 have nothing that far ahead, and slice 5 is not read.
  EXPECT_EQ(vAhead, (std::vector<int>{2, 3, 4, -1, -1, -1}));
  mpr::PlanReadAhead({vFalling.size(), vFalling.data()}, 6, 2, vAhead.data());
  // First reads run 5, 4, 3, 1, so slice 5 asks for 3 and slice 4 for 1, passing over the unread
  // 2. The table is reused from the call above, so the -1 entries must be written and not assumed.
  EXPECT_EQ(vAhead, (std::vector<int>{-1, -1, -1, -1, 1, 3}));
}
