#include <gtest/gtest.h>

#include <vector>

#include "List.h"
#include "Point.h"
#include "PtrList.h"

namespace {
template <class TYPE, class ARG>
std::vector<TYPE> Walk(CList<TYPE, ARG>& list) {
  std::vector<TYPE> out;
  POSITION pos = list.GetHeadPosition();
  while (pos != nullptr) {
    out.push_back(list.GetNext(pos));
  }
  return out;
}
}  // namespace

// Order of insertion survives across several node blocks, and emptying
// releases everything so the list can be reused.
TEST(CList, KeepsOrderAcrossNodeBlocksAndEmptiesCompletely) {
  CList<CPoint, CPoint&> list(10);
  EXPECT_TRUE(list.IsEmpty());
  for (int i = 0; i < 35; ++i) {
    CPoint pt(i, -i);
    list.AddTail(pt);
  }
  EXPECT_EQ(list.GetCount(), 35);
  std::vector<CPoint> walked = Walk(list);
  ASSERT_EQ(walked.size(), 35u);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(walked[i], CPoint(i, -i));
  }
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  CPoint pt(7, 8);
  list.AddTail(pt);
  EXPECT_EQ(Walk(list), std::vector<CPoint>{CPoint(7, 8)});
}

// A splice moves the other list's elements, blocks and free nodes over: the
// order holds, the other list is empty and reusable, and appending after the
// splice reuses the moved free nodes. Valgrind and the sanitizers see every
// block released once.
TEST(CList, SpliceTailMovesElementsAndBlocks) {
  for (int nOwn : {0, 3, 10, 13}) {
    for (int nOther : {0, 1, 10, 17}) {
      CList<CPoint, CPoint&> list(10);
      CList<CPoint, CPoint&> other(4);
      std::vector<CPoint> expected;
      for (int i = 0; i < nOwn; ++i) {
        CPoint pt(i, 0);
        list.AddTail(pt);
        expected.push_back(pt);
      }
      for (int i = 0; i < nOther; ++i) {
        CPoint pt(i, 1);
        other.AddTail(pt);
        expected.push_back(pt);
      }
      list.SpliceTail(other);
      EXPECT_EQ(list.GetCount(), nOwn + nOther);
      EXPECT_TRUE(other.IsEmpty());
      EXPECT_EQ(other.GetHeadPosition(), nullptr);
      for (int i = 0; i < 25; ++i) {
        CPoint pt(i, 2);
        list.AddTail(pt);
        expected.push_back(pt);
        other.AddTail(pt);
      }
      EXPECT_EQ(Walk(list), expected) << nOwn << " + " << nOther;
      EXPECT_EQ(other.GetCount(), 25);
    }
  }
}

// CPtrList hands back exactly the pointers it was given, in order.
TEST(CPtrList, WalksPointersInOrder) {
  int a = 0, b = 0, c = 0;
  CPtrList list;
  list.AddTail(&a);
  list.AddTail(&b);
  list.AddTail(&c);
  EXPECT_EQ(list.GetCount(), 3);
  POSITION pos = list.GetHeadPosition();
  EXPECT_EQ(list.GetNext(pos), &a);
  EXPECT_EQ(list.GetNext(pos), &b);
  EXPECT_EQ(list.GetNext(pos), &c);
  EXPECT_EQ(pos, nullptr);
}
