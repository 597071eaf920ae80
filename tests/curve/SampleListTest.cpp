#include <gtest/gtest.h>

#include <vector>

#include "MPRAPI.h"

namespace {
tagPT_COLOR Sample(int nColumn, int nRow, int nColor) {
  tagPT_COLOR sample;
  sample.ptPos = CPoint(nColumn, nRow);
  sample.nColor = nColor;
  return sample;
}
}  // namespace

// Samples come back in insertion order with duplicates, as a copy that
// changes independently of the list.
TEST(SampleList, KeepsOrderAndDuplicatesAndHandsOutCopies) {
  CMPR mpr;
  EXPECT_EQ(mpr.GetColorSampleCount(), 0);
  EXPECT_TRUE(mpr.GetColorSampleLst().empty());
  const tagPT_COLOR samples[] = {Sample(1, 9, 200), Sample(-3, 0, -7), Sample(1, 9, 200)};
  for (const tagPT_COLOR& sample : samples) {
    mpr.AddSimplePoint(sample);
  }
  std::vector<tagPT_COLOR> vCopy = mpr.GetColorSampleLst();
  ASSERT_EQ(vCopy.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vCopy[i].ptPos, samples[i].ptPos);
    EXPECT_EQ(vCopy[i].nColor, samples[i].nColor);
  }
  vCopy[0].nColor = 0;
  vCopy.pop_back();
  EXPECT_EQ(mpr.GetColorSampleCount(), 3);
  EXPECT_EQ(mpr.GetColorSampleLst()[0].nColor, 200);
}

// Clearing empties the list and releases its storage; it stays usable, and
// clearing an empty list does nothing.
TEST(SampleList, ClearReleasesAndStaysUsable) {
  CMPR mpr;
  mpr.ClearSampleLst();
  EXPECT_EQ(mpr.GetColorSampleCount(), 0);
  for (int i = 0; i < 100; ++i) {
    mpr.AddSimplePoint(Sample(0, i, i));
  }
  mpr.ClearSampleLst();
  EXPECT_EQ(mpr.GetColorSampleCount(), 0);
  EXPECT_EQ(mpr.m_ColorSampleLst.capacity(), 0u);
  mpr.AddSimplePoint(Sample(4, 5, 6));
  ASSERT_EQ(mpr.GetColorSampleCount(), 1);
  EXPECT_EQ(mpr.GetColorSampleLst()[0].ptPos, CPoint(4, 5));
}
