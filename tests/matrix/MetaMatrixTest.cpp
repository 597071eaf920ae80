#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Array.h"
#include "MetaMatrix.h"

namespace {

struct tagMATRIX_SHAPE {
  int nWidth;
  int nHeight;
  int nBits;
  int nPixelRepresentation;
};

void PrintTo(const tagMATRIX_SHAPE& shape, std::ostream* pOut) {
  *pOut << shape.nWidth << " x " << shape.nHeight << " x " << shape.nBits << " bits";
}

class MetaMatrixShape : public ::testing::TestWithParam<tagMATRIX_SHAPE> {};

// A matrix owns a zero-filled, writable block of width x height samples of
// its bits, and its descriptor says so.
TEST_P(MetaMatrixShape, OwnsZeroFilledBlockItsDescriptorDescribes) {
  const tagMATRIX_SHAPE shape = GetParam();
  MetaMatrix matrix(shape.nWidth, shape.nHeight, shape.nBits, shape.nPixelRepresentation);
  const std::size_t nBytes = static_cast<std::size_t>(shape.nWidth) * shape.nHeight * (shape.nBits / 8);
  ASSERT_EQ(matrix.GetPixelDataSize(), nBytes);
  char* pPixels = matrix.GetPixelData();
  ASSERT_NE(pPixels, nullptr);
  for (std::size_t i = 0; i < nBytes; ++i) {
    ASSERT_EQ(pPixels[i], 0) << "byte " << i;
  }
  pPixels[nBytes - 1] = 42;
  EXPECT_EQ(matrix.GetPixelData()[nBytes - 1], 42);

  const MetaMatrix& constMatrix = matrix;
  MetaMatrixData* pData = constMatrix.GetData();
  ASSERT_EQ(pData, matrix.GetData());
  EXPECT_EQ(pData->Width, shape.nWidth);
  EXPECT_EQ(pData->Height, shape.nHeight);
  EXPECT_EQ(pData->BitsAllocated, shape.nBits);
  EXPECT_EQ(pData->PixelRepresentation, shape.nPixelRepresentation);
  pData->PixelRepresentation = 1 - shape.nPixelRepresentation;
  EXPECT_EQ(matrix.GetData()->PixelRepresentation, 1 - shape.nPixelRepresentation);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MetaMatrixShape,
                         ::testing::Values(tagMATRIX_SHAPE{3, 2, 8, 0}, tagMATRIX_SHAPE{5, 4, 16, 1},
                                           tagMATRIX_SHAPE{7, 1, 32, 0}, tagMATRIX_SHAPE{1, 3, 64, 1}),
                         [](const ::testing::TestParamInfo<tagMATRIX_SHAPE>& info) {
                           return std::to_string(info.param.nWidth) + "x" +
                                  std::to_string(info.param.nHeight) + "x" + std::to_string(info.param.nBits);
                         });

// A size of 0 is an empty matrix: no block to point to.
TEST(MetaMatrix, EmptySizeHasNoBlock) {
  MetaMatrix matrix(0, 5, 16, 0);
  EXPECT_EQ(matrix.GetPixelDataSize(), 0u);
  EXPECT_EQ(matrix.GetPixelData(), nullptr);
  EXPECT_EQ(matrix.GetData()->Width, 0);
}

// Sizes and bit counts that cannot describe a block are refused before
// anything is allocated, with an exception that says which.
TEST(MetaMatrix, RefusesWhatItCannotHold) {
  EXPECT_THROW(MetaMatrix(-1, 4, 16, 0), std::invalid_argument);
  EXPECT_THROW(MetaMatrix(4, -1, 16, 0), std::invalid_argument);
  for (int nBits : {0, 1, 12, 24, 72, -16}) {
    EXPECT_THROW(MetaMatrix(4, 4, nBits, 0), std::invalid_argument) << nBits << " bits";
  }
  // INT_MAX^2 x 8 bytes overflows a 64-bit size; on 32-bit INT_MAX x 2 does.
  EXPECT_THROW(MetaMatrix(INT_MAX, INT_MAX, 64, 0), std::length_error);
  if (sizeof(std::size_t) == 4) {
    EXPECT_THROW(MetaMatrix(INT_MAX, 1, 16, 0), std::length_error);
  }
}

// Add appends and returns the index, GetFirst gives the first element or
// null, and the array never deletes what it lists (the elements here live on
// the stack, so a delete would be reported).
TEST(Array, AddsCountsAndGivesTheFirstWithoutOwning) {
  MetaMatrix first(2, 2, 8, 0);
  MetaMatrix second(2, 2, 8, 0);
  {
    Array<MetaMatrix*> matrices;
    EXPECT_EQ(matrices.GetCount(), 0);
    EXPECT_EQ(matrices.GetFirst(), nullptr);
    EXPECT_EQ(matrices.Add(&first), 0);
    EXPECT_EQ(matrices.Add(&second), 1);
    EXPECT_EQ(matrices.Add(nullptr), 2);
    EXPECT_EQ(matrices.GetCount(), 3);
    EXPECT_EQ(matrices.GetFirst(), &first);
  }
  EXPECT_EQ(first.GetPixelDataSize(), 4u);
}

// The iterator visits every element once, first to last, then reports
// itself invalid with a null current element and stays there; postfix ++
// returns the position it left.
TEST(ArrayIterator, VisitsEveryElementOnceInOrder) {
  Array<int> values;
  for (int i = 0; i < 5; ++i) {
    values.Add(10 * i);
  }
  std::vector<int> visited;
  ArrayIterator<int> it(&values);
  for (; it.IsValid(); it++) {
    ASSERT_NE(it.GetCurrent(), nullptr);
    visited.push_back(*it.GetCurrent());
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(it.GetCurrent(), nullptr);
  it++;
  EXPECT_FALSE(it.IsValid());

  ArrayIterator<int> walker(&values);
  ArrayIterator<int> before = walker++;
  EXPECT_EQ(*before.GetCurrent(), 0);
  EXPECT_EQ(*walker.GetCurrent(), 10);
  // Growing the array moves its storage; the iterator keeps its place.
  for (int i = 0; i < 100; ++i) {
    values.Add(-1);
  }
  EXPECT_EQ(*walker.GetCurrent(), 10);
}

// An iterator over a null or empty array is invalid from the start.
TEST(ArrayIterator, NullOrEmptyArrayHasNothingToVisit) {
  ArrayIterator<MetaMatrix*> none(nullptr);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetCurrent(), nullptr);
  Array<MetaMatrix*> empty;
  ArrayIterator<MetaMatrix*> it(&empty);
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.GetCurrent(), nullptr);
}

}  // namespace
