// Planes in patient space: a plane laid on a slice returns the slice, a
// linear field comes out of any plane as the field, slabs bracket each
// other, threads change nothing, a slice seen through stride 0 reads as
// its copies, and every refusal or cancellation leaves the result alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PatientStack.h"

namespace {

using namespace reformat_test;

// Values lie between 200 and 1400, so they fit 16-bit pixels. The slice index k shifts the phase
// of both sines, so reading the wrong slice changes the value.
double Bumps(int x, int y, int k) { return 800.0 + 600.0 * std::sin(0.7 * x + k) * std::sin(0.45 * y - k); }

// A stack placed off the origin with both of its axes tilted, so that mixing up stack and patient
// coordinates shows. Both pixel spacings are 0.7 because a PlaneGrid has one spacing for both
// directions, and PlaneSliceTest needs it to match the pixels both ways.
Placement Tilted(std::vector<double> positions) {
  Placement placement;
  placement.origin = {-31.5, 12.25, 140.0};
  TiltedAxes(20.0, -35.0, &placement.row, &placement.column);
  placement.spacingX = 0.7;
  placement.spacingY = 0.7;
  placement.positions = std::move(positions);
  return placement;
}

// One slice laid on a plane. The index slice counts into the four positions of the test, so it
// runs from 0 to 3.
struct SliceCase {
  rf::Sampling sampling;
  bool swapped;  // u along the slice's columns, v along its rows
  int slice;
};

// By its fields: printing the case's bytes would read its padding.
void PrintTo(const SliceCase& tc, std::ostream* os) {
  *os << static_cast<int>(tc.sampling) << (tc.swapped ? " swapped " : " ") << tc.slice;
}

class PlaneSliceTest : public ::testing::TestWithParam<SliceCase> {};

// A plane on slice k with the slice's own axes and pixel spacing reads
// every pixel where it is: the slice itself, or its transpose.
TEST_P(PlaneSliceTest, ReturnsTheSlice) {
  const SliceCase& tc = GetParam();
  // The gaps of 1.5, 0.5 and 2 mm differ, so a slice taken by index times a constant spacing would
  // be the wrong one.
  const Placement placement = Tilted({3.0, 4.5, 5.0, 7.0});
  CStack<std::int16_t> stack(23, 17, placement.positions, placement.spacingX, placement.spacingY, Bumps);
  Place(&stack, placement);
  rf::PlaneGrid plane;
  // Pixel (11, 8) is the exact middle of 23 by 17 pixels, (23 - 1) / 2 and (17 - 1) / 2. With a
  // plane of the same size each sample then falls on a stack pixel; an even size would put the
  // centre between two pixels.
  plane.center = placement.PatientOf(11.0, 8.0, placement.positions[static_cast<std::size_t>(tc.slice)]);
  // Swapping the two axes also turns the plane's normal round, which must not matter for a single
  // plane.
  plane.u = tc.swapped ? placement.column : placement.row;
  plane.v = tc.swapped ? placement.row : placement.column;
  plane.columns = tc.swapped ? 17 : 23;
  plane.rows = tc.swapped ? 23 : 17;
  // Must equal the spacing set by Tilted, or the samples drift off the pixels.
  plane.spacing = 0.7;
  rf::PlaneOptions options;
  options.sampling = tc.sampling;
  // Outside the range of Bumps, so a border pixel wrongly taken as outside the stack fails the
  // comparison.
  options.fill = -999.0;
  rf::PlaneResult result;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &result).ok());
  for (int r = 0; r < plane.rows; ++r) {
    for (int c = 0; c < plane.columns; ++c) {
      // In the swapped case c walks down the slice's columns, so image pixel (c, r) = (2, 5) is
      // stack pixel x = 5, y = 2.
      const int x = tc.swapped ? r : c;
      const int y = tc.swapped ? c : r;
      // Equality is exact even though the tilted axes leave rounding errors in the positions: the
      // stored pixels are whole numbers, and an error far below 0.5 disappears when the sample is
      // rounded.
      ASSERT_EQ(At<std::int16_t>(result.image, c, r), stack.Pixel(x, y, tc.slice)) << c << ", " << r;
    }
  }
}

// The first and last slices are among the cases, where a sample has no neighbouring slice on one
// side.
INSTANTIATE_TEST_SUITE_P(
    Samplings, PlaneSliceTest,
    ::testing::Values(SliceCase{rf::Sampling::Linear, false, 0}, SliceCase{rf::Sampling::Linear, true, 2},
                      SliceCase{rf::Sampling::Nearest, false, 3}, SliceCase{rf::Sampling::Nearest, true, 1},
                      SliceCase{rf::Sampling::Cubic, false, 1}, SliceCase{rf::Sampling::Cubic, true, 3}));

// One stack and one plane through it for the linear field. The positions may rise or fall and may
// be uneven.
struct FieldCase {
  const char* name;
  rf::Sampling sampling;
  std::vector<double> positions;
  double yaw, pitch;  // of the plane
  // The same number also leaves out that many slices at each end, so positions needs more than 2 *
  // margin entries for any depth to remain.
  int margin;         // pixels from the stack's edge that the check leaves out
};

// By name: printing the case's bytes would read its padding.
void PrintTo(const FieldCase& tc, std::ostream* os) { *os << tc.name; }

class PlaneFieldTest : public ::testing::TestWithParam<FieldCase> {};

// f = a x + b y + c z in patient mm, stored in a float stack: linear
// sampling reproduces it on any plane, uneven slices included; cubic
// convolution does too away from the edges of an even stack.
TEST_P(PlaneFieldTest, ReproducesALinearField) {
  const FieldCase& tc = GetParam();
  const Placement placement = Tilted(tc.positions);
  // The three coefficients differ in size and sign, so swapped or mirrored axes change the value.
  // At the stack's origin (-31.5, 12.25, 140) it is -23.625 - 15.3125 + 280 = 241.0625.
  auto field = [](rf::Vec3 p) { return 0.75 * p.x - 1.25 * p.y + 2.0 * p.z; };
  CStack<float> stack(
      30, 26, placement.positions, placement.spacingX, placement.spacingY, [&](int x, int y, int k) {
        // The field is taken at the pixel's patient position, not at its indices, so the result is
        // right only if the placement is applied on the way back too.
        return field(placement.PatientOf(x, y, placement.positions[static_cast<std::size_t>(k)]));
      });
  Place(&stack, placement);
  // Only the first two gaps are compared, so a case whose first gaps match must be even
  // throughout. {0, 1.5, 3, ...} passes with 1.5 twice; {9, 7, 6.5, ...} has -2 and -0.5 and keeps
  // its list.
  if (tc.positions.size() > 2 && tc.positions[2] - tc.positions[1] == tc.positions[1] - tc.positions[0]) {
    // With no list of positions, the view describes its slices by firstPosition and sliceSpacing,
    // so all three fields are changed together.
    stack.View().slicePositions = nullptr;  // the even form of the same stack
    stack.View().firstPosition = tc.positions[0];
    stack.View().sliceSpacing = tc.positions[1] - tc.positions[0];
  }
  rf::PlaneGrid plane;
  // Halfway through the depth, whichever way the positions run: 3.75 for 0 to 7.5, and 5 for 9
  // down to 1.
  plane.center = placement.PatientOf(14.0, 12.0, 0.5 * (tc.positions.front() + tc.positions.back()));
  // These angles turn the plane from the patient's axes, not from the stack's own tilt.
  TiltedAxes(tc.yaw, tc.pitch, &plane.u, &plane.v);
  plane.columns = 41;
  plane.rows = 37;
  // Finer than the 0.7 mm pixels, so samples fall between them. The plane spans 40 * 0.45 = 18 mm
  // by 36 * 0.45 = 16.2 mm between its outer pixel centres.
  plane.spacing = 0.45;
  rf::PlaneOptions options;
  options.sampling = tc.sampling;
  // Far from any value the field takes in this stack, and a whole number that a float holds
  // exactly, so the fill can be compared with ASSERT_EQ below.
  options.fill = -12345.0;
  rf::PlaneResult result;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &result).ok());
  int insideCount = 0;
  for (int r = 0; r < plane.rows; ++r) {
    for (int c = 0; c < plane.columns; ++c) {
      // The affine and the pixel formula agree on where the pixel is.
      const rf::Vec3 p = result.PositionOf(c, r);
      // Row 0 of the affine gives patient x: a[0] is the step per column, a[1] the step per row
      // and a[3] the offset.
      const double* a = result.affine[0];
      ASSERT_NEAR(a[0] * c + a[1] * r + a[3], p.x, 1e-9);
      const rf::Vec3 s = placement.StackOf(p);
      const double got = At<float>(result.image, c, r);
      // The reference returns NaN outside the stack. Linear sampling is enough here even for the
      // cubic case, as only inside or outside is asked.
      const bool inside = !std::isnan(SampleAt(stack, placement, p, true));
      const std::size_t m = static_cast<std::size_t>(tc.margin);
      // Falling positions put the larger value first, so the ends are ordered before use: 9 down
      // to 1 with margin 0 gives 1 and 9.
      const double zLow = std::min(tc.positions[m], tc.positions[tc.positions.size() - 1 - m]);
      const double zHigh = std::max(tc.positions[m], tc.positions[tc.positions.size() - 1 - m]);
      // 29 and 25 are the last pixel indices of the 30 by 26 stack and must change with its size.
      // With margin 1, x runs from 1 to 28, where cubic sampling has a neighbour on each side.
      const bool clear = s.x >= tc.margin && s.x <= 29 - tc.margin && s.y >= tc.margin &&
                         s.y <= 25 - tc.margin && s.z >= zLow && s.z <= zHigh;
      // Pixels inside the stack but within the margin are checked by neither branch, as cubic
      // sampling need not reproduce the field there.
      if (!inside) {
        ASSERT_EQ(got, -12345.0) << c << ", " << r;
      } else if (clear) {
        ++insideCount;
        // Near 241 neighbouring floats are about 1.5e-5 apart, so the tolerance leaves room for
        // storing the field in floats and for the interpolation.
        ASSERT_NEAR(got, field(p), 2e-3) << c << ", " << r;
      }
    }
  }
  // A plane that missed the stack would pass the loop on fill pixels alone; this demands real
  // samples.
  EXPECT_GT(insideCount, 100);
}

// The cubic case is the one with a margin and uses even slices; uneven and falling positions are
// covered by linear sampling.
INSTANTIATE_TEST_SUITE_P(
    Planes, PlaneFieldTest,
    ::testing::Values(
        FieldCase{"EvenDoubleOblique", rf::Sampling::Linear, {0.0, 1.5, 3.0, 4.5, 6.0, 7.5}, 30.0, 50.0, 0},
        FieldCase{
            "UnevenDoubleOblique", rf::Sampling::Linear, {2.0, 2.5, 4.5, 5.0, 8.0, 8.2}, -65.0, 25.0, 0},
        FieldCase{"FallingPositions", rf::Sampling::Linear, {9.0, 7.0, 6.5, 3.0, 1.0}, 10.0, 80.0, 0},
        FieldCase{"CubicInside", rf::Sampling::Cubic, {0.0, 1.5, 3.0, 4.5, 6.0, 7.5}, 30.0, 50.0, 1}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

template <class T>
class PlaneSlabTypedTest : public ::testing::Test {};
using SlabTypes = ::testing::Types<std::int16_t, float>;
// The integer type has its results rounded to whole values and the float type does not, which is
// why the tolerance below depends on the type.
TYPED_TEST_SUITE(PlaneSlabTypedTest, SlabTypes);

// The three reductions of one slab bracket each other, each matches the
// reference over its samples (those outside counting as the fill), and a
// thickness of 0 is the plain plane; on an even stack and an uneven one.
TYPED_TEST(PlaneSlabTypedTest, MaxAboveMeanAboveMin) {
  using T = TypeParam;
  for (const bool even : {true, false}) {
    const Placement placement = Tilted(even ? std::vector<double>{0.0, 0.9, 1.8, 2.7, 3.6}
                                            : std::vector<double>{0.0, 1.0, 2.5, 3.0, 4.5});
    CStack<T> stack(32, 28, placement.positions, 0.7, 0.7,
                    [](int x, int y, int k) { return Bumps(x, y, k); });
    Place(&stack, placement);
    if (even) {
      stack.View().slicePositions = nullptr;
      // Must match the step of the even list above, since the reference still takes the stack's
      // bounds from placement.positions.
      stack.View().sliceSpacing = 0.9;
    }
    rf::PlaneGrid plane;
    plane.center = placement.PatientOf(15.0, 13.0, 2.0);
    TiltedAxes(40.0, 60.0, &plane.u, &plane.v);
    plane.columns = 30;
    plane.rows = 24;
    plane.spacing = 0.7;
    rf::PlaneOptions options;
    // Below the 200 that Bumps reaches at its lowest, so layers outside the stack pull the minimum
    // and the mean down but leave the maximum alone as long as one layer is inside.
    options.fill = 100.0;
    rf::PlaneResult plain;
    ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &plain).ok());
    // Without a slab the plane is one layer at offset 0.
    EXPECT_EQ(plain.slabOffsets, std::vector<double>{0.0});
    rf::PlaneResult results[3];
    const rf::SlabMode modes[3] = {rf::SlabMode::Max, rf::SlabMode::Mean, rf::SlabMode::Min};
    for (int m = 0; m < 3; ++m) {
      options.slabMode = modes[m];
      rf::PlaneResult zero;
      ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &zero).ok());
      // The maximum, mean and minimum of a single sample are that sample, so the three modes must
      // give the same bytes as the plain plane.
      EXPECT_EQ(zero.image.bytes, plain.image.bytes);
      options.slabThickness = 3.0;
      ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &results[m]).ok());
      // Back to 0, so that the next mode's first call is again without a slab.
      options.slabThickness = 0.0;
    }
    const std::vector<double>& offsets = results[0].slabOffsets;
    ASSERT_EQ(offsets.size(), 5u);  // floor(3 / 0.7) + 1
    // Integer results may differ by one step where the reference and the call fall on different
    // sides of a rounding boundary.
    const double tol = std::is_floating_point_v<T> ? 1e-3 : 1.0;
    for (int r = 0; r < plane.rows; ++r) {
      for (int c = 0; c < plane.columns; ++c) {
        double hi = -1e300, lo = 1e300, sum = 0.0;
        for (double t : offsets) {
          double v = SampleAt(stack, placement, Add(plain.PositionOf(c, r), Scale(plain.normal, t)), true);
          // Must come before the reductions: std::max and std::min with the NaN as second argument
          // would skip it, but the sum would turn into NaN.
          v = std::isnan(v) ? options.fill : v;
          hi = std::max(hi, v);
          lo = std::min(lo, v);
          sum += v;
        }
        const double maxValue = At<T>(results[0].image, c, r);
        const double meanValue = At<T>(results[1].image, c, r);
        const double minValue = At<T>(results[2].image, c, r);
        ASSERT_GE(maxValue, meanValue);
        ASSERT_GE(meanValue, minValue);
        ASSERT_NEAR(maxValue, Quantize<T>(hi), tol);
        ASSERT_NEAR(minValue, Quantize<T>(lo), tol);
        // The divisor 5 is the number of layers asserted above; layers outside the stack count in
        // the mean through their fill.
        ASSERT_NEAR(meanValue, Quantize<T>(sum / 5.0), tol);
      }
    }
  }
}

// Threads started for the call, or kept, draw the same bits as one thread.
TEST(PlaneThreadsTest, SameBitsOnAnyThreads) {
  // No Place here, so this also covers a stack without a patient placement. The pixel spacings
  // differ and the slices are uneven.
  CStack<std::uint16_t> stack(40, 36, {0.0, 1.0, 2.0, 3.5, 4.0}, 0.6, 0.8, Bumps);
  rf::PlaneGrid plane;
  plane.center = {12.0, 14.0, 2.0};
  TiltedAxes(15.0, 70.0, &plane.u, &plane.v);
  plane.columns = 50;
  // 61 rows do not divide evenly among 5 threads: 12 each leaves one over.
  plane.rows = 61;
  rf::PlaneOptions options;
  options.slabThickness = 2.0;
  options.sampling = rf::Sampling::Cubic;
  rf::PlaneResult one;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &one).ok());
  options.threads = 5;
  rf::PlaneResult started;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &started).ok());
  EXPECT_EQ(started.image.bytes, one.image.bytes);
  rf::Workers workers(4);
  // The options hold only a pointer, so the workers must outlive the call. options.threads is
  // still 5.
  options.workers = &workers;
  rf::PlaneResult kept;
  ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &kept).ok());
  EXPECT_EQ(kept.image.bytes, one.image.bytes);
}

// A plane far beyond the stack, and a slab far thicker than it, read
// nothing outside: the fill where nothing is inside, and for a huge slab the
// fill wins the max wherever the stack's values are below it.
TEST(PlaneSlabTest, FarOutsideAndHugeSlabTakeTheFill) {
  for (const bool even : {true, false}) {
    CStack<std::int16_t> stack(10, 10, {0.0, 1.0}, 1.0, 1.0, [](int, int, int) { return -50; });
    if (even) {
      stack.View().slicePositions = nullptr;
    }
    rf::PlaneGrid plane;
    plane.center = {4.5, 4.5, 0.5};
    plane.columns = 12;
    plane.rows = 12;
    rf::PlaneOptions options;
    // Not a whole number, to show the fill is rounded to the pixel type: 13, where truncation
    // would give 12.
    options.fill = 12.6;
    options.slabThickness = 1e6;
    // The limit counts a slab's layers as well as the pixels of the plane, as the case
    // SlabOverTheLimit relies on, so it is raised for this thickness. The LL keeps the shift by 40
    // within a 64-bit type.
    options.maxOutputPixels = 1LL << 40;
    rf::PlaneResult result;
    ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &result).ok());
    EXPECT_EQ(At<std::int16_t>(result.image, 5, 5), 13.0);
    options.slabMode = rf::SlabMode::Min;
    ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &result).ok());
    EXPECT_EQ(At<std::int16_t>(result.image, 5, 5), -50.0);
    // All stack values are -50, so a minimum of 13 means that no layer at this pixel touches the
    // stack, while pixel (5, 5) crosses it.
    EXPECT_EQ(At<std::int16_t>(result.image, 11, 11), 13.0);
    options.slabThickness = 0.0;
    // Finite, so not refused as a centre, but far beyond any integer index: the outside test has
    // to be made before a position is converted to one.
    plane.center = {1e300, -1e300, 3e307};
    ASSERT_TRUE(rf::Plane(stack.View(), plane, options, &result).ok());
    for (int c = 0; c < 12; ++c) {
      EXPECT_EQ(At<std::int16_t>(result.image, c, 3), 13.0);
    }
  }
}

struct RefusalCase {
  const char* name;
  // A plain function pointer, so a case's lambda cannot capture anything; it edits one part of an
  // otherwise valid call.
  void (*change)(rf::StackView*, rf::PlaneGrid*, rf::PlaneOptions*);
  rf::StatusCode code;
  const char* argument;  // the start of the message
};

void PrintTo(const RefusalCase& tc, std::ostream* os) { *os << tc.name; }

class PlaneRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Every refusal names its argument and leaves the caller's result as it was.
TEST_P(PlaneRefusalTest, RefusesAndWritesNothing) {
  const RefusalCase& tc = GetParam();
  CStack<std::uint8_t> stack(8, 8, {0.0, 1.0, 2.0}, 1.0, 1.0, [](int x, int, int) { return x; });
  // A copy, so the case's edits do not reach the stack's own view. It still refers to the stack's
  // pixels, so the stack must stay alive.
  rf::StackView view = stack.View();
  rf::PlaneGrid plane;
  // An 8 by 8 plane on the middle slice that would be accepted as it is, so the refusal can come
  // only from the case's change.
  plane.center = {3.0, 3.0, 1.0};
  plane.columns = 8;
  plane.rows = 8;
  rf::PlaneOptions options;
  tc.change(&view, &plane, &options);
  rf::PlaneResult result;
  // Marker values: a call that wrote its result before refusing would replace them, the width for
  // instance by the plane's 8 columns.
  result.spacing = 42.0;
  result.image.width = 7;
  const rf::Status status = rf::Plane(view, plane, options, &result);
  EXPECT_EQ(status.code, tc.code);
  // rfind with position 0 tests whether the message starts with the argument's name; it gives npos
  // when it does not.
  EXPECT_EQ(std::string(status.message).rfind(tc.argument, 0), 0u) << status.message;
  EXPECT_EQ(result.spacing, 42.0);
  EXPECT_EQ(result.image.width, 7);
  EXPECT_TRUE(result.image.bytes.empty());
}

using S = rf::StackView;
using P = rf::PlaneGrid;
using O = rf::PlaneOptions;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The plane has 8 * 8 = 64 pixels, so a limit of 63 refuses the plane itself, while 64 lets it
// through and the slab's extra layers are refused instead. Problems with v or with the angle
// between the axes are reported under plane.u, which is why cases that change v expect that name.
INSTANTIATE_TEST_SUITE_P(
    Refusals, PlaneRefusalTest,
    ::testing::Values(
        RefusalCase{"UNotUnit", [](S*, P* p, O*) { p->u = {1.0, 0.01, 0.0}; }, rf::StatusCode::InvalidArgument,
                    "plane.u"},
        RefusalCase{"AxesNotPerpendicular", [](S*, P* p, O*) { p->v = {0.6, 0.8, 0.0}; },
                    rf::StatusCode::InvalidArgument, "plane.u"},
        RefusalCase{"AxesEqual", [](S*, P* p, O*) { p->v = p->u; }, rf::StatusCode::InvalidArgument, "plane.u"},
        RefusalCase{"AxisNaN", [](S*, P* p, O*) { p->v.z = kNaN; }, rf::StatusCode::InvalidArgument, "plane.u"},
        RefusalCase{"CenterInfinite", [](S*, P* p, O*) { p->center.y = kInf; }, rf::StatusCode::InvalidArgument,
                    "plane.center"},
        RefusalCase{"ZeroColumns", [](S*, P* p, O*) { p->columns = 0; }, rf::StatusCode::InvalidArgument,
                    "plane.columns"},
        RefusalCase{"ZeroRows", [](S*, P* p, O*) { p->rows = 0; }, rf::StatusCode::InvalidArgument, "plane.rows"},
        RefusalCase{"SpacingZero", [](S*, P* p, O*) { p->spacing = 0.0; }, rf::StatusCode::InvalidArgument,
                    "plane.spacing"},
        RefusalCase{"SpacingNaN", [](S*, P* p, O*) { p->spacing = kNaN; }, rf::StatusCode::InvalidArgument,
                    "plane.spacing"},
        RefusalCase{"OverTheLimit", [](S*, P*, O* o) { o->maxOutputPixels = 63; }, rf::StatusCode::OutputTooLarge,
                    "plane.columns"},
        RefusalCase{"SlabOverTheLimit", [](S*, P*, O* o) { o->maxOutputPixels = 64, o->slabThickness = 50.0; },
                    rf::StatusCode::OutputTooLarge, "options.slabThickness"},
        RefusalCase{"SlabNaN", [](S*, P*, O* o) { o->slabThickness = kNaN; }, rf::StatusCode::InvalidArgument,
                    "options.slabThickness"},
        RefusalCase{"SlabStepZero", [](S*, P*, O* o) { o->slabStep = 0.0; }, rf::StatusCode::InvalidArgument,
                    "options.slabStep"},
        RefusalCase{"FillNaN", [](S*, P*, O* o) { o->fill = kNaN; }, rf::StatusCode::InvalidArgument,
                    "options.fill"},
        RefusalCase{"ZeroThreads", [](S*, P*, O* o) { o->threads = 0; }, rf::StatusCode::InvalidArgument,
                    "options.threads"},
        RefusalCase{"BadSampling", [](S*, P*, O* o) { o->sampling = static_cast<rf::Sampling>(7); },
                    rf::StatusCode::InvalidArgument, "options.sampling"},
        RefusalCase{"PlacementNotPerpendicular",
                    [](S* s, P*, O*) {
                      // The view has no placement until this line, so it must be assigned before
                      // its direction can be changed through the arrow.
                      s->patient = rf::PatientPlacement{};
                      s->patient->columnDirection = {0.01, 1.0, 0.0};
                    },
                    rf::StatusCode::InvalidArgument, "stack.patient.rowDirection"},
        RefusalCase{"PlacementOriginNaN",
                    [](S* s, P*, O*) {
                      s->patient = rf::PatientPlacement{};
                      s->patient->origin.x = kNaN;
                    },
                    rf::StatusCode::InvalidArgument, "stack.patient.origin"},
        RefusalCase{"StackWidthZero", [](S* s, P*, O*) { s->width = 0; }, rf::StatusCode::InvalidArgument,
                    "stack.width"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// One pixel type and sampling for comparing the two layouts. A slab of 0 is a single plane; uneven
// selects the list of positions over the constant spacing.
struct RepeatCase {
  const char* name;
  rf::PixelType type;
  rf::Sampling sampling;
  double slab;
  bool uneven;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class PlaneRepeatedSliceTest : public ::testing::TestWithParam<RepeatCase> {};

// A block of slice stride 0 keeps one slice for all its slices: its plane
// has the bits of the same slice copied into every slice of a block.
TEST_P(PlaneRepeatedSliceTest, ZeroStrideGivesTheCopiesBits) {
  const RepeatCase& tc = GetParam();
  const int width = 21;
  const int height = 15;
  const int count = 9;
  const std::size_t pixelBytes = rf::PixelBytes(tc.type);
  // Rows and slices are packed without padding: 21 * 15 = 315 pixels, which is 630 bytes for a
  // 16-bit type.
  const std::size_t sliceBytes = static_cast<std::size_t>(width * height) * pixelBytes;
  std::vector<unsigned char> copies(sliceBytes * count);
  for (int i = 0; i < width * height; ++i) {
    const double v = Bumps(i % width, i / width, 0);
    const float f = static_cast<float>(v);
    // Serves Int16 as well as UInt16: values up to 1400 have the same bytes in both.
    const auto u16 = static_cast<std::uint16_t>(v);
    // Divided by 8 to fit a byte: 200 to 1400 becomes 25 to 175.
    const auto u8 = static_cast<std::uint8_t>(v / 8.0);
    unsigned char* p = copies.data() + static_cast<std::size_t>(i) * pixelBytes;
    if (tc.type == rf::PixelType::Float32) {
      std::memcpy(p, &f, 4);
    } else if (tc.type == rf::PixelType::UInt8) {
      std::memcpy(p, &u8, 1);
    } else {
      std::memcpy(p, &u16, 2);
    }
  }
  // Starts at 1 because slice 0 is the source, and memcpy must not be given overlapping ranges.
  for (int k = 1; k < count; ++k) {
    std::memcpy(copies.data() + static_cast<std::size_t>(k) * sliceBytes, copies.data(), sliceBytes);
  }
  const std::vector<double> positions = {0.0, 0.8, 2.0, 2.5, 4.0, 4.75, 6.0, 7.5, 8.0};
  const Placement placement = Tilted(positions);
  rf::StackView full = rf::StackView::Block(tc.type, copies.data(), width, height, count, placement.spacingX,
                                            placement.spacingY, 0.9);
  if (tc.uneven) {
    // The view keeps a pointer to the list, so positions must outlive both views. It needs one
    // entry for each of the 9 slices.
    full.slicePositions = positions.data();
  }
  full.patient = rf::PatientPlacement{placement.origin, placement.row, placement.column};
  // Copied after the positions and the placement are set, so the two views differ in the stride
  // alone. With stride 0 each slice index leads to slice 0 of the same buffer.
  rf::StackView repeated = full;
  repeated.sliceStride = 0;

  rf::PlaneGrid plane;
  plane.center = placement.PatientOf(10.0, 7.0, 3.3);
  TiltedAxes(50.0, 65.0, &plane.u, &plane.v);
  plane.columns = 40;
  plane.rows = 33;
  plane.spacing = 0.31;
  rf::PlaneOptions options;
  options.sampling = tc.sampling;
  options.slabThickness = tc.slab;
  // A 3 mm slab has floor(3 / 0.4) + 1 = 8 layers, which fall at varying depths between the
  // slices.
  options.slabStep = 0.4;
  options.fill = 3.0;
  rf::PlaneResult expected;
  rf::PlaneResult got;
  ASSERT_TRUE(rf::Plane(full, plane, options, &expected).ok());
  ASSERT_TRUE(rf::Plane(repeated, plane, options, &got).ok());
  // The plane crosses the slab of slices, not only the fill around it.
  ASSERT_GT(std::set<unsigned char>(expected.image.bytes.begin(), expected.image.bytes.end()).size(), 8u);
  EXPECT_EQ(got.image.bytes, expected.image.bytes);

  // The depths 0.5, 4 and 7 lie inside the stack in both forms: nine slices 0.9 mm apart reach 7.2
  // mm, and the uneven list reaches 8 mm.
  const rf::Vec3 points[] = {placement.PatientOf(2.0, 3.0, 0.5), placement.PatientOf(11.0, 6.0, 4.0),
                             placement.PatientOf(18.0, 12.0, 7.0)};
  rf::Centreline centreline;
  centreline.points = points;
  centreline.count = 3;
  rf::CurvedOptions curved;
  curved.width = 6.0;
  // The curved reformat takes the same sampling, slab and fill as the plane, so each case covers
  // both calls.
  curved.sampling = options;
  rf::CurvedResult curvedExpected;
  rf::CurvedResult curvedGot;
  ASSERT_TRUE(rf::CurvedReformat(full, centreline, curved, &curvedExpected).ok());
  ASSERT_TRUE(rf::CurvedReformat(repeated, centreline, curved, &curvedGot).ok());
  EXPECT_EQ(curvedGot.image.bytes, curvedExpected.image.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlaneRepeatedSliceTest,
    ::testing::Values(RepeatCase{"LinearInt16", rf::PixelType::Int16, rf::Sampling::Linear, 0.0, false},
                      RepeatCase{"LinearInt16Slab", rf::PixelType::Int16, rf::Sampling::Linear, 3.0, false},
                      RepeatCase{"LinearUInt8Uneven", rf::PixelType::UInt8, rf::Sampling::Linear, 0.0, true},
                      RepeatCase{"LinearFloatSlab", rf::PixelType::Float32, rf::Sampling::Linear, 2.0, false},
                      RepeatCase{"NearestUneven", rf::PixelType::UInt16, rf::Sampling::Nearest, 0.0, true},
                      RepeatCase{"CubicSlabUneven", rf::PixelType::Int16, rf::Sampling::Cubic, 2.0, true},
                      RepeatCase{"CubicFloat", rf::PixelType::Float32, rf::Sampling::Cubic, 0.0, false}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

// One way of cancelling one of the three calls that take a stack in patient space.
struct CancelCase {
  const char* name;
  int entry;  // 0 plane, 1 curved reformat, 2 centreline sections
  int threads;
  bool whileRunning;  // set from another thread once the call is under way
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class PatientCancelTest : public ::testing::TestWithParam<CancelCase> {};

// A cancelled call returns Cancelled, names the flag and leaves the
// caller's result as it was.
TEST_P(PatientCancelTest, ReturnsCancelledAndWritesNothing) {
  const CancelCase& tc = GetParam();
  const Placement placement = Tilted({0.0, 1.0, 2.0, 3.5, 4.0, 5.0});
  CStack<std::int16_t> stack(60, 50, placement.positions, placement.spacingX, placement.spacingY, Bumps);
  Place(&stack, placement);
  // Already set when the case cancels beforehand; otherwise it starts clear and the setter thread
  // raises it. It is atomic because the call reads it while that thread writes.
  std::atomic<bool> cancel{!tc.whileRunning};
  rf::PlaneOptions options;
  options.threads = tc.threads;
  options.slabThickness = 4.0;
  // 4 / 0.005 makes about 800 layers. Over the plane's 2000 * 2000 pixels that is some 3.2 billion
  // samples, far more than 20 ms of work.
  options.slabStep = 0.005;
  options.cancel = &cancel;
  std::thread setter;
  if (tc.whileRunning) {
    setter = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cancel = true;
    });
  }
  // Long enough that the flag, set a moment in, finds them running.
  rf::Status status;
  rf::PlaneResult plane;
  // Each result gets a marker of 9.0, checked at the end together with its empty buffers.
  plane.spacing = 9.0;
  rf::CurvedResult curved;
  curved.step = 9.0;
  rf::CentrelineSectionResult cuts;
  cuts.spacing = 9.0;
  const rf::Vec3 points[] = {placement.PatientOf(5.0, 5.0, 0.5), placement.PatientOf(30.0, 20.0, 2.5),
                             placement.PatientOf(55.0, 45.0, 4.5)};
  rf::Centreline centreline;
  centreline.points = points;
  centreline.count = 3;
  if (tc.entry == 0) {
    rf::PlaneGrid grid;
    grid.center = placement.PatientOf(30.0, 25.0, 2.5);
    TiltedAxes(30.0, 40.0, &grid.u, &grid.v);
    grid.columns = 2000;
    grid.rows = 2000;
    grid.spacing = 0.02;
    status = rf::Plane(stack.View(), grid, options, &plane);
  } else if (tc.entry == 1) {
    rf::CurvedOptions curvedOptions;
    curvedOptions.width = 30.0;
    // A 30 mm width at 0.01 mm makes about 3000 samples across, repeated at each 0.01 mm step of
    // the path and for each layer, to keep the call busy until the flag is set.
    curvedOptions.step = 0.01;
    curvedOptions.spacing = 0.01;
    curvedOptions.sampling = options;
    status = rf::CurvedReformat(stack.View(), centreline, curvedOptions, &curved);
  } else {
    rf::CentrelineSectionOptions cutOptions;
    cutOptions.interval = 0.05;
    cutOptions.width = 10.0;
    cutOptions.spacing = 0.02;
    cutOptions.sampling = options;
    status = rf::CentrelineSections(stack.View(), centreline, cutOptions, &cuts);
  }
  // The thread exists only in the cases that cancel while running. It must be joined before the
  // test ends, as it refers to cancel on this stack and destroying a joinable std::thread
  // terminates the program.
  if (setter.joinable()) {
    setter.join();
  }
  EXPECT_EQ(status.code, rf::StatusCode::Cancelled) << status.message;
  // The curved and section options hold the plane options in their member sampling, so the flag's
  // name carries that prefix there.
  EXPECT_EQ(std::string(status.argument), tc.entry == 0 ? "options.cancel" : "options.sampling.cancel");
  // All three results are checked in each case; the two that the call did not receive keep their
  // markers trivially.
  EXPECT_EQ(plane.spacing, 9.0);
  EXPECT_TRUE(plane.image.bytes.empty());
  EXPECT_EQ(curved.step, 9.0);
  EXPECT_TRUE(curved.frames.empty());
  EXPECT_EQ(cuts.spacing, 9.0);
  EXPECT_TRUE(cuts.image.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, PatientCancelTest,
                         ::testing::Values(CancelCase{"PlaneSetBefore", 0, 1, false},
                                           CancelCase{"PlaneSetWhileRunning", 0, 1, true},
                                           CancelCase{"PlaneOnThreadsSetWhileRunning", 0, 3, true},
                                           CancelCase{"CurvedSetBefore", 1, 1, false},
                                           CancelCase{"CurvedSetWhileRunning", 1, 1, true},
                                           CancelCase{"CutsOnThreadsSetWhileRunning", 2, 3, true}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
