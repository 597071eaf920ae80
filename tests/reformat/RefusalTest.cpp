// Every refusal class: the status names the argument, and the caller's
// result is left exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "ReformatStack.h"

namespace {

using namespace reformat_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One call's arguments, with the pointer, position and point arrays held in vectors so that a case
// can edit a single element. The view keeps its own pointers, which the test body aims at these
// vectors after the edit.
struct tagREQUEST {
  rf::StackView view;
  std::vector<const void*> slices;
  std::vector<double> positions;
  std::vector<rf::Point2> points;
  rf::PathShape shape = rf::PathShape::Straight;
  rf::CrossSectionOptions options;
};

// One row of the table: fnBreak spoils a valid request in place, and the other fields say how the
// calls must refuse it.
struct tagREFUSAL_CASE {
  const char* pszName;
  std::function<void(tagREQUEST&)> fnBreak;
  rf::StatusCode code;
  const char* pszArgument;  // the message starts with it
  // Set for faults in fields that belong to CrossSectionOptions itself, which Section never
  // receives.
  bool bCrossOnly = false;
  // Null means that CrossSections must name pszArgument too.
  const char* pszCrossArgument = nullptr;  // where CrossSections names another one
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const tagREFUSAL_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatRefusalTest : public ::testing::TestWithParam<tagREFUSAL_CASE> {
 protected:
  // Four slices of 16 x 12, 1 mm apart. The largest sample is 15 + 11 + 3 = 29, well within int16.
  ReformatRefusalTest()
      : m_stack(16, 12, {0.0, 1.0, 2.0, 3.0}, 1.0, 1.0, [](int x, int y, int k) { return x + y + k; }) {}

  // Builds the request that every case starts from. It has to be acceptable as it stands, or a
  // refusal could come from something other than the case's own change.
  tagREQUEST ValidRequest() {
    tagREQUEST request;
    request.view = m_stack.View();
    for (int k = 0; k < 4; ++k) {
      // Only the addresses are copied; the samples stay in m_stack, which lives as long as the
      // fixture.
      request.slices.push_back(m_stack.Slice(k).data());
    }
    request.positions = m_stack.Positions();
    // All three points lie inside the 16 x 12 slices, and no two neighbours coincide, so the path
    // has a length.
    request.points = {{1.0, 1.0}, {14.0, 10.0}, {3.0, 9.0}};
    request.options.interval = 2.0;
    request.options.width = 6.0;
    return request;
  }

  CStack<std::int16_t> m_stack;
};

// The argument's name is a field of its own, and the message is that name
// and the reason.
void ExpectArgumentApart(const rf::Status& status) {
  EXPECT_NE(status.argument[0], '\0') << status.message;
  // Rebuilds the whole message from its parts, so an argument "path" must give a message of "path:
  // " followed by the reason.
  EXPECT_EQ(std::string(status.argument) + ": " + status.Reason(), status.message);
}

TEST_P(ReformatRefusalTest, RefusesNamingTheArgumentAndWritesNothing) {
  tagREQUEST request = ValidRequest();
  // The break comes first because the pointers and the path below are taken from the edited
  // vectors.
  GetParam().fnBreak(request);
  // The view still points at the stack's own arrays, where an edit to request.slices would go
  // unseen. A null set by the case is kept, because there the null is the fault under test.
  request.view.slices = request.view.slices == nullptr ? nullptr : request.slices.data();
  // Kept null in the same way, so that a case can switch to even spacing.
  if (request.view.slicePositions != nullptr) {
    request.view.slicePositions = request.positions.data();
  }
  // Built after the break, so the count follows a shortened list: OnePoint passes 1 and NoPoints
  // passes 0.
  const rf::Path path{request.points.data(), static_cast<int>(request.points.size()), request.shape};

  if (!GetParam().bCrossOnly) {
    // The result is filled with recognisable values beforehand. Had the call cleared or resized
    // anything before refusing, one of the comparisons after it would fail.
    rf::SectionResult section;
    section.image.width = 77;
    section.columns.resize(3);
    section.rowPositions = {1.5};
    const rf::Status status = rf::Section(request.view, path, request.options.section, &section);
    EXPECT_EQ(status.code, GetParam().code) << status.message;
    // rfind with position 0 can match only at the start, so this is a prefix test: "path" also
    // accepts "path.points[1]".
    EXPECT_EQ(std::string(status.message).rfind(GetParam().pszArgument, 0), 0u) << status.message;
    ExpectArgumentApart(status);
    EXPECT_EQ(section.image.width, 77);
    EXPECT_EQ(section.columns.size(), 3u);
    EXPECT_EQ(section.rowPositions, std::vector<double>{1.5});
  }
  // Runs for every case, since CrossSections takes the section options as part of its own.
  rf::CrossSectionResult cuts;
  cuts.cuts.resize(2);
  cuts.image.depth = 5;
  const rf::Status status = rf::CrossSections(request.view, path, request.options, &cuts);
  EXPECT_EQ(status.code, GetParam().code) << status.message;
  // Looser than the check for Section: the name may stand anywhere in the message, as with
  // "interval" in CutsOverLimit.
  const char* pszCross = GetParam().pszCrossArgument ? GetParam().pszCrossArgument : GetParam().pszArgument;
  EXPECT_NE(std::string(status.message).find(pszCross), std::string::npos) << status.message;
  ExpectArgumentApart(status);
  EXPECT_EQ(cuts.cuts.size(), 2u);
  EXPECT_EQ(cuts.image.depth, 5);
}

using R = tagREQUEST&;
constexpr rf::StatusCode kInvalid = rf::StatusCode::InvalidArgument;
constexpr rf::StatusCode kTooLarge = rf::StatusCode::OutputTooLarge;

// The last lambda turns pszName into the test's name, so each must be unique and made of
// characters GoogleTest accepts there. Cases that expect "options." leave open which option is
// named.
INSTANTIATE_TEST_SUITE_P(
    Classes, ReformatRefusalTest,
    ::testing::Values(
        tagREFUSAL_CASE{"OnePoint", [](R r) { r.points.resize(1); }, kInvalid, "path"},
        tagREFUSAL_CASE{"NoPoints", [](R r) { r.points.clear(); }, kInvalid, "path"},
        tagREFUSAL_CASE{"RepeatedPoint", [](R r) { r.points = {{2.0, 3.0}, {2.0, 3.0}, {2.0, 3.0}}; }, kInvalid,
                        "path"},
        tagREFUSAL_CASE{"RepeatedSmooth",
                        [](R r) {
                          // The same zero-length path as above, but under Smooth, as the request's
                          // default shape is Straight.
                          r.points = {{2.0, 3.0}, {2.0, 3.0}};
                          r.shape = rf::PathShape::Smooth;
                        },
                        kInvalid, "path"},
        tagREFUSAL_CASE{"NaNCoordinate", [](R r) { r.points[1].y = kNaN; }, kInvalid, "path.points[1]"},
        tagREFUSAL_CASE{"InfiniteCoordinate", [](R r) { r.points[2].x = -kInf; }, kInvalid, "path.points[2]"},
        tagREFUSAL_CASE{"UnknownShape", [](R r) { r.shape = static_cast<rf::PathShape>(7); }, kInvalid,
                        "path.shape"},
        tagREFUSAL_CASE{"PositionsNotMonotonic", [](R r) { r.positions[2] = 0.5; }, kInvalid,
                        "stack.slicePositions[2]"},
        tagREFUSAL_CASE{"PositionsRepeated", [](R r) { r.positions[3] = 2.0; }, kInvalid, "stack.slicePositions[3]"},
        tagREFUSAL_CASE{"PositionNaN", [](R r) { r.positions[0] = kNaN; }, kInvalid, "stack.slicePositions[0]"},
        tagREFUSAL_CASE{"EvenSpacingZero",
                        [](R r) {
                          // Without positions the stack falls back on sliceSpacing, so the zero
                          // below becomes the value that counts.
                          r.view.slicePositions = nullptr;
                          r.view.sliceSpacing = 0.0;
                        },
                        kInvalid, "stack.sliceSpacing"},
        tagREFUSAL_CASE{"SpacingXZero", [](R r) { r.view.spacingX = 0.0; }, kInvalid, "stack.spacingX"},
        tagREFUSAL_CASE{"SpacingYInfinite", [](R r) { r.view.spacingY = kInf; }, kInvalid, "stack.spacingY"},
        tagREFUSAL_CASE{"SpacingXNaN", [](R r) { r.view.spacingX = kNaN; }, kInvalid, "stack.spacingX"},
        tagREFUSAL_CASE{"ColumnStepNegative", [](R r) { r.options.section.columnStep = -0.5; }, kInvalid,
                        "options."},
        tagREFUSAL_CASE{"ColumnStepNaN", [](R r) { r.options.section.columnStep = kNaN; }, kInvalid, "options."},
        tagREFUSAL_CASE{"PitchZero", [](R r) { r.options.section.rowPitch = 0.0; }, kInvalid, "options."},
        tagREFUSAL_CASE{"ThicknessNegative", [](R r) { r.options.section.slabThickness = -1.0; }, kInvalid,
                        "options."},
        tagREFUSAL_CASE{"ThicknessInfinite", [](R r) { r.options.section.slabThickness = kInf; }, kInvalid,
                        "options."},
        tagREFUSAL_CASE{"SlabStepZero", [](R r) { r.options.section.slabStep = 0.0; }, kInvalid, "options."},
        tagREFUSAL_CASE{"FillNaNForIntegers", [](R r) { r.options.section.fill = kNaN; }, kInvalid, "options."},
        tagREFUSAL_CASE{"UnknownSampling",
                        [](R r) { r.options.section.sampling = static_cast<rf::Sampling>(9); }, kInvalid,
                        "options."},
        tagREFUSAL_CASE{"NullSlice", [](R r) { r.slices[2] = nullptr; }, kInvalid, "stack.slices[2]"},
        tagREFUSAL_CASE{"NullBlock",
                        [](R r) {
                          // Both sources of samples are removed; the test body leaves the null
                          // slices alone.
                          r.view.slices = nullptr;
                          r.view.block = nullptr;
                        },
                        kInvalid, "stack.slices"},
        tagREFUSAL_CASE{"WidthZero", [](R r) { r.view.width = 0; }, kInvalid, "stack.width"},
        tagREFUSAL_CASE{"HeightNegative", [](R r) { r.view.height = -4; }, kInvalid, "stack.height"},
        tagREFUSAL_CASE{"CountZero", [](R r) { r.view.count = 0; }, kInvalid, "stack.count"},
        tagREFUSAL_CASE{"UnknownType", [](R r) { r.view.type = static_cast<rf::PixelType>(4); }, kInvalid,
                        "stack.type"},
        tagREFUSAL_CASE{"OutputOverLimit", [](R r) { r.options.section.maxOutputPixels = 100; }, kTooLarge, "path",
                        false, "options.width"},
        tagREFUSAL_CASE{"RowsOverLimit",
                        [](R r) {
                          // The slices span 3 mm, which at this pitch is about 3e9 rows, more than
                          // the 268,435,456 pixels allowed even for a single column.
                          r.options.section.rowPitch = 1e-9;
                          r.options.section.maxOutputPixels = 1LL << 28;
                        },
                        kTooLarge, "options."},
        tagREFUSAL_CASE{"PathFarTooLong", [](R r) { r.points[1].x = 1e300; }, kTooLarge, "path"},
        tagREFUSAL_CASE{"PointBeyondTheRangeInMm",
                        [](R r) {
                          // Finite in pixels, but 1e308 * 4 mm exceeds the largest double, about
                          // 1.8e308. The point itself is therefore refused as invalid, while 1e300
                          // in the case above stays finite and is merely too long.
                          r.points[1].x = 1e308;
                          r.view.spacingX = 4.0;
                        },
                        kInvalid, "path.points[1]"},
        tagREFUSAL_CASE{"LengthBeyondTheRange",
                        [](R r) {
                          // Each end is finite in mm, yet the distance between them, 2e308, is
                          // not, so the message speaks of the length and not of a point.
                          r.points[0].x = -1e308;
                          r.points[1].x = 1e308;
                        },
                        kInvalid, "path: its length"},
        tagREFUSAL_CASE{"SlabOverLimit",
                        [](R r) {
                          // 1e12 mm in steps of 1e-3 mm makes about 1e15 samples through the slab,
                          // more than a 32-bit count can hold.
                          r.options.section.slabThickness = 1e12;
                          r.options.section.slabStep = 1e-3;
                        },
                        kTooLarge, "options."},
        tagREFUSAL_CASE{"LimitZero", [](R r) { r.options.section.maxOutputPixels = 0; }, kInvalid, "options."},
        tagREFUSAL_CASE{"IntervalZero", [](R r) { r.options.interval = 0.0; }, kInvalid, "options.interval", true},
        tagREFUSAL_CASE{"WidthNaN", [](R r) { r.options.width = kNaN; }, kInvalid, "options.width", true},
        tagREFUSAL_CASE{"ThreadsZero", [](R r) { r.options.threads = 0; }, kInvalid, "options.threads", true},
        tagREFUSAL_CASE{"CutsOverLimit",
                        [](R r) {
                          // The path is about 15.8 + 11.0 = 26.9 mm long, so this interval asks
                          // for some 27 million cuts against a limit of 1,048,576 pixels.
                          r.options.interval = 1e-6;
                          r.options.section.maxOutputPixels = 1LL << 20;
                        },
                        kTooLarge, "interval", true}),
    [](const ::testing::TestParamInfo<tagREFUSAL_CASE>& info) { return std::string(info.param.pszName); });

// The standalone path sampler refuses like the sections and keeps the
// caller's columns.
TEST(ReformatSamplePathTest, RefusalKeepsTheColumns) {
  // Two equal points give a path with no length; the step is left unset, so only the path can be
  // at fault.
  const rf::Point2 points[] = {{1.0, 1.0}, {1.0, 1.0}};
  std::vector<rf::Column> columns(4);
  rf::Status status = rf::SamplePath({points, 2}, 1.0, 1.0, std::nullopt, &columns);
  EXPECT_EQ(status.code, rf::StatusCode::InvalidArgument);
  EXPECT_EQ(columns.size(), 4u);
  const rf::Point2 far[] = {{0.0, 0.0}, {1e9, 0.0}};
  // 1e9 mm at a step of 0.5 mm needs about 2e9 columns, far above the limit of 1000 passed last.
  status = rf::SamplePath({far, 2}, 1.0, 1.0, 0.5, &columns, 1000);
  EXPECT_EQ(status.code, rf::StatusCode::OutputTooLarge);
  EXPECT_EQ(columns.size(), 4u);
  // An explicit zero step is refused, unlike the absent one in the first call. The step is a plain
  // parameter here, so its name comes without the "options." prefix.
  status = rf::SamplePath({far, 2}, 1.0, 1.0, 0.0, &columns);
  EXPECT_EQ(std::string(status.message).rfind("columnStep", 0), 0u);
}

}  // namespace
