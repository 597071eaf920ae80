// The reformat's kernel (tiles, per-slice parts, paired loads, vectorized
// reduction and rounding) against a plain per-pixel evaluation of its
// tables, bit for bit, in every copy the processor runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "KernelsToTest.h"
#include "SampleTables.h"
#include "SlabBlend.h"

namespace {

// The rounding written out as the reformat defines it.
template <class PIXEL>
PIXEL PlainRound(double v) {
  // Every double beyond the largest float becomes an infinity, even one so close that rounding to
  // nearest would bring it back to that float. NaN fails both comparisons and stays NaN through
  // the cast.
  if constexpr (std::is_floating_point_v<PIXEL>) {
    if (v > static_cast<double>(std::numeric_limits<float>::max())) {
      return std::numeric_limits<float>::infinity();
    }
    if (v < -static_cast<double>(std::numeric_limits<float>::max())) {
      return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
  } else {
    // The limits of the 8- and 16-bit types are exact in double, so the two range checks lose
    // nothing.
    const double dLow = std::numeric_limits<PIXEL>::min();
    const double dHigh = std::numeric_limits<PIXEL>::max();
    // NaN takes the lowest value. The early returns also leave the step away from zero below no
    // way out of the range: for 8 bits, 254.5 gives 254 + 1 = 255 and nothing larger gets that
    // far.
    if (std::isnan(v) || v <= dLow) {
      return std::numeric_limits<PIXEL>::min();
    }
    if (v >= dHigh) {
      return std::numeric_limits<PIXEL>::max();
    }
    const double t = std::trunc(v);
    // The rest has the sign of v, so at most one of the two corrections applies: 2.5 gives 3, -1.5
    // gives -2. Adding 0.5 before truncating would turn 0.49999999999999994 into 1, because that
    // sum rounds up to 1.0.
    const double dRest = v - t;
    return static_cast<PIXEL>(t + (dRest >= 0.5 ? 1.0 : 0.0) - (dRest <= -0.5 ? 1.0 : 0.0));
  }
}

// One request: a stack of random pixels of PIXEL (floats with a few
// infinities), a table of nAcross layers with outside entries in runs,
// rows between any two slices, on one slice, and on none.
template <class PIXEL>
struct tagSLAB_CASE {
  int nWidth = 0, nHeight = 0, nSlices = 0;
  std::vector<std::vector<PIXEL>> slices;
  // Points at the pixel buffers owned by slices. Moving a case keeps those buffers, while a copy's
  // bases would still point at the pixels of the case it was copied from.
  std::vector<const char*> bases;
  std::size_t nColumns = 0, nAcross = 0;
  int nTaps = mpr::kBilinearTaps;
  // Byte offsets from a slice's base, nTaps in a row per entry. Entry k * nColumns + column
  // belongs to layer k, and inside and the weights use the same entry index with one value each.
  std::vector<std::ptrdiff_t> offsets;
  std::vector<double> wx0, wx1, wy0, wy1;
  std::vector<unsigned char> inside;
  std::vector<mpr::tagROW_SAMPLE> rows;
  double dFill = 0.0;

  // A view into this case's vectors, valid while the case lives and they are not resized. With one
  // tap per entry the weight vectors are empty and null is passed for them.
  mpr::tagCOLUMN_TABLE Columns() const {
    const bool bWeights = nTaps == mpr::kBilinearTaps;
    return {nColumns,
            nTaps,
            offsets.data(),
            bWeights ? wx0.data() : nullptr,
            bWeights ? wx1.data() : nullptr,
            bWeights ? wy0.data() : nullptr,
            bWeights ? wy1.data() : nullptr};
  }
};

// Builds slices first, then the table entries, then the rows, since the offsets depend on the
// slice size and the rows on the slice count. All draws come from rng in a fixed order, so adding
// or moving one changes every later case.
template <class PIXEL>
tagSLAB_CASE<PIXEL> RandomCase(std::mt19937& rng) {
  tagSLAB_CASE<PIXEL> c;
  auto pick = [&rng](int nLow, int nHigh) { return std::uniform_int_distribution<int>(nLow, nHigh)(rng); };
  c.nWidth = pick(1, 40);
  c.nHeight = pick(1, 30);
  c.nSlices = pick(1, 12);
  for (int k = 0; k < c.nSlices; ++k) {
    std::vector<PIXEL> slice(static_cast<std::size_t>(c.nWidth) * c.nHeight);
    for (PIXEL& v : slice) {
      if constexpr (std::is_floating_point_v<PIXEL>) {
        const int nKind = pick(0, 60);
        // About half of the finite values are scaled down to at most 3e4 in magnitude. The others
        // reach 3e38, near the end of the float range, where neighbouring pixels differ
        // enormously.
        v = nKind == 0   ? std::numeric_limits<float>::infinity()
            : nKind == 1 ? -std::numeric_limits<float>::infinity()
                         : static_cast<float>(std::uniform_real_distribution<double>(-3e38, 3e38)(rng) *
                                              (nKind < 30 ? 1e-34 : 1.0));
      } else {
        v = static_cast<PIXEL>(pick(std::numeric_limits<PIXEL>::min(), std::numeric_limits<PIXEL>::max()));
      }
    }
    c.slices.push_back(std::move(slice));
  }
  for (const std::vector<PIXEL>& slice : c.slices) {
    c.bases.push_back(reinterpret_cast<const char*>(slice.data()));
  }
  // Widths around the tiles, slabs that shrink the tile down to one column.
  const std::size_t kColumns[] = {1, 5, 63, 64, 65, 130};
  // One layer is listed twice to make it more frequent, as it is the case in which Mean has
  // nothing to divide.
  const std::size_t kAcross[] = {1, 1, 2, 6, 9, 300};
  c.nColumns = kColumns[pick(0, 5)];
  c.nAcross = kAcross[pick(0, 5)];
  c.nTaps = pick(0, 3) == 0 ? mpr::kNearestTaps : mpr::kBilinearTaps;
  const std::size_t nEntries = c.nColumns * c.nAcross;
  const std::size_t nTaps = static_cast<std::size_t>(c.nTaps);
  c.offsets.assign(nEntries * nTaps, 0);
  c.inside.assign(nEntries, 1);
  // Mostly pairs of neighbours (the kernel's paired loads), now and then the
  // same pixel twice (an edge) or anything.
  const int nPairs = pick(0, 2);
  // The state carries over from entry to entry and flips with a chance of 1 in 16, so runs average
  // 16 entries and may cross from one layer into the next.
  bool bInside = true;
  for (std::size_t e = 0; e < nEntries; ++e) {
    if (pick(0, 15) == 0) {
      bInside = !bInside;
    }
    c.inside[e] = bInside ? 1 : 0;
    const int x0 = pick(0, c.nWidth - 1);
    const int y0 = pick(0, c.nHeight - 1);
    // nPairs is fixed for the whole case. With 1, the right edge repeats x0; with 2, it takes any
    // column; with 0, x1 is random throughout, so the two pixels need not be adjacent.
    const int x1 = nPairs > 0 && x0 + 1 < c.nWidth ? x0 + 1 : (nPairs == 1 ? x0 : pick(0, c.nWidth - 1));
    const int y1 = y0 + 1 < c.nHeight ? y0 + 1 : y0;
    // In a slice 10 pixels wide, the 16-bit pixel (3, 2) is number 23 and lies at byte 46.
    auto at = [&c](int x, int y) { return static_cast<std::ptrdiff_t>((y * c.nWidth + x) * sizeof(PIXEL)); };
    if (c.nTaps == mpr::kNearestTaps) {
      // The largest slice is 40 x 30 floats, 4800 bytes, so the offset of an outside entry points
      // far past the pixels.
      c.offsets[e] = bInside ? at(x0, y0) : 7777777;
      continue;
    }
    const std::ptrdiff_t o[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
    for (std::size_t j = 0; j < 4; ++j) {
      // An outside entry's offsets are never read.
      c.offsets[4 * e + j] = bInside ? o[j] : -9999999;
    }
  }
  if (c.nTaps == mpr::kBilinearTaps) {
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (std::size_t e = 0; e < nEntries; ++e) {
      // Exact zeros are drawn on purpose: a zero weight on an infinite pixel gives NaN, so a tap
      // with no weight can still decide a float result.
      const double fx = pick(0, 5) == 0 ? 0.0 : fraction(rng);
      const double fy = pick(0, 5) == 0 ? 0.0 : fraction(rng);
      c.wx0.push_back(1.0 - fx);
      c.wx1.push_back(fx);
      c.wy0.push_back(1.0 - fy);
      c.wy1.push_back(fy);
    }
  }
  const int nRows = pick(1, 40);
  for (int r = 0; r < nRows; ++r) {
    const int nKind = pick(0, 9);
    const int n0 = pick(0, c.nSlices - 1);
    if (nKind == 0) {
      // Slice -1 marks a row that lies on no slice and is all fill.
      c.rows.push_back({-1, -1, 1.0, 0.0});
    } else if (nKind <= 3) {
      c.rows.push_back({n0, n0, 1.0, 0.0});
    } else {
      // One row in three takes any second slice, which may come before n0 or be n0 itself. The
      // others take the next slice, or n0 again at the end of the stack.
      const int n1 = pick(0, 2) == 0 ? pick(0, c.nSlices - 1) : (n0 + 1 < c.nSlices ? n0 + 1 : n0);
      const double f = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
      c.rows.push_back({n0, n1, 1.0 - f, f});
    }
  }
  const double kFills[] = {0.0,
                           -1024.0,
                           3.5,
                           1e300,
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  // The last entry, NaN, is drawn for float pixels only.
  c.dFill = kFills[pick(0, std::is_floating_point_v<PIXEL> ? 5 : 4)];
  return c;
}

// Output pixel (r, col) as the kernel's contract states it, one at a time.
template <class PIXEL>
PIXEL PlainPixel(const tagSLAB_CASE<PIXEL>& c, mpr::eSLAB_REDUCTION nReduction, std::size_t r,
                 std::size_t col) {
  const mpr::tagROW_SAMPLE& row = c.rows[r];
  if (row.nSlice0 < 0) {
    return PlainRound<PIXEL>(c.dFill);
  }
  // An outside entry yields the fill as an ordinary value, which then takes part in the blend and
  // the reduction like a pixel. As inside is kept per entry and not per slice, both slices of a
  // row give the fill together.
  auto part = [&c](int nSlice, std::size_t e) {
    if (!c.inside[e]) {
      return c.dFill;
    }
    const PIXEL* pSlice = c.slices[static_cast<std::size_t>(nSlice)].data();
    auto pixel = [&](std::size_t j) {
      return static_cast<double>(pSlice[static_cast<std::size_t>(c.offsets[4 * e + j]) / sizeof(PIXEL)]);
    };
    if (c.nTaps == mpr::kNearestTaps) {
      return static_cast<double>(pSlice[static_cast<std::size_t>(c.offsets[e]) / sizeof(PIXEL)]);
    }
    // The order of operations is part of the result: each weight product comes first, then the sum
    // from left to right. Another grouping could change the last bit. Fractions 0.25 and 0.5 give
    // the weights 0.375, 0.125, 0.375 and 0.125.
    return pixel(0) * (c.wx0[e] * c.wy0[e]) + pixel(1) * (c.wx1[e] * c.wy0[e]) +
           pixel(2) * (c.wx0[e] * c.wy1[e]) + pixel(3) * (c.wx1[e] * c.wy1[e]);
  };
  double dResult = 0.0;
  for (std::size_t k = 0; k < c.nAcross; ++k) {
    const std::size_t e = k * c.nColumns + col;
    const double a = part(row.nSlice0, e);
    double v = a;
    // With a zero weight the second slice is left out altogether, so an infinity there cannot turn
    // the result into NaN.
    if (row.dWeight1 != 0.0) {
      const double b = part(row.nSlice1, e);
      // Equal values skip the formula because the difference of two equal infinities is NaN.
      // Otherwise only dWeight1 counts: 10 and 20 with 0.25 give 12.5.
      v = a == b ? a : a + row.dWeight1 * (b - a);
    }
    // The first layer seeds the result, so no starting value can leak into Max or Min.
    if (k == 0) {
      dResult = v;
    } else if (nReduction == mpr::eSLAB_REDUCTION::Max) {
      // A comparison with NaN is false, so a NaN in the first layer stays and one in a later layer
      // is passed over. Ties keep the earlier layer, which matters for 0.0 against -0.0. Min
      // follows the same rule.
      dResult = v > dResult ? v : dResult;
    } else if (nReduction == mpr::eSLAB_REDUCTION::Min) {
      dResult = v < dResult ? v : dResult;
    } else {
      dResult += v;
    }
  }
  if (nReduction == mpr::eSLAB_REDUCTION::Mean && c.nAcross > 1) {
    // One division after the whole sum; multiplying by a reciprocal could differ in the last bit.
    dResult /= static_cast<double>(c.nAcross);
  }
  return PlainRound<PIXEL>(dResult);
}

// Equal bits, or both NaN (whose payload no one promises).
template <class PIXEL>
bool SamePixel(PIXEL a, PIXEL b) {
  if constexpr (std::is_floating_point_v<PIXEL>) {
    if (std::isnan(a) && std::isnan(b)) {
      return true;
    }
  }
  // Comparing bytes tells 0.0 from -0.0, which == would accept as equal.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class PIXEL>
class SlabBlendFastPath : public ::testing::Test {};

using Pixels = ::testing::Types<std::uint8_t, std::int16_t, std::uint16_t, float>;
TYPED_TEST_SUITE(SlabBlendFastPath, Pixels);

// Random tables of every shape, every reduction, with and without the
// read-ahead table: every kernel copy gives the plain form's pixels, writes
// every pixel of its columns and nothing past them in a wider output row.
TYPED_TEST(SlabBlendFastPath, EveryKernelMatchesThePlainForm) {
  using PIXEL = TypeParam;
  // The fixed seed repeats the same cases on each run. It depends on the pixel size only, so both
  // 16-bit types start from the same seed.
  std::mt19937 rng(4242 + sizeof(PIXEL));
  const std::vector<mpr::eKERNEL> vKernels = KernelsToTest();
  for (int nCase = 0; nCase < 150; ++nCase) {
    const tagSLAB_CASE<PIXEL> c = RandomCase<PIXEL>(rng);
    SCOPED_TRACE(::testing::Message() << "case " << nCase << ": " << c.nColumns << " columns x " << c.nAcross
                                      << " across, " << c.nTaps << " taps, " << c.rows.size() << " rows of "
                                      << c.nSlices << " slices, fill " << c.dFill);
    std::vector<int> vReadAhead(static_cast<std::size_t>(c.nSlices));
    const mpr::tagROW_TABLE rows = {c.rows.size(), c.rows.data()};
    mpr::PlanReadAhead(rows, c.nSlices, 2, vReadAhead.data());
    const mpr::tagSLICE_BASES slices = {c.bases.data(), c.bases.size()};
    const mpr::tagCOLUMN_TABLE columns = c.Columns();
    const mpr::tagSLAB_LAYERS layers = {c.nAcross, c.inside.data()};
    // Three spare columns per row keep the value 7 in the plain image. The comparison below runs
    // over whole rows, so a write past nColumns shows up there.
    const std::size_t nStride = c.nColumns + 3;
    for (mpr::eSLAB_REDUCTION nReduction :
         {mpr::eSLAB_REDUCTION::Max, mpr::eSLAB_REDUCTION::Min, mpr::eSLAB_REDUCTION::Mean}) {
      std::vector<PIXEL> vPlain(c.rows.size() * nStride, PIXEL(7));
      for (std::size_t r = 0; r < c.rows.size(); ++r) {
        for (std::size_t col = 0; col < c.nColumns; ++col) {
          vPlain[r * nStride + col] = PlainPixel(c, nReduction, r, col);
        }
      }
      for (mpr::eKERNEL nKernel : vKernels) {
        SCOPED_TRACE(::testing::Message() << "reduction " << static_cast<int>(nReduction) << ", kernel "
                                          << static_cast<int>(nKernel));
        std::vector<PIXEL> vFast(vPlain.size(), PIXEL(7));
        std::vector<double> vScratch(mpr::SlabScratchDoubles(c.nColumns, c.nAcross));
        // Even cases pass the read-ahead table and odd ones null; the expected pixels do not
        // depend on it.
        mpr::BlendSlab<PIXEL>(slices, columns, layers, rows, nCase % 2 == 0 ? vReadAhead.data() : nullptr,
                              nReduction, c.dFill, vFast.data(), nStride, vScratch.data(), nKernel);
        for (std::size_t i = 0; i < vFast.size(); ++i) {
          // The unary plus promotes 8-bit pixels to int, so they print as numbers and not as
          // characters.
          ASSERT_TRUE(SamePixel(vFast[i], vPlain[i])) << "row " << i / nStride << ", column " << i % nStride
                                                      << ": " << +vFast[i] << " against " << +vPlain[i];
        }
      }
    }
  }
}

// The rounding at the values where it is easy to get wrong: halves either
// side of zero, the double just below a half, the ends of the range, beyond
// them, NaN and the infinities. On its own, and through every kernel's
// lanes: a row of outside entries passes the fill to the rounding as it is.
TYPED_TEST(SlabBlendFastPath, RoundsHalvesAwayFromZeroAndClamps) {
  using PIXEL = TypeParam;
  const double kValues[] = {0.0,
                            0.49999999999999994,
                            0.5,
                            -0.5,
                            -0.49999999999999994,
                            1.5,
                            -1.5,
                            2.5,
                            254.5,
                            255.49,
                            255.5,
                            -32768.5,
                            32767.5,
                            65535.4,
                            65535.5,
                            1e12,
                            -1e12,
                            3.5e38,
                            -3.5e38,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (double v : kValues) {
    SCOPED_TRACE(::testing::Message() << "value " << v);
    const PIXEL nExpected = PlainRound<PIXEL>(v);
    EXPECT_TRUE(SamePixel(mpr::RoundToPixel<PIXEL>(v), nExpected));
    constexpr std::size_t kColumns = 21;  // whole vectors of every width and a rest
    // A single pixel serves as the whole slice, and the zero offsets keep each tap on it. Its
    // value 1 differs from most expected results, so reading it in place of the fill would be
    // noticed.
    const PIXEL nPixel = PIXEL(1);
    const char* pBase = reinterpret_cast<const char*>(&nPixel);
    const std::vector<std::ptrdiff_t> vOffsets(4 * kColumns, 0);
    const std::vector<double> vWeights(kColumns, 0.5);
    const std::vector<unsigned char> vInside(kColumns, 0);
    // The row names slice 0 and not -1, so its pixels get the fill from their outside entries and
    // not from the rule for rows without a slice.
    const mpr::tagROW_SAMPLE row = {0, 0, 1.0, 0.0};
    const mpr::tagSLICE_BASES slices = {&pBase, 1};
    const mpr::tagCOLUMN_TABLE columns = {kColumns,        mpr::kBilinearTaps, vOffsets.data(),
                                          vWeights.data(), vWeights.data(),    vWeights.data(),
                                          vWeights.data()};
    const mpr::tagSLAB_LAYERS layers = {1, vInside.data()};
    for (mpr::eKERNEL nKernel : KernelsToTest()) {
      std::vector<PIXEL> vOut(kColumns, PIXEL(7));
      std::vector<double> vScratch(mpr::SlabScratchDoubles(kColumns, 1));
      // v goes in as the fill. With one layer, Max returns it unchanged, so the rounding receives
      // exactly the listed value.
      mpr::BlendSlab<PIXEL>(slices, columns, layers, {1, &row}, nullptr, mpr::eSLAB_REDUCTION::Max, v,
                            vOut.data(), kColumns, vScratch.data(), nKernel);
      for (std::size_t j = 0; j < kColumns; ++j) {
        EXPECT_TRUE(SamePixel(vOut[j], nExpected)) << "kernel " << static_cast<int>(nKernel) << ", column "
                                                   << j << ": " << +vOut[j] << " against " << +nExpected;
      }
    }
  }
}

}  // namespace
