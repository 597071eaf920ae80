// Centrelines in patient space: rotation-minimising frames (no twist on a
// planar curve, the analytic turn on a helix), straightened and stretched
// reformats that reproduce a linear field, a straight centreline that gives
// the plane along it, perpendicular cross-sections, slabs and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "PatientStack.h"

namespace {

using namespace reformat_test;

// Checks centreline geometry and the reformats built on it against answers known in advance.
// Curves with a known frame go to SampleCentreline; stacks filled from a formula go to
// CurvedReformat and CentrelineSections, whose pixels are compared with the formula, a plane
// reformat or another run. For tilted stacks the Placement comes first: it maps voxels to patient
// space for the fill, and Place must then give the stack that same placement before View is used.
// Line leaves the up vector unset. Refused calls must leave their result untouched.
rf::Centreline Line(const rf::Vec3* points, int count, rf::PathShape shape = rf::PathShape::Smooth) {
  rf::Centreline centreline;
  centreline.points = points;
  centreline.count = count;
  centreline.shape = shape;
  return centreline;
}

// The product of sines stays within -1 and 1, so values lie between 200 and 1400 and fit a 16-bit
// stack. The field is not linear, so the maximum, mean and minimum across a slab can differ.
double Bumps(int x, int y, int k) { return 800.0 + 600.0 * std::sin(0.7 * x + k) * std::sin(0.45 * y - k); }

// Sixteen slices whose gaps vary from 0.5 to 2.0, on tilted axes and away from the origin. Code
// that assumes even slices or axis-aligned voxels gives wrong values on this stack.
Placement Tilted() {
  Placement placement;
  placement.origin = {-20.0, -15.0, 30.0};
  TiltedAxes(-15.0, 20.0, &placement.row, &placement.column);
  placement.spacingX = 0.75;
  placement.spacingY = 0.75;
  placement.positions = {0.0, 1.0, 2.5,  3.0,  4.0,  5.5,  6.0,  7.0,
                         8.5, 9.0, 10.0, 12.0, 13.0, 14.5, 15.0, 16.0};
  return placement;
}

// An S in a tilted plane: it bends one way, then the other.
std::vector<rf::Vec3> PlanarS(rf::Vec3 e1, rf::Vec3 e2, rf::Vec3 origin) {
  std::vector<rf::Vec3> points;
  for (int i = 0; i <= 12; ++i) {
    // t runs over one full sine period. For example, i = 3 gives t = pi/2, which is 2 pi along e1
    // and 5 along e2; i = 6 gives t = pi, the inflection where the bend changes side.
    const double t = i / 12.0 * 2.0 * kPi;
    points.push_back(Add(origin, Add(Scale(e1, 4.0 * t), Scale(e2, 5.0 * std::sin(t)))));
  }
  return points;
}

class CentrelinePlanarTest : public ::testing::TestWithParam<rf::PathShape> {};

// On a curve in one plane, started with the plane's normal, the frame's
// normal stays that normal at every sample: through the inflection and
// along a straight stretch, no twist and no flip.
TEST_P(CentrelinePlanarTest, NormalStaysThePlanesNormal) {
  rf::Vec3 e1;
  rf::Vec3 e2;
  TiltedAxes(35.0, -50.0, &e1, &e2);
  const rf::Vec3 n = Cross(e1, e2);
  std::vector<rf::Vec3> points = PlanarS(e1, e2, {3.0, -2.0, 7.0});
  points.push_back(Add(points.back(), Scale(e1, 10.0)));  // a straight stretch
  // The centreline keeps a pointer into points, so the straight stretch has to be appended before
  // this line; a later push_back could move the storage.
  rf::Centreline centreline{points.data(), static_cast<int>(points.size()), GetParam(), n};
  std::vector<rf::CentrelineFrame> frames;
  ASSERT_TRUE(rf::SampleCentreline(centreline, 0.25, &frames).ok());
  // The ends are 8 pi + 10, about 35.1, apart, so a step of 0.25 gives around 140 frames or more.
  // The bound keeps the loop below from passing on a nearly empty list.
  ASSERT_GT(frames.size(), 100u);
  for (const rf::CentrelineFrame& f : frames) {
    // For unit vectors the dot product is the cosine of the twist. A flip would give -1, and a
    // tolerance of 1e-9 lets through a twist of only about 4.5e-5 radians.
    ASSERT_NEAR(Dot(f.normal, n), 1.0, 1e-9) << f.arc;
    ASSERT_NEAR(Dot(f.tangent, n), 0.0, 1e-9);
    // Fixes the handedness: lateral is normal cross tangent, in that order. The reverse order
    // would give -1.
    ASSERT_NEAR(Dot(f.lateral, Cross(f.normal, f.tangent)), 1.0, 1e-12);
  }
  EXPECT_NEAR(frames[1].arc - frames[0].arc, 0.25, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CentrelinePlanarTest,
                         ::testing::Values(rf::PathShape::Straight, rf::PathShape::Smooth));

// On a helix (radius a, rise b per radian) the rotation-minimising frame
// turns against the Frenet frame by the torsion: by -b s / (a^2 + b^2)
// after s mm.
TEST(CentrelineTest, HelixFrameTurnsByTheTorsion) {
  const double a = 10.0;
  const double b = 3.0;
  std::vector<rf::Vec3> points;
  for (int i = 0; i <= 200; ++i) {
    const double t = i * 0.05;
    points.push_back({a * std::cos(t), a * std::sin(t), b * t});
  }
  // The up vector z is not perpendicular to the helix, whose unit tangent has a z part of b / c,
  // about 0.29. The test therefore measures the turn from the first frame's own angle, phi0, and
  // does not assume a starting normal.
  rf::Centreline centreline{points.data(), static_cast<int>(points.size()), rf::PathShape::Smooth,
                            rf::Vec3{0.0, 0.0, 1.0}};
  std::vector<rf::CentrelineFrame> frames;
  ASSERT_TRUE(rf::SampleCentreline(centreline, 0.2, &frames).ok());
  const double c = std::sqrt(a * a + b * b);
  // Recovers the helix parameter from the height, since z = b t, and builds the exact Frenet
  // normal and binormal there. The result is the angle of the frame's normal from the first
  // towards the second, in the range of atan2, -pi to pi.
  auto angleAt = [&](const rf::CentrelineFrame& f) {
    const double t = f.position.z / b;
    const rf::Vec3 frenetN{-std::cos(t), -std::sin(t), 0.0};
    const rf::Vec3 frenetB{b * std::sin(t) / c, -b * std::cos(t) / c, a / c};
    return std::atan2(Dot(f.normal, frenetB), Dot(f.normal, frenetN));
  };
  const double phi0 = angleAt(frames.front());
  double previous = phi0;
  double unwrapped = phi0;
  for (const rf::CentrelineFrame& f : frames) {
    double phi = angleAt(f);
    double d = phi - previous;
    // Removes whole turns from the difference, so a jump at the end of the atan2 range does not
    // count as rotation. From -3.1 to 3.1 the raw difference is 6.2, which becomes about -0.08.
    // This holds while the real turn between two samples stays under pi.
    d -= 2.0 * kPi * std::round(d / (2.0 * kPi));
    unwrapped += d;
    previous = phi;
    // With a = 10 and b = 3, c * c is 109, so the frame should turn by about -0.0275 radians per
    // unit of arc. Over the helix, about 104.4 long, that makes roughly -2.87, which leaves room
    // for the final check against -2.0.
    const double expected = phi0 - b / (c * c) * (f.arc - frames.front().arc);
    ASSERT_NEAR(unwrapped, expected, 2e-3) << f.arc;
  }
  EXPECT_LT(unwrapped - phi0, -2.0);  // it did turn: over a radian
}

struct FieldCase {
  const char* name;
  rf::CurvedKind kind;
  double angle;
  rf::Sampling sampling;
};

// By name: printing the case's bytes would read its padding.
void PrintTo(const FieldCase& tc, std::ostream* os) { *os << tc.name; }

class CurvedFieldTest : public ::testing::TestWithParam<FieldCase> {};

// f = a x + b y + c z in a float stack with uneven slices comes out of the
// reformat along a smooth 3-D centreline as f at every pixel's position.
TEST_P(CurvedFieldTest, ReproducesALinearField) {
  const FieldCase& tc = GetParam();
  const Placement placement = Tilted();
  // Linear interpolation reproduces a linear function exactly, also between unevenly spaced
  // slices. Beyond rounding, a difference therefore points to a wrong position and not to the
  // sampling.
  auto field = [](rf::Vec3 p) { return 1.5 * p.x + 0.5 * p.y - 0.75 * p.z; };
  // The field is evaluated at the voxel's patient position, not at its index. The stack's own
  // placement must match this one, or PositionOf and the stored values would refer to different
  // points.
  CStack<float> stack(48, 44, placement.positions, 0.75, 0.75, [&](int x, int y, int k) {
    return field(placement.PatientOf(x, y, placement.positions[static_cast<std::size_t>(k)]));
  });
  Place(&stack, placement);
  const rf::Vec3 points[] = {placement.PatientOf(8.0, 10.0, 2.0), placement.PatientOf(20.0, 14.0, 6.0),
                             placement.PatientOf(30.0, 30.0, 9.0), placement.PatientOf(38.0, 34.0, 14.0)};
  rf::CurvedOptions options;
  options.kind = tc.kind;
  options.angle = tc.angle;
  options.width = 12.0;
  options.step = 0.4;
  options.spacing = 0.5;
  options.sampling.sampling = tc.sampling;
  // Far outside the values the field takes in this stack, so a filled pixel cannot pass for a
  // sampled one.
  options.sampling.fill = -9999.0;
  rf::CurvedResult result;
  ASSERT_TRUE(rf::CurvedReformat(stack.View(), Line(points, 4), options, &result).ok());
  // A width of 12.0 at a spacing of 0.5 is 24 intervals, and both edges are sampled: 25 columns.
  ASSERT_EQ(result.image.width, 25);
  int insideCount = 0;
  for (int r = 0; r < result.image.height; ++r) {
    for (int c = 0; c < result.image.width; ++c) {
      const rf::Vec3 p = result.PositionOf(c, r);
      const double got = At<float>(result.image, c, r);
      // The reference sampler returns NaN for a position outside the stack. Such a pixel must hold
      // exactly the fill value, and the field comparison is skipped for it.
      if (std::isnan(SampleAt(stack, placement, p, true))) {
        ASSERT_EQ(got, -9999.0);
        continue;
      }
      ++insideCount;
      ASSERT_NEAR(got, field(p), 2e-3) << c << ", " << r;
    }
  }
  // Without this, a reformat lying mostly outside the stack would pass on fill values alone.
  EXPECT_GT(insideCount, result.image.width * result.image.height / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CurvedFieldTest,
    ::testing::Values(FieldCase{"Straightened", rf::CurvedKind::Straightened, 0.0, rf::Sampling::Linear},
                      FieldCase{"StraightenedTurned", rf::CurvedKind::Straightened, 37.0,
                                rf::Sampling::Linear},
                      FieldCase{"Stretched", rf::CurvedKind::Stretched, 0.0, rf::Sampling::Linear},
                      FieldCase{"StretchedTurned", rf::CurvedKind::Stretched, -60.0, rf::Sampling::Linear}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A straight centreline straightens into the plane along it: rows along
// the line, columns along the frame's lateral axis.
TEST(CurvedReformatTest, StraightCentrelineIsThePlaneAlongIt) {
  const Placement placement = Tilted();
  CStack<float> stack(48, 44, placement.positions, 0.75, 0.75, Bumps);
  Place(&stack, placement);
  const rf::Vec3 a = placement.PatientOf(6.0, 9.0, 1.0);
  const rf::Vec3 b = placement.PatientOf(40.0, 35.0, 15.0);
  const rf::Vec3 points[] = {a, b};
  rf::CurvedOptions options;
  options.width = 15.0;
  // Step and spacing must be equal here, because the PlaneGrid used for comparison has a single
  // spacing for rows and columns.
  options.step = 0.5;
  options.spacing = 0.5;
  options.angle = 20.0;
  rf::CurvedResult curved;
  ASSERT_TRUE(
      rf::CurvedReformat(stack.View(), Line(points, 2, rf::PathShape::Straight), options, &curved).ok());
  const rf::CentrelineFrame& first = curved.frames.front();
  rf::PlaneGrid plane;
  // The centre comes from the sampled frames and not from a and b. The line is about 35.02 long,
  // no multiple of the 0.5 step, so the last sample need not fall on b, and a centre taken from
  // the end points could shift every row slightly.
  plane.center = Scale(Add(curved.frames.front().position, curved.frames.back().position), 0.5);
  // Taken from the result and not from first.lateral, because options.angle is not zero.
  plane.u = curved.columnAxes.front();
  plane.v = first.tangent;
  plane.columns = curved.image.width;
  plane.rows = curved.image.height;
  plane.spacing = 0.5;
  rf::PlaneResult flat;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options.sampling, &flat).ok());
  for (int r = 0; r < plane.rows; ++r) {
    for (int c = 0; c < plane.columns; ++c) {
      ASSERT_NEAR(At<float>(curved.image, c, r), At<float>(flat.image, c, r), 1e-3) << c << ", " << r;
    }
  }
}

// Cross-sections are perpendicular to the centreline, sample where they
// say, and draw the same bits on any threads.
TEST(CentrelineSectionsTest, PerpendicularCutsOnAnyThreads) {
  const Placement placement = Tilted();
  auto field = [](rf::Vec3 p) { return 2.0 * p.x - p.y + 0.25 * p.z; };
  CStack<float> stack(48, 44, placement.positions, 0.75, 0.75, [&](int x, int y, int k) {
    return field(placement.PatientOf(x, y, placement.positions[static_cast<std::size_t>(k)]));
  });
  Place(&stack, placement);
  const rf::Vec3 points[] = {placement.PatientOf(8.0, 10.0, 3.0), placement.PatientOf(24.0, 18.0, 8.0),
                             placement.PatientOf(36.0, 30.0, 12.0)};
  rf::CentrelineSectionOptions options;
  options.interval = 2.0;
  options.width = 6.0;
  options.spacing = 0.5;
  options.angle = 15.0;
  options.sampling.slabThickness = 1.0;
  options.sampling.slabMode = rf::SlabMode::Mean;
  rf::CentrelineSectionResult one;
  ASSERT_TRUE(rf::CentrelineSections(stack.View(), Line(points, 3), options, &one).ok());
  // The chords between the three points add up to about 27.7, so an interval of 2.0 gives around
  // 14 cuts; the bound only ensures that the loop has several to check.
  ASSERT_GT(one.image.depth, 5);
  for (int k = 0; k < one.image.depth; ++k) {
    const rf::CentrelineFrame& f = one.frames[static_cast<std::size_t>(k)];
    const rf::Vec3 normal = Cross(one.u[static_cast<std::size_t>(k)], one.v[static_cast<std::size_t>(k)]);
    // Checks direction as well as perpendicularity: u cross v must point along the tangent.
    // Swapped axes, which mirror the image, would give -1.
    ASSERT_NEAR(Dot(normal, f.tangent), 1.0, 1e-9);
    // A mean slab of a linear field along the tangent is the field at the cut.
    const double got = At<float>(one.image, 3, 9, k);
    // PositionOf takes the cut first and then column and row, while At takes the cut last. Both
    // calls mean column 3, row 9 of cut k.
    ASSERT_NEAR(got, field(one.PositionOf(k, 3, 9)), 2e-3);
  }
  options.sampling.threads = 4;
  rf::CentrelineSectionResult started;
  ASSERT_TRUE(rf::CentrelineSections(stack.View(), Line(points, 3), options, &started).ok());
  // Bytes are compared without a tolerance, so a mean whose summation order depended on how the
  // work is split could fail in its last bits.
  EXPECT_EQ(started.image.bytes, one.image.bytes);
}

// Slabs across a straightened reformat bracket each other, and a
// thickness of 0 is the reformat without slab.
TEST(CurvedReformatTest, SlabMaxAboveMeanAboveMin) {
  const Placement placement = Tilted();
  CStack<std::int16_t> stack(48, 44, placement.positions, 0.75, 0.75, Bumps);
  Place(&stack, placement);
  const rf::Vec3 points[] = {placement.PatientOf(8.0, 10.0, 2.0), placement.PatientOf(20.0, 14.0, 6.0),
                             placement.PatientOf(30.0, 30.0, 9.0)};
  rf::CurvedOptions options;
  options.width = 10.0;
  options.sampling.fill = 50.0;
  rf::CurvedResult plain;
  ASSERT_TRUE(rf::CurvedReformat(stack.View(), Line(points, 3), options, &plain).ok());
  rf::CurvedResult results[3];
  const rf::SlabMode modes[3] = {rf::SlabMode::Max, rf::SlabMode::Mean, rf::SlabMode::Min};
  for (int m = 0; m < 3; ++m) {
    options.sampling.slabMode = modes[m];
    // The options are reused between rounds, and the previous round left a thickness of 4.0. It
    // must go back to 0 before the comparison with the plain image, which has to match in each
    // mode.
    options.sampling.slabThickness = 0.0;
    rf::CurvedResult zero;
    ASSERT_TRUE(rf::CurvedReformat(stack.View(), Line(points, 3), options, &zero).ok());
    EXPECT_EQ(zero.image.bytes, plain.image.bytes);
    options.sampling.slabThickness = 4.0;
    ASSERT_TRUE(rf::CurvedReformat(stack.View(), Line(points, 3), options, &results[m]).ok());
  }
  // With a single offset the three modes would give equal images and the comparisons below would
  // hold trivially.
  ASSERT_GT(results[0].slabOffsets.size(), 1u);
  for (int r = 0; r < plain.image.height; ++r) {
    for (int c = 0; c < plain.image.width; ++c) {
      const double maxValue = At<std::int16_t>(results[0].image, c, r);
      const double meanValue = At<std::int16_t>(results[1].image, c, r);
      const double minValue = At<std::int16_t>(results[2].image, c, r);
      ASSERT_GE(maxValue, meanValue);
      ASSERT_GE(meanValue, minValue);
      // Needs the centre surface itself among the slab samples; with offsets only to either side,
      // the maximum could fall below the plain value.
      ASSERT_GE(maxValue, At<std::int16_t>(plain.image, c, r));
    }
  }
}

// One refused call: change edits otherwise default options or the up vector, code is the expected
// status, and argument is the text the message must start with. Since change is a plain function
// pointer, its lambdas cannot capture, and the constants they use live at namespace scope.
struct RefusalCase {
  const char* name;
  std::vector<rf::Vec3> points;
  void (*change)(rf::CurvedOptions*, std::optional<rf::Vec3>* up);
  rf::StatusCode code;
  const char* argument;
};

void PrintTo(const RefusalCase& tc, std::ostream* os) { *os << tc.name; }

class CurvedRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Every refusal names its argument and leaves the result as it was; the
// cross-sections refuse the same centrelines.
TEST_P(CurvedRefusalTest, RefusesAndWritesNothing) {
  const RefusalCase& tc = GetParam();
  CStack<std::uint8_t> stack(8, 8, {0.0, 1.0, 2.0}, 1.0, 1.0, [](int x, int, int) { return x; });
  rf::CurvedOptions options;
  std::optional<rf::Vec3> up;
  tc.change(&options, &up);
  rf::Centreline centreline{tc.points.data(), static_cast<int>(tc.points.size()), rf::PathShape::Smooth, up};
  rf::CurvedResult result;
  // A marker value; it must still be there after the refusal.
  result.spacing = 42.0;
  const rf::Status status = rf::CurvedReformat(stack.View(), centreline, options, &result);
  EXPECT_EQ(status.code, tc.code);
  // rfind with position 0 can match only at the start, so this is a prefix test. An expected
  // "centreline.points" would also accept a message that begins with "centreline.points[1]".
  EXPECT_EQ(std::string(status.message).rfind(tc.argument, 0), 0u) << status.message;
  EXPECT_EQ(result.spacing, 42.0);
  EXPECT_TRUE(result.frames.empty());
  // Only faults of the centreline itself carry over to the cross-sections, which are called with
  // default options; the cases that change options do not apply there.
  if (std::string(tc.argument).rfind("centreline", 0) == 0) {
    rf::CentrelineSectionResult sections;
    const rf::Status cut = rf::CentrelineSections(stack.View(), centreline, {}, &sections);
    EXPECT_EQ(cut.code, tc.code);
    EXPECT_EQ(std::string(cut.message).rfind(tc.argument, 0), 0u) << cut.message;
    EXPECT_TRUE(sections.frames.empty());
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The direction from first to second point is (5, 4, 2). The cases for an up vector and a view
// direction along the line repeat those numbers, so changing these points means changing them too.
const std::vector<rf::Vec3> kLine = {{1.0, 1.0, 0.0}, {6.0, 5.0, 2.0}};
using O = rf::CurvedOptions;
using U = std::optional<rf::Vec3>;

INSTANTIATE_TEST_SUITE_P(
    Refusals, CurvedRefusalTest,
    ::testing::Values(
        RefusalCase{"OnePoint",
                    {{1.0, 1.0, 1.0}},
                    [](O*, U*) {},
                    rf::StatusCode::InvalidArgument,
                    "centreline.points"},
        RefusalCase{"RepeatedPoint",
                    {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}},
                    [](O*, U*) {},
                    rf::StatusCode::InvalidArgument,
                    "centreline.points"},
        RefusalCase{"NoPoints", {}, [](O*, U*) {}, rf::StatusCode::InvalidArgument, "centreline.points"},
        RefusalCase{"PointNaN",
                    {{1.0, 1.0, 1.0}, {2.0, kNaN, 1.0}},
                    [](O*, U*) {},
                    rf::StatusCode::InvalidArgument,
                    "centreline.points[1]"},
        RefusalCase{"UpAlongTangent", kLine,
                    [](O*, U* u) {
                      *u = rf::Vec3{5.0, 4.0, 2.0};
                    },
                    rf::StatusCode::InvalidArgument, "centreline.up"},
        RefusalCase{"UpNaN", kLine,
                    [](O*, U* u) {
                      *u = rf::Vec3{kNaN, 0.0, 0.0};
                    },
                    rf::StatusCode::InvalidArgument, "centreline.up"},
        RefusalCase{"TooLong",
                    {{0.0, 0.0, 0.0}, {1e8, 0.0, 0.0}},
                    [](O*, U*) {},
                    rf::StatusCode::OutputTooLarge,
                    "centreline"},
        RefusalCase{"WidthZero", kLine, [](O* o, U*) { o->width = 0.0; }, rf::StatusCode::InvalidArgument,
                    "options.width"},
        RefusalCase{"WidthOverTheLimit", kLine,
                    [](O* o, U*) {
                      o->width = 100.0;
                      // The limit is lowered together with the wide image, so the refusal does not
                      // depend on the default limit.
                      o->sampling.maxOutputPixels = 50;
                    },
                    rf::StatusCode::OutputTooLarge, "options.width"},
        RefusalCase{"AngleNaN", kLine, [](O* o, U*) { o->angle = kNaN; }, rf::StatusCode::InvalidArgument,
                    "options.angle"},
        RefusalCase{"StepZero", kLine, [](O* o, U*) { o->step = 0.0; }, rf::StatusCode::InvalidArgument,
                    "options.step"},
        RefusalCase{"SpacingInfinite", kLine,
                    [](O* o, U*) { o->spacing = std::numeric_limits<double>::infinity(); },
                    rf::StatusCode::InvalidArgument, "options.spacing"},
        RefusalCase{"SlabOverTheLimit", kLine,
                    [](O* o, U*) {
                      // The slab alone must cause this refusal. If the image without a slab
                      // already exceeded the lowered limit, the message could name another
                      // argument.
                      o->sampling.slabThickness = 1e9;
                      o->sampling.maxOutputPixels = 1000;
                    },
                    rf::StatusCode::OutputTooLarge, "options.sampling.slabThickness"},
        RefusalCase{"ViewAlongTheLine", kLine,
                    [](O* o, U*) {
                      o->kind = rf::CurvedKind::Stretched;
                      // Parallel to kLine, so view and tangent span no plane and their cross
                      // product is zero, which leaves no direction across the line.
                      o->viewDirection = {5.0, 4.0, 2.0};
                    },
                    rf::StatusCode::InvalidArgument, "options.viewDirection"},
        RefusalCase{"KindUnknown", kLine, [](O* o, U*) { o->kind = static_cast<rf::CurvedKind>(5); },
                    rf::StatusCode::InvalidArgument, "options.kind"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Cross-sections refuse an interval out of range, and cuts beyond the limit.
TEST(CentrelineSectionsTest, Refusals) {
  CStack<std::uint8_t> stack(8, 8, {0.0, 1.0, 2.0}, 1.0, 1.0, [](int x, int, int) { return x; });
  rf::CentrelineSectionOptions options;
  options.interval = 0.0;
  rf::CentrelineSectionResult result;
  rf::Status status = rf::CentrelineSections(stack.View(), Line(kLine.data(), 2), options, &result);
  EXPECT_EQ(std::string(status.message).rfind("options.interval", 0), 0u) << status.message;
  // The interval must be valid again, otherwise the second call would be refused for the same
  // reason as the first.
  options.interval = 1.0;
  // Allows 900 pixels. kLine is about 6.7 long, so an interval of 1.0 asks for several cuts, each
  // 30.0 wide.
  options.sampling.maxOutputPixels = 30 * 30;
  options.width = 30.0;
  status = rf::CentrelineSections(stack.View(), Line(kLine.data(), 2), options, &result);
  EXPECT_EQ(status.code, rf::StatusCode::OutputTooLarge) << status.message;
  // Both refused calls used this result, so the check covers the two of them.
  EXPECT_TRUE(result.frames.empty());
}

}  // namespace
