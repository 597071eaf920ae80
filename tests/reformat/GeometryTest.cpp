// Geometry of the reformat: columns along the path, mirrored paths, row
// order, cross-sections against straight sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ReformatStack.h"

namespace {

using namespace reformat_test;

const rf::Point2 kArch[] = {{4.0, 30.0}, {9.0, 12.0}, {22.0, 5.0}, {36.0, 11.0}, {41.0, 29.0}};

double Wave(int x, int y, int k) { return 500.0 + 200.0 * std::sin(0.3 * x + 0.5 * k) * std::cos(0.23 * y); }

// Consecutive columns lie one step of arc apart in mm, even with
// anisotropic pixels, the normals are unit and square to the path, and the
// leftover is shared by both ends.
TEST(ReformatPathTest, ColumnsAreEqualArcStepsWithUnitNormals) {
  const double sx = 0.6;
  const double sy = 1.3;
  for (rf::PathShape shape : {rf::PathShape::Straight, rf::PathShape::Smooth}) {
    std::vector<rf::Column> columns;
    ASSERT_TRUE(rf::SamplePath({kArch, 5, shape}, sx, sy, 0.25, &columns).ok());
    ASSERT_GT(columns.size(), 100u);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const rf::Column& col = columns[c];
      EXPECT_NEAR(std::hypot(col.normalX, col.normalY), 1.0, 1e-12);
      if (c == 0) {
        continue;
      }
      const rf::Column& prev = columns[c - 1];
      EXPECT_NEAR(col.arc - prev.arc, 0.25, 1e-12);
      const double dx = (col.x - prev.x) * sx;
      const double dy = (col.y - prev.y) * sy;
      const double chord = std::hypot(dx, dy);
      // A chord of a step is a step of arc, up to the curvature (and
      // corners of the polyline).
      EXPECT_NEAR(chord, 0.25, shape == rf::PathShape::Smooth ? 2e-4 : 0.08) << c;
      if (shape == rf::PathShape::Smooth && c + 1 < columns.size()) {
        // The normal is square to the chord of the two neighbours.
        const double ex = (columns[c + 1].x - prev.x) * sx;
        const double ey = (columns[c + 1].y - prev.y) * sy;
        EXPECT_NEAR((ex * col.normalX + ey * col.normalY) / std::hypot(ex, ey), 0.0, 5e-3) << c;
      }
    }
    // The spline passes through the points: the first column lies within
    // half a step of the first point.
    EXPECT_LE(std::hypot((columns[0].x - kArch[0].x) * sx, (columns[0].y - kArch[0].y) * sy), 0.125 + 1e-9);
    const double dTotal = columns.back().arc + columns.front().arc;
    EXPECT_NEAR(columns.front().arc, dTotal - columns.back().arc, 1e-9);
  }
}

// A reversed path gives the same columns in reverse order with the normals
// turned round, so the image's columns are mirrored.
TEST(ReformatPathTest, ReversedPathMirrorsTheColumns) {
  CStack<float> stack(45, 35, {0.0, 1.0, 2.0, 3.5}, 0.9, 0.9, Wave);
  const rf::Point2 reversed[] = {kArch[4], kArch[3], kArch[2], kArch[1], kArch[0]};
  for (rf::PathShape shape : {rf::PathShape::Straight, rf::PathShape::Smooth}) {
    rf::SectionResult forward;
    rf::SectionResult backward;
    ASSERT_TRUE(rf::Section(stack.View(), {kArch, 5, shape}, {}, &forward).ok());
    ASSERT_TRUE(rf::Section(stack.View(), {reversed, 5, shape}, {}, &backward).ok());
    ASSERT_EQ(forward.image.width, backward.image.width);
    const int w = forward.image.width;
    for (int c = 0; c < w; ++c) {
      const rf::Column& a = forward.columns[static_cast<std::size_t>(c)];
      const rf::Column& b = backward.columns[static_cast<std::size_t>(w - 1 - c)];
      EXPECT_NEAR(a.x, b.x, 1e-6);
      EXPECT_NEAR(a.y, b.y, 1e-6);
      EXPECT_NEAR(a.normalX, -b.normalX, 1e-6);
      for (int r = 0; r < forward.image.height; ++r) {
        ASSERT_NEAR(At<float>(forward.image, c, r), At<float>(backward.image, w - 1 - c, r), 1e-3);
      }
    }
  }
}

// With a stack a whole number of pitches deep, the head-up order gives the
// same rows upside down; row 0 then lies on the last slice.
TEST(ReformatRowsTest, HeadUpOrderFlipsTheRows) {
  CStack<std::int16_t> stack(30, 30, {0.0, 0.7, 2.1, 3.0, 4.2}, 1.0, 1.0, Wave);
  const rf::Point2 points[] = {{2.0, 3.0}, {27.5, 25.0}};
  rf::SectionOptions options;
  options.rowPitch = 0.35;
  rf::SectionResult down;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &down).ok());
  options.rowOrder = rf::RowOrder::LastSliceFirst;
  rf::SectionResult up;
  ASSERT_TRUE(rf::Section(stack.View(), {points, 2}, options, &up).ok());
  ASSERT_EQ(down.image.height, 13);
  ASSERT_EQ(up.image.height, 13);
  EXPECT_EQ(up.rowPositions.front(), 4.2);
  const int h = down.image.height;
  for (int r = 0; r < h; ++r) {
    EXPECT_NEAR(up.rowPositions[static_cast<std::size_t>(r)],
                down.rowPositions[static_cast<std::size_t>(h - 1 - r)], 1e-12);
    for (int c = 0; c < down.image.width; ++c) {
      ASSERT_NEAR(At<std::int16_t>(up.image, c, r), At<std::int16_t>(down.image, c, h - 1 - r), 1.0);
    }
  }
}

struct tagCUT_CASE {
  const char* pszName;
  double dThickness;
  int nThreads;
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const tagCUT_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatCrossSectionTest : public ::testing::TestWithParam<tagCUT_CASE> {};

// Each cut of a straight path equals the straight section along the
// perpendicular through its centre, slab included, and the cuts are
// every interval mm of arc along the path.
TEST_P(ReformatCrossSectionTest, CutEqualsTheStraightSectionAcrossThePath) {
  CStack<float> stack(50, 40, {0.0, 1.5, 2.0, 3.0, 5.5}, 0.8, 0.8, Wave);
  const rf::Point2 points[] = {{5.0, 6.0}, {44.0, 33.0}};
  rf::CrossSectionOptions options;
  options.interval = 3.0;
  options.width = 12.0;
  options.threads = GetParam().nThreads;
  options.section.slabThickness = GetParam().dThickness;
  options.section.rowPitch = 0.5;
  rf::CrossSectionResult cuts;
  const rf::Status status = rf::CrossSections(stack.View(), {points, 2}, options, &cuts);
  ASSERT_TRUE(status.ok()) << status.message;
  const double dLength = std::hypot(39.0 * 0.8, 27.0 * 0.8);
  ASSERT_EQ(cuts.image.depth, static_cast<int>(std::floor(dLength / 3.0)) + 1);
  ASSERT_EQ(cuts.image.width, 16);  // 12 mm at the default step of 0.8 mm
  for (int k = 0; k < cuts.image.depth; ++k) {
    const rf::Cut& cut = cuts.cuts[static_cast<std::size_t>(k)];
    if (k > 0) {
      EXPECT_NEAR(cut.arc - cuts.cuts[static_cast<std::size_t>(k - 1)].arc, 3.0, 1e-9);
    }
    const double hx = 6.0 * cut.directionX / 0.8;
    const double hy = 6.0 * cut.directionY / 0.8;
    const rf::Point2 across[] = {{cut.x - hx, cut.y - hy}, {cut.x + hx, cut.y + hy}};
    rf::SectionResult straight;
    ASSERT_TRUE(rf::Section(stack.View(), {across, 2}, options.section, &straight).ok());
    ASSERT_EQ(straight.image.width, cuts.image.width);
    ASSERT_EQ(straight.image.height, cuts.image.height);
    for (int r = 0; r < straight.image.height; ++r) {
      for (int c = 0; c < straight.image.width; ++c) {
        ASSERT_NEAR(At<float>(cuts.image, c, r, k), At<float>(straight.image, c, r), 1e-3) << k << ":" << c;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReformatCrossSectionTest,
                         ::testing::Values(tagCUT_CASE{"PlainOneThread", 0.0, 1},
                                           tagCUT_CASE{"SlabFourThreads", 2.4, 4},
                                           tagCUT_CASE{"MoreThreadsThanCuts", 0.0, 64}),
                         [](const ::testing::TestParamInfo<tagCUT_CASE>& info) {
                           return std::string(info.param.pszName);
                         });

class ReformatCrossSectionThreadsTest : public ::testing::TestWithParam<int> {};

// Cuts drawn on several threads are the bytes drawn on one: whichever thread
// draws a cut, and however the runs of cuts are taken over, every cut is
// drawn once. Cuts near the arch's ends lie partly outside the stack and
// cost less, so threads finish their own runs at different times.
TEST_P(ReformatCrossSectionThreadsTest, ThreadCountChangesNoPixel) {
  CStack<std::uint8_t> stack(60, 50, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}, 1.0, 1.0,
                             [](int x, int y, int k) { return (x * 7 + y * 3 + k * 40) % 251; });
  rf::CrossSectionOptions options;
  options.interval = 1.5;
  options.width = 20.0;
  options.section.slabThickness = 3.0;
  rf::CrossSectionResult one;
  ASSERT_TRUE(rf::CrossSections(stack.View(), {kArch, 5, rf::PathShape::Smooth}, options, &one).ok());
  options.threads = GetParam();
  rf::CrossSectionResult many;
  ASSERT_TRUE(rf::CrossSections(stack.View(), {kArch, 5, rf::PathShape::Smooth}, options, &many).ok());
  EXPECT_EQ(one.image.bytes, many.image.bytes);
  EXPECT_GT(one.image.depth, 20);
}

// 2 and 3 divide the cuts unevenly, 7 leaves short runs, 64 (more threads
// than cuts) one cut a run.
INSTANTIATE_TEST_SUITE_P(Counts, ReformatCrossSectionThreadsTest, ::testing::Values(2, 3, 7, 64));

}  // namespace
