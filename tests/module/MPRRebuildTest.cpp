/*
 * Checks CMPR::MPRRebuild from both sides: requests it must refuse and requests it must serve in
 * the styles B_Line and B_Beizier. The refusal tests first run an accepted request on the same
 * CMPR, so that there are sizes and a path which the refused one could disturb. The acceptance
 * tests compare the bytes with a direct LineMPR or BeizierMPR call on a second CMPR. The remaining
 * tests check how much of the slice list is read, and check a large image column by column against
 * the slices under its path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "MPRAPI.h"
#include "SliceStack.h"

namespace {

// Owns a returned image and releases it with delete[], also when an ASSERT leaves the test early.
typedef std::unique_ptr<unsigned char[]> Image;

// Slices are kSide pixels square, so valid coordinates run from 0 to 7 and kSide itself is the
// first one outside.
constexpr int kSide = 8;

// The sum wraps modulo 256: pixel (7, 7) of slice 5 is 203 + 49 + 205 = 457, stored as 201.
unsigned char Pixel(int x, int y, int s) { return static_cast<unsigned char>(x * 29 + y * 7 + s * 41); }

// Both factors are widened before the multiplication, so the product is not computed in int. The
// sizes are those of the last accepted call on mpr.
std::size_t ImageBytes(const CMPR& mpr) {
  return static_cast<std::size_t>(mpr.m_nWidth) * static_cast<std::size_t>(mpr.m_nHeight);
}

}  // namespace

// One request to refuse. nStyle is a plain int so that rows can carry values that name no B_Style;
// the test casts it at the call.
struct tagREQUEST {
  const char* pszName;
  CPoint ptStart;
  CPoint ptEnd;
  int nCount;
  double dSpacing;
  bool bNullList;
  int nWidth;
  int nHeight;
  int nStyle;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// tagREQUEST; otherwise a failure prints the record's raw bytes.
void PrintTo(const tagREQUEST& tc, std::ostream* pOs) { *pOs << tc.pszName; }

// Every int is a B_Style value, so the unknown styles below are defined
// arguments that MPRRebuild refuses, not values the type cannot hold.
static_assert(std::is_same<std::underlying_type<B_Style>::type, int>::value, "B_Style holds any int");

class MPRRebuildRefusal : public ::testing::TestWithParam<tagREQUEST> {};

// A refused request returns null and leaves the sizes, the section path and
// every list of the accepted request before it.
TEST_P(MPRRebuildRefusal, ReturnsNullAndKeepsPreviousState) {
  const tagREQUEST& tc = GetParam();
  CSliceStack stack(kSide, kSide, 6, Pixel);
  // Repeats each refusal after either style, since the state to be preserved comes from a
  // different operation each time.
  for (B_Style nAccepted : {B_Line, B_Beizier}) {
    CMPR mpr;
    Image accepted(
        mpr.MPRRebuild(CPoint(1, 1), CPoint(6, 4), 6, 1.5, stack.GetList(), kSide, kSide, nAccepted));
    ASSERT_NE(accepted, nullptr);
    CPoint pt(1, 2);
    // A marker the test adds itself: a refused call that cleared this list would bring the count
    // below from 1 to 0.
    mpr.m_AllPtClrLst.AddTail(pt);
    const int nWidth = mpr.m_nWidth, nHeight = mpr.m_nHeight;
    // The address shows whether the path object was replaced, the point count whether it was
    // refilled in place.
    const CLine* pPath = mpr.m_pLine;
    const int nPathPoints = mpr.m_pLine->GetPtCount();
    const int nSamples = mpr.GetColorSampleCount();

    // Held in an Image too, so a block returned by mistake is reported and still released.
    Image refused(mpr.MPRRebuild(tc.ptStart, tc.ptEnd, tc.nCount, tc.dSpacing,
                                 tc.bNullList ? nullptr : stack.GetList(), tc.nWidth, tc.nHeight,
                                 static_cast<B_Style>(tc.nStyle)));
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(mpr.m_nWidth, nWidth);
    EXPECT_EQ(mpr.m_nHeight, nHeight);
    EXPECT_EQ(mpr.m_pLine, pPath);
    EXPECT_EQ(mpr.m_pLine->GetPtCount(), nPathPoints);
    EXPECT_EQ(mpr.GetColorSampleCount(), nSamples);
    EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
    EXPECT_EQ(mpr.m_AllPtClrLst.GetCount(), 1);
  }
}

// NaN compares false with every number, so a check such as spacing <= 0 would let it through.
// Positive infinity passes a check for spacing > 0, which is why both have rows of their own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Edge rows use coordinate 8 where 7 is the last valid one. In RowStepZero, 8 rows over 9
// intervals is 0 in integer division, so successive slices would share a row. In OutputBeyondInt,
// 10 x 2.3e8 is about 2.3e9, above the int limit of 2147483647, although width and height each
// fit.
INSTANTIATE_TEST_SUITE_P(
    Requests, MPRRebuildRefusal,
    ::testing::Values(tagREQUEST{"OneSlice", {0, 0}, {7, 7}, 1, 1.0, false, kSide, kSide, B_Line},
                      tagREQUEST{"NegativeCount", {0, 0}, {7, 7}, -3, 1.0, false, kSide, kSide, B_Beizier},
                      tagREQUEST{"ZeroWidth", {0, 0}, {0, 0}, 4, 1.0, false, 0, kSide, B_Line},
                      tagREQUEST{"NegativeHeight", {0, 0}, {0, 0}, 4, 1.0, false, kSide, -1, B_Beizier},
                      tagREQUEST{"ZeroSpacing", {0, 0}, {7, 7}, 4, 0.0, false, kSide, kSide, B_Line},
                      tagREQUEST{"NegativeSpacing", {0, 0}, {7, 7}, 4, -2.0, false, kSide, kSide, B_Beizier},
                      tagREQUEST{"MinusInfSpacing", {0, 0}, {7, 7}, 4, -kInf, false, kSide, kSide, B_Line},
                      tagREQUEST{"NullList", {0, 0}, {7, 7}, 4, 1.0, true, kSide, kSide, B_Beizier},
                      tagREQUEST{"EndAtRightEdge", {0, 0}, {kSide, 3}, 4, 1.0, false, kSide, kSide, B_Line},
                      tagREQUEST{
                          "StartAtBottomEdge", {2, kSide}, {3, 3}, 4, 1.0, false, kSide, kSide, B_Beizier},
                      tagREQUEST{"NegativeX", {-1, 0}, {3, 3}, 4, 1.0, false, kSide, kSide, B_Line},
                      tagREQUEST{"NegativeY", {3, 3}, {0, -1}, 4, 1.0, false, kSide, kSide, B_Beizier},
                      tagREQUEST{"NaNSpacing", {0, 0}, {7, 7}, 4, kNaN, false, kSide, kSide, B_Line},
                      tagREQUEST{"InfSpacing", {0, 0}, {7, 7}, 4, kInf, false, kSide, kSide, B_Beizier},
                      // 10 slices 0.5 apart give 8 rows for 9 slice intervals.
                      tagREQUEST{"RowStepZero", {0, 0}, {7, 7}, 10, 0.5, false, kSide, kSide, B_Beizier},
                      // 2 slices 1e300 apart: a height beyond any int.
                      tagREQUEST{"HeightBeyondInt", {0, 0}, {7, 7}, 2, 1e300, false, kSide, kSide, B_Line},
                      // 10 columns x about 2.3e8 rows: more bytes than an int can count.
                      tagREQUEST{"OutputBeyondInt", {0, 0}, {7, 7}, 2, 1.4e8, false, kSide, kSide, B_Beizier},
                      tagREQUEST{"StyleTwo", {0, 0}, {7, 7}, 4, 1.0, false, kSide, kSide, 2},
                      tagREQUEST{"StyleNegative", {0, 0}, {7, 7}, 4, 1.0, false, kSide, kSide, -1},
                      tagREQUEST{"StyleIntMin", {0, 0}, {7, 7}, 4, 1.0, false, kSide, kSide, INT_MIN}),
    [](const ::testing::TestParamInfo<tagREQUEST>& info) { return std::string(info.param.pszName); });

// One request to serve. The height has no field because it is compared with that of the direct
// call.
struct tagACCEPTED {
  const char* pszName;
  CPoint ptStart;
  CPoint ptEnd;
  int nCount;
  int nWidth;  // expected output columns
};

void PrintTo(const tagACCEPTED& tc, std::ostream* pOs) { *pOs << tc.pszName; }

class MPRRebuildAccepted : public ::testing::TestWithParam<tagACCEPTED> {};

// Requests at the limits are served, in each style, with exactly the image
// the chosen operation makes on its own.
TEST_P(MPRRebuildAccepted, ReturnsTheChosenOperationsImage) {
  const tagACCEPTED& tc = GetParam();
  CSliceStack stack(kSide, kSide, tc.nCount, Pixel);
  for (B_Style nStyle : {B_Line, B_Beizier}) {
    // Separate objects, because a call leaves its sizes and path in the CMPR and the two results
    // must not share them.
    CMPR rebuild, direct;
    Image image(
        rebuild.MPRRebuild(tc.ptStart, tc.ptEnd, tc.nCount, 2.0, stack.GetList(), kSide, kSide, nStyle));
    Image expected(nStyle == B_Line
                       ? direct.LineMPR(tc.ptStart, tc.ptEnd, tc.nCount, 2.0, stack.GetList(), kSide)
                       : direct.BeizierMPR(tc.ptStart, tc.ptEnd, tc.nCount, 2.0, stack.GetList(), kSide));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(rebuild.m_nWidth, tc.nWidth);
    EXPECT_EQ(rebuild.m_nHeight, direct.m_nHeight);
    EXPECT_EQ(std::memcmp(image.get(), expected.get(), ImageBytes(rebuild)), 0);
  }
}

// Two slices is the smallest count served, as OneSlice above is refused. LastPixel runs corner to
// corner, about 9.9 pixels, and gets 10 columns; equal end points still give 1 column.
INSTANTIATE_TEST_SUITE_P(Requests, MPRRebuildAccepted,
                         ::testing::Values(tagACCEPTED{"TwoSlices", {0, 0}, {7, 0}, 2, 8},
                                           tagACCEPTED{"LastPixel", {0, 0}, {kSide - 1, kSide - 1}, 5, 10},
                                           tagACCEPTED{"SinglePoint", {3, 4}, {3, 4}, 4, 1}),
                         [](const ::testing::TestParamInfo<tagACCEPTED>& info) {
                           // GoogleTest requires these names to be unique and made of letters,
                           // digits and underscores, which limits what pszName may hold.
                           return std::string(info.param.pszName);
                         });

// A list longer than the slice count is read for its first slices only.
TEST(MPRRebuild, ReadsOnlyTheFirstCountSlices) {
  // Pixel depends only on x, y and s, so slices 0 to 3 are identical in both stacks and slices 4
  // to 6 exist only in the longer one. A read beyond the fourth slice could therefore show as a
  // difference.
  CSliceStack exact(kSide, kSide, 4, Pixel);
  CSliceStack longer(kSide, kSide, 7, Pixel);
  for (B_Style nStyle : {B_Line, B_Beizier}) {
    CMPR a, b;
    Image fromExact(a.MPRRebuild(CPoint(0, 2), CPoint(7, 5), 4, 3.0, exact.GetList(), kSide, kSide, nStyle));
    Image fromLonger(
        b.MPRRebuild(CPoint(0, 2), CPoint(7, 5), 4, 3.0, longer.GetList(), kSide, kSide, nStyle));
    ASSERT_NE(fromExact, nullptr);
    ASSERT_NE(fromLonger, nullptr);
    // Stops here on unequal heights, since memcmp below reads both images with the size of the
    // first.
    ASSERT_EQ(b.m_nHeight, a.m_nHeight);
    EXPECT_EQ(std::memcmp(fromExact.get(), fromLonger.get(), ImageBytes(a)), 0);
  }
}

// A whole viewer-sized request, 512 x 512 x 100, in each style: the slice rows
// of the linear image hold the slices' bytes, the Bezier image stays within
// each column's range, and everything allocated on the way is released.
TEST(MPRRebuild, FullStackInEachStyle) {
  const int nSide = 512, nCount = 100;
  // The mask keeps values within a byte, and the s * s term makes them change unevenly from slice
  // to slice. Pixel (10, 3) of slice 2 is 30 + 15 + 28 + 0 = 73.
  CSliceStack stack(nSide, nSide, nCount,
                    [](int x, int y, int s) { return (x * 3 + y * 5 + s * s * 7 + ((x ^ y) & s)) & 0xFF; });
  const CPoint ptStart(0, 17), ptEnd(511, 500);
  for (B_Style nStyle : {B_Line, B_Beizier}) {
    CMPR mpr;
    Image image(mpr.MPRRebuild(ptStart, ptEnd, nCount, 1.25, stack.GetList(), nSide, nSide, nStyle));
    ASSERT_NE(image, nullptr);
    // The path spans 511 by 483 pixels, about 703.1 long, and is sampled in 704 columns.
    ASSERT_EQ(mpr.m_nWidth, 704);
    ASSERT_EQ(mpr.m_nHeight, 205);
    // 205 / 99 is 2 in integer division, so slice s lies in row 2 * s and the last slice in row
    // 198.
    const int nRowStep = mpr.m_nHeight / (nCount - 1);
    const std::size_t nStride = static_cast<std::size_t>(mpr.m_nWidth);
    POSITION pos = mpr.m_pLine->m_PtLst.GetHeadPosition();
    for (std::size_t j = 0; j < nStride; ++j) {
      // GetNext also advances pos, so it must run exactly once per column to keep path point j
      // paired with image column j.
      const CPoint& pt = mpr.m_pLine->m_PtLst.GetNext(pos);
      // Starts from reversed extremes, so the first slice sets both bounds.
      int nMin = 255, nMax = 0;
      for (int s = 0; s < nCount; ++s) {
        nMin = std::min<int>(nMin, stack.At(pt.x, pt.y, s));
        nMax = std::max<int>(nMax, stack.At(pt.x, pt.y, s));
      }
      // Ends at the last slice's row, 198; rows 199 to 204 lie past the last slice interval and
      // are not compared.
      for (int r = 0; r <= (nCount - 1) * nRowStep; ++r) {
        const int nValue = image[static_cast<std::size_t>(r) * nStride + j];
        // Only the linear style is held to exact slice values, and only in even rows. The range
        // check below applies to both styles and to the rows in between.
        if (nStyle == B_Line && r % nRowStep == 0) {
          ASSERT_EQ(nValue, stack.At(pt.x, pt.y, r / nRowStep)) << "column " << j << " row " << r;
        }
        ASSERT_GE(nValue, nMin) << "column " << j << " row " << r;
        ASSERT_LE(nValue, nMax) << "column " << j << " row " << r;
      }
    }
    EXPECT_EQ(mpr.m_AllLineLst.GetCount(), 0);
  }
}
