#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MPRAPI.h"
#include "TestStack.h"
#include "TrackingNew.h"

namespace {

// The two matrix samplers behind one name, so one body covers both sizes.
template <class ELEMENT>
ELEMENT* Sample(CMPR& mpr, CPoint ptStart, CPoint ptEnd, int nWidth, Array<MetaMatrix*>* pArray);
template <>
unsigned char* Sample<unsigned char>(CMPR& mpr, CPoint ptStart, CPoint ptEnd, int nWidth,
                                     Array<MetaMatrix*>* pArray) {
  return mpr.GetSectionLine(ptStart, ptEnd, nWidth, pArray);
}
template <>
unsigned short* Sample<unsigned short>(CMPR& mpr, CPoint ptStart, CPoint ptEnd, int nWidth,
                                       Array<MetaMatrix*>* pArray) {
  return mpr.GetSectionLine16(ptStart, ptEnd, nWidth, pArray);
}

int g_nAllocations = 0;
void CountAllocation(std::size_t /*nSize*/, const char* /*lpszFileName*/, int /*nLine*/) { ++g_nAllocations; }

constexpr int kWidth = 9;
constexpr int kHeight = 7;
constexpr int kSlices = 5;

// A stack of distinct pixels: every (slice, x, y) has its own value, with the
// high bit set in some of them so that signed samples show up too.
template <class ELEMENT>
class MatrixSampling : public ::testing::Test {
 protected:
  static constexpr int kBits = static_cast<int>(8 * sizeof(ELEMENT));

  MatrixSampling() : m_Stack(kSlices, kWidth, kHeight, kBits, 1) {
    for (int r = 0; r < kSlices; ++r) {
      m_Stack.template Fill<ELEMENT>(r, [r](int x, int y) { return Pixel(r, x, y); });
    }
  }
  static ELEMENT Pixel(int r, int x, int y) {
    return static_cast<ELEMENT>(sizeof(ELEMENT) == 1 ? (r * 61 + y * 9 + x * 5 + 128)
                                                     : (r * 13001 + y * 97 + x));
  }
  // m_nWidth columns over the given path.
  void UsePath(int nColumns, const std::vector<CPoint>& path) {
    m_Mpr.m_nWidth = nColumns;
    SetPath(m_Mpr, path);
  }
  ELEMENT* Run(int nWidth = kWidth) {
    return Sample<ELEMENT>(m_Mpr, CPoint(0, 0), CPoint(3, 3), nWidth, m_Stack.Get());
  }

  CMPR m_Mpr;
  CTestStack m_Stack;
};

using ElementTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(MatrixSampling, ElementTypes);

// Row r holds matrix r and column i the pixel at path point i, whatever the
// path's shape; the corners of the slice are read like any other pixel, and
// the end points passed in have no effect.
TYPED_TEST(MatrixSampling, RowsFollowMatricesAndColumnsFollowThePath) {
  const std::vector<CPoint> path = {CPoint(8, 6), CPoint(0, 0), CPoint(3, 5),
                                    CPoint(8, 0), CPoint(0, 6), CPoint(4, 4)};
  this->UsePath(static_cast<int>(path.size()), path);
  TypeParam* pBlock = this->Run();
  ASSERT_NE(pBlock, nullptr);
  for (int r = 0; r < kSlices; ++r) {
    for (std::size_t i = 0; i < path.size(); ++i) {
      EXPECT_EQ(pBlock[r * path.size() + i], this->Pixel(r, path[i].x, path[i].y))
          << "row " << r << " col " << i;
    }
  }
  TypeParam* pOther =
      Sample<TypeParam>(this->m_Mpr, CPoint(-5, 100), CPoint(7, -2), kWidth, this->m_Stack.Get());
  ASSERT_NE(pOther, nullptr);
  EXPECT_EQ(std::memcmp(pBlock, pOther, sizeof(TypeParam) * kSlices * path.size()), 0);
  delete[] pBlock;
  delete[] pOther;
}

// Columns the path does not reach read each slice's pixel (0, 0).
TYPED_TEST(MatrixSampling, ColumnsBeyondAShortPathRepeatPixelZeroZero) {
  this->UsePath(5, {CPoint(2, 3), CPoint(7, 1)});
  TypeParam* pBlock = this->Run();
  ASSERT_NE(pBlock, nullptr);
  for (int r = 0; r < kSlices; ++r) {
    EXPECT_EQ(pBlock[r * 5 + 0], this->Pixel(r, 2, 3));
    EXPECT_EQ(pBlock[r * 5 + 1], this->Pixel(r, 7, 1));
    for (int i = 2; i < 5; ++i) {
      EXPECT_EQ(pBlock[r * 5 + i], this->Pixel(r, 0, 0)) << "row " << r << " col " << i;
    }
  }
  delete[] pBlock;
}

// An empty array still gives a valid block, of no rows.
TYPED_TEST(MatrixSampling, EmptyArrayGivesAValidEmptyBlock) {
  this->UsePath(3, {CPoint(1, 1), CPoint(2, 2), CPoint(3, 3)});
  Array<MetaMatrix*> empty;
  TypeParam* pBlock = Sample<TypeParam>(this->m_Mpr, CPoint(1, 1), CPoint(3, 3), kWidth, &empty);
  EXPECT_NE(pBlock, nullptr);
  delete[] pBlock;
}

// A null entry in the array leaves its row zero, as a null slice of a list
// does; the rows after it still come from their own matrices.
TYPED_TEST(MatrixSampling, NullMatrixLeavesItsRowZero) {
  CTestStack stack;
  stack.Append(kWidth, kHeight, this->kBits).GetPixelData()[0] = 7;
  stack.AppendNull();
  stack.Append(kWidth, kHeight, this->kBits).GetPixelData()[0] = 9;
  this->UsePath(2, {});
  TypeParam* pBlock = Sample<TypeParam>(this->m_Mpr, CPoint(0, 0), CPoint(0, 0), kWidth, stack.Get());
  ASSERT_NE(pBlock, nullptr);
  const std::vector<TypeParam> expected = {7, 7, 0, 0, 9, 9};
  EXPECT_EQ(std::vector<TypeParam>(pBlock, pBlock + 6), expected);
  delete[] pBlock;
}

// What a refusal case may spoil before the call: the object, the stack and
// the stride passed in.
struct tagSAMPLING_SETUP {
  CMPR mpr;
  std::unique_ptr<CTestStack> pStack;
  int nStride = kWidth;
  bool bNullArray = false;
};

struct tagREFUSAL {
  const char* lpszName;
  std::function<void(tagSAMPLING_SETUP&)> fnSpoil;
};

// Every set-up that would make a read leave a pixel block, or a table
// overflow, is refused with null and no allocation at all.
TYPED_TEST(MatrixSampling, RefusesWhatWouldReadOutsideABlock) {
  const int kBits = this->kBits;
  const std::vector<tagREFUSAL> cases = {
      {"null array", [](tagSAMPLING_SETUP& s) { s.bNullArray = true; }},
      {"null path",
       [](tagSAMPLING_SETUP& s) {
         delete s.mpr.m_pLine;
         s.mpr.m_pLine = nullptr;
       }},
      {"path longer than m_nWidth", [](tagSAMPLING_SETUP& s) { s.mpr.m_nWidth = 2; }},
      {"m_nWidth unset", [](tagSAMPLING_SETUP& s) { s.mpr.m_nWidth = -1; }},
      {"m_nWidth 0 with an empty path",
       [](tagSAMPLING_SETUP& s) {
         SetPath(s.mpr, {});
         s.mpr.m_nWidth = 0;
       }},
      {"x < 0", [](tagSAMPLING_SETUP& s) { SetPath(s.mpr, {CPoint(-1, 2)}); }},
      {"y < 0", [](tagSAMPLING_SETUP& s) { SetPath(s.mpr, {CPoint(2, -1)}); }},
      {"x at the stride", [](tagSAMPLING_SETUP& s) { SetPath(s.mpr, {CPoint(kWidth, 0)}); }},
      {"x past a stride narrower than the matrix",
       [](tagSAMPLING_SETUP& s) {
         s.nStride = 4;
         SetPath(s.mpr, {CPoint(5, 0)});
       }},
      {"y below the matrix", [](tagSAMPLING_SETUP& s) { SetPath(s.mpr, {CPoint(0, kHeight)}); }},
      {"y below a matrix of wider samples, inside its block",
       [kBits](tagSAMPLING_SETUP& s) {
         s.pStack = std::make_unique<CTestStack>(2, kWidth, kHeight, 2 * kBits);
         SetPath(s.mpr, {CPoint(0, kHeight)});
       }},
      {"x beyond a matrix narrower than the stride",
       [](tagSAMPLING_SETUP& s) {
         s.nStride = kWidth + 3;
         SetPath(s.mpr, {CPoint(kWidth, 0)});
       }},
      {"offset beyond the block at a wide stride",
       [](tagSAMPLING_SETUP& s) {
         s.nStride = kWidth + 3;
         SetPath(s.mpr, {CPoint(kWidth - 1, kHeight - 1)});
       }},
      {"a later matrix too short",
       [kBits](tagSAMPLING_SETUP& s) { s.pStack->Append(kWidth, kHeight - 3, kBits); }},
      {"columns without a point read (0, 0) of an empty matrix",
       [kBits](tagSAMPLING_SETUP& s) {
         SetPath(s.mpr, {});
         s.pStack->Append(0, 0, kBits);
       }},
      {"output block beyond the int range",
       [](tagSAMPLING_SETUP& s) {
         s.mpr.m_nWidth = INT_MAX / 2;
         s.pStack->AppendNull();
       }},
  };
  for (const tagREFUSAL& refusal : cases) {
    tagSAMPLING_SETUP setup;
    setup.mpr.m_nWidth = 3;
    SetPath(setup.mpr, {CPoint(0, 0), CPoint(4, 3), CPoint(kWidth - 1, kHeight - 1)});
    setup.pStack = std::make_unique<CTestStack>(2, kWidth, kHeight, kBits);
    refusal.fnSpoil(setup);
    g_nAllocations = 0;
    MPR_ALLOC_OBSERVER pfnPrevious = MprSetAllocationObserver(CountAllocation);
    TypeParam* pBlock = Sample<TypeParam>(setup.mpr, CPoint(0, 0), CPoint(1, 1), setup.nStride,
                                          setup.bNullArray ? nullptr : setup.pStack->Get());
    MprSetAllocationObserver(pfnPrevious);
    EXPECT_EQ(pBlock, nullptr) << refusal.lpszName;
    EXPECT_EQ(g_nAllocations, 0) << refusal.lpszName;
    delete[] pBlock;
  }
}

// A stride narrower than the matrices is sound: every read stays inside.
TYPED_TEST(MatrixSampling, StrideNarrowerThanTheMatrixReadsAtThatStride) {
  this->UsePath(1, {CPoint(2, 3)});
  TypeParam* pBlock = this->Run(4);
  ASSERT_NE(pBlock, nullptr);
  for (int r = 0; r < kSlices; ++r) {
    EXPECT_EQ(pBlock[r], this->Pixel(r, (3 * 4 + 2) % kWidth, (3 * 4 + 2) / kWidth));
  }
  delete[] pBlock;
}

// Reading two bytes per pixel needs at least 16 bits per sample: an 8-bit
// matrix anywhere in the stack refuses the 16-bit read, not the 8-bit one.
TEST(MatrixSampling16, RefusesMatricesOfFewerThanSixteenBits) {
  CMPR mpr;
  mpr.m_nWidth = 2;
  SetPath(mpr, {CPoint(0, 0), CPoint(1, 1)});
  CTestStack stack(2, 4, 4, 16);
  stack.Append(4, 4, 8);
  EXPECT_EQ(mpr.GetSectionLine16(CPoint(0, 0), CPoint(1, 1), 4, stack.Get()), nullptr);
  unsigned char* pBlock = mpr.GetSectionLine(CPoint(0, 0), CPoint(1, 1), 4, stack.Get());
  EXPECT_NE(pBlock, nullptr);
  delete[] pBlock;
}

// Signed samples come out bit for bit as stored: -1 reads as 65535.
TEST(MatrixSampling16, SignedSamplesKeepTheirBitPattern) {
  CMPR mpr;
  mpr.m_nWidth = 2;
  SetPath(mpr, {CPoint(1, 0), CPoint(0, 1)});
  CTestStack stack(1, 2, 2, 16, 1);
  stack.Set<std::int16_t>(0, 1, 0, -1);
  stack.Set<std::int16_t>(0, 0, 1, -32768);
  unsigned short* pBlock = mpr.GetSectionLine16(CPoint(0, 0), CPoint(0, 0), 2, stack.Get());
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pBlock[0], 65535);
  EXPECT_EQ(pBlock[1], 32768);
  delete[] pBlock;
}

}  // namespace
