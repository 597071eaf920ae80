// Linked views: three perpendicular planes through the point, on the
// patient's axes whatever the stack's tilt, turned together by a rotation,
// and the crosshair lines lying in both planes they join.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PatientStack.h"

namespace {

using namespace reformat_test;

void ExpectVec(rf::Vec3 a, rf::Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

// Unturned, the views are the patient's own planes, in the viewers' layout.
TEST(LinkedViewsTest, UnturnedViewsAreThePatientsPlanes) {
  rf::LinkedViews views;
  ASSERT_TRUE(rf::OrthogonalViews({1.0, 2.0, 3.0}, std::nullopt, &views).ok());
  const rf::ViewPlane& axial = views.planes[static_cast<int>(rf::View::Axial)];
  const rf::ViewPlane& coronal = views.planes[static_cast<int>(rf::View::Coronal)];
  const rf::ViewPlane& sagittal = views.planes[static_cast<int>(rf::View::Sagittal)];
  ExpectVec(axial.normal, {0.0, 0.0, 1.0});
  ExpectVec(coronal.normal, {0.0, 1.0, 0.0});
  ExpectVec(sagittal.normal, {-1.0, 0.0, 0.0});
  ExpectVec(coronal.v, {0.0, 0.0, -1.0});
  ExpectVec(sagittal.u, {0.0, 1.0, 0.0});
  // The sagittal plane cuts the axial one along y: a vertical crosshair.
  const rf::CrossLine& line = views.cuts[0][2];
  EXPECT_NEAR(std::fabs(line.alongV), 1.0, 1e-12);
  EXPECT_NEAR(line.alongU, 0.0, 1e-12);
}

class LinkedViewsTurnedTest : public ::testing::TestWithParam<std::pair<double, double>> {};

// Turned by any rotation the views stay perpendicular, through the point,
// and each cut lies in both of its planes along the third one's normal.
TEST_P(LinkedViewsTurnedTest, StayPerpendicularAndCutsLieInBoth) {
  const rf::Rotation rotation = rf::Compose(rf::RotationAbout({0.0, 0.0, 1.0}, GetParam().first),
                                            rf::RotationAbout(Unit({1.0, 1.0, 0.0}), GetParam().second));
  const rf::Vec3 point{-40.0, 12.5, 300.0};
  rf::LinkedViews views;
  ASSERT_TRUE(rf::OrthogonalViews(point, rotation, &views).ok());
  for (int a = 0; a < 3; ++a) {
    const rf::ViewPlane& pa = views.planes[a];
    ExpectVec(pa.center, point);
    EXPECT_NEAR(Dot(pa.u, pa.v), 0.0, 1e-12);
    for (int b = 0; b < 3; ++b) {
      if (a == b) {
        continue;
      }
      EXPECT_NEAR(Dot(pa.normal, views.planes[b].normal), 0.0, 1e-12);
      const rf::CrossLine& line = views.cuts[a][b];
      EXPECT_NEAR(Dot(line.direction, pa.normal), 0.0, 1e-12);
      EXPECT_NEAR(Dot(line.direction, views.planes[b].normal), 0.0, 1e-12);
      EXPECT_NEAR(std::fabs(Dot(line.direction, views.planes[3 - a - b].normal)), 1.0, 1e-12);
      EXPECT_NEAR(line.alongU * line.alongU + line.alongV * line.alongV, 1.0, 1e-12);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rotations, LinkedViewsTurnedTest,
                         ::testing::Values(std::make_pair(0.0, 0.0), std::make_pair(30.0, 0.0),
                                           std::make_pair(25.0, -40.0), std::make_pair(-170.0, 89.0)));

// The axial view of a tilted stack holding f = z shows one value: the
// point's height, as the patient's axes, not the stack's, decide.
TEST(LinkedViewsTest, AxialViewFollowsThePatientNotTheStack) {
  Placement placement;
  placement.origin = {-10.0, -8.0, 20.0};
  TiltedAxes(10.0, 25.0, &placement.row, &placement.column);
  placement.spacingX = 0.8;
  placement.spacingY = 0.8;
  placement.positions = {0.0, 0.8, 1.6, 2.4, 3.2, 4.0, 4.8, 5.6, 6.4, 7.2, 8.0, 8.8};
  CStack<float> stack(40, 40, placement.positions, 0.8, 0.8, [&](int x, int y, int k) {
    return placement.PatientOf(x, y, placement.positions[static_cast<std::size_t>(k)]).z;
  });
  Place(&stack, placement);
  const rf::Vec3 point = placement.PatientOf(20.0, 20.0, 4.4);
  rf::LinkedViews views;
  ASSERT_TRUE(rf::OrthogonalViews(point, std::nullopt, &views).ok());
  const rf::ViewPlane& axial = views.planes[0];
  rf::PlaneGrid plane{axial.center, axial.u, axial.v, 9, 9, 1.0};
  rf::PlaneOptions options;
  options.fill = -1.0;
  rf::PlaneResult result;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &result).ok());
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      ASSERT_NEAR(At<float>(result.image, c, r), point.z, 1e-4);
    }
  }
}

// A point that is not finite, or a rotation that is not one, is refused.
TEST(LinkedViewsTest, Refusals) {
  rf::LinkedViews views;
  views.planes[0].center.x = 7.0;
  EXPECT_EQ(std::string(rf::OrthogonalViews({0.0, NAN, 0.0}, std::nullopt, &views).message).rfind("point", 0),
            0u);
  rf::Rotation scaled;
  scaled.rows[0].x = 1.01;
  rf::Rotation mirror;
  mirror.rows[2].z = -1.0;
  for (const rf::Rotation& rotation : {scaled, mirror}) {
    const rf::Status status = rf::OrthogonalViews({0.0, 0.0, 0.0}, rotation, &views);
    EXPECT_EQ(status.code, rf::StatusCode::InvalidArgument);
    EXPECT_EQ(std::string(status.message).rfind("rotation", 0), 0u);
  }
  EXPECT_EQ(views.planes[0].center.x, 7.0);
}

}  // namespace
