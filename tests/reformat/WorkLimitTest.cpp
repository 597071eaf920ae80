// The work limit: every request, in slice pixels or in patient mm, whose
// working memory would pass maxWorkBytes is refused by name before it
// allocates, and the bytes the library counts are the bytes it holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "ReformatStack.h"
#include "UnderValgrind.h"

namespace {

using namespace reformat_test;

// A request of either entry over a stack the case shapes.
struct tagWORK_REQUEST {
  // A view borrows its pixels, so whatever buffer it points at must outlive the request and its
  // copies.
  rf::StackView view;
  // With the fixture's 1 mm pixels this line is sqrt(13^2 + 9^2) = 15.8 mm long and stays inside
  // the 16 by 12 slice.
  std::vector<rf::Point2> points = {{1.0, 1.0}, {14.0, 10.0}};
  rf::PathShape shape = rf::PathShape::Straight;
  // Serves both entries: CrossSections takes the whole record, Section just its nested section
  // part. A limit set in options.section therefore applies whichever entry runs.
  rf::CrossSectionOptions options;
  bool bCross = false;
};

// Runs the entry that bCross picks and hands back its status. The image is moved out whether or
// not the call succeeded, so callers look at the status first; a null pImage drops it.
rf::Status RunRequest(const tagWORK_REQUEST& request, rf::Image* pImage = nullptr) {
  // The path points into request.points without copying them, which holds because the request
  // outlives the call below.
  const rf::Path path{request.points.data(), static_cast<int>(request.points.size()), request.shape};
  if (request.bCross) {
    rf::CrossSectionResult result;
    const rf::Status status = rf::CrossSections(request.view, path, request.options, &result);
    if (pImage != nullptr) {
      *pImage = std::move(result.image);
    }
    return status;
  }
  rf::SectionResult result;
  const rf::Status status = rf::Section(request.view, path, request.options.section, &result);
  if (pImage != nullptr) {
    *pImage = std::move(result.image);
  }
  return status;
}

// One row of the table: fnShape edits the fixture's default request in place, and the remaining
// fields say how the library must answer. An Ok row uses neither the texts nor the byte count, as
// the test returns before reading them.
struct tagLIMIT_CASE {
  const char* pszName;
  std::function<void(tagWORK_REQUEST&)> fnShape;
  rf::StatusCode code;       // Ok: the call survives
  const char* pszArgument;   // the message starts with it
  const char* pszText = "";  // and holds this
  double dAtLeast = 0.0;     // bytes asked, at least (sizes differ with the pointer's)
};

void PrintTo(const tagLIMIT_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

// Sixteen by twelve pixels, four slices, one byte each; a block whose
// slices may also be one (a slice stride of 0) seen many times.
class ReformatWorkLimitTest : public ::testing::TestWithParam<tagLIMIT_CASE> {
 protected:
  // 16 * 12 * 4 = 768 pixels, all 7. Blending equal values gives 7 again, so a successful call can
  // be checked without a reference, provided the path and its cuts stay inside the slice.
  ReformatWorkLimitTest() : m_pixels(16 * 12 * 4, 7) {}

  // The view points into m_pixels, so a request must not outlive the fixture. The interval and
  // width matter to CrossSections alone.
  tagWORK_REQUEST Request() const {
    tagWORK_REQUEST request;
    request.view = rf::StackView::Block(rf::PixelType::UInt8, m_pixels.data(), 16, 12, 4, 1.0, 1.0, 1.0);
    request.options.interval = 2.0;
    request.options.width = 6.0;
    return request;
  }

  std::vector<std::uint8_t> m_pixels;
};

// Shapes the default request, runs it, then either checks that the pixels are sevens or takes the
// refusal's message apart: the argument it starts with, the text it holds and the byte count it
// quotes.
TEST_P(ReformatWorkLimitTest, RefusesByNameOrSurvives) {
  tagWORK_REQUEST request = Request();
  GetParam().fnShape(request);
  rf::Image image;
  const rf::Status status = RunRequest(request, &image);
  ASSERT_EQ(status.code, GetParam().code) << status.message;
  if (status.ok()) {
    // A stack of one repeated slice reads as that slice.
    ASSERT_GT(image.bytes.size(), 0u);
    // A 0 or a fill value here would mean that a sample missed the stack or that a row was left
    // unwritten.
    for (unsigned char v : image.bytes) {
      ASSERT_EQ(v, 7);
    }
    return;
  }
  const std::string message = status.message;
  // rfind with position 0 can match at the very start only, so this is a starts-with test.
  EXPECT_EQ(message.rfind(GetParam().pszArgument, 0), 0u) << message;
  // An empty pszText is found at position 0, so rows that leave it out pass here.
  EXPECT_NE(message.find(GetParam().pszText), std::string::npos) << message;
  const std::size_t nAt = message.find(": needs ");
  if (status.code == rf::StatusCode::WorkTooLarge) {
    // A count past 10^15 reads as 1.2e+19, never as twenty digits.
    ASSERT_NE(nAt, std::string::npos) << message;
    // ": needs " is 8 characters long, so the number starts at nAt + 8 and runs to the next space:
    // "path: needs 1.2e+19 bytes" yields "1.2e+19".
    const std::string bytes = message.substr(nAt + 8, message.find(' ', nAt + 8) - nAt - 8);
    const double dBytes = std::strtod(bytes.c_str(), nullptr);
    EXPECT_GE(dBytes, GetParam().dAtLeast) << message;
    // Checks both directions: a count of 10^15 or more must carry an exponent, and a smaller one
    // must be written without it.
    EXPECT_EQ(bytes.find('e') != std::string::npos, dBytes >= 1e15) << message;
  }
  // The full message must be the argument, a colon and a space, then Reason(), so a caller can use
  // the parts separately and lose nothing.
  EXPECT_EQ(std::string(status.argument) + ": " + status.Reason(), message);
}

using R = tagWORK_REQUEST&;
constexpr rf::StatusCode kWork = rf::StatusCode::WorkTooLarge;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReformatWorkLimitTest,
    ::testing::Values(
        // 100,000,001 columns of one row: 106 bytes each on a 64-bit build
        // (the column, its table entry and its pixel), 10.6 GB by the
        // default limit of 2 GiB.
        tagLIMIT_CASE{"LongOneRowSection",
                      [](R r) {
                        // One slice gives one row, so the memory asked grows with the columns
                        // alone and the refusal has to name the path.
                        r.view.count = 1;
                        // The line runs far past the 16 pixel slice. That does not matter here, as
                        // the request must be refused before it samples.
                        r.points = {{0.0, 5.0}, {1e8, 5.0}};
                      },
                      kWork, "path", "more than options.maxWorkBytes allows (2147483648)",
                      (1e8 + 1) * (sizeof(rf::Column) + 4 * sizeof(std::ptrdiff_t) + 4 * sizeof(double) + 2)},
        // 10^8 samples across each column at 65 bytes a sample (64-bit), 48
        // more in the kernel's scratch and 8 for its offset.
        tagLIMIT_CASE{"ThickSlab",
                      [](R r) {
                        // 1e5 mm in steps of 1e-3 mm makes the 10^8 samples.
                        r.options.section.slabThickness = 1e5;
                        r.options.section.slabStep = 1e-3;
                      },
                      kWork, "options.slabThickness"},
        // Past every integer the message gives an exponent, not digits.
        tagLIMIT_CASE{"SlabBeyondAnyMemory",
                      [](R r) {
                        // 1e17 samples at 65 bytes on a 64-bit build come to 6.5e18, well past
                        // 10^15, so this row exercises the exponent form of the count.
                        r.options.section.slabThickness = 1e17;
                        r.options.section.slabStep = 1.0;
                        // Lifts the output pixel limit out of the way, so that the work limit is
                        // the one to answer.
                        r.options.section.maxOutputPixels = 1LL << 62;
                      },
                      kWork, "options.slabThickness", "",
                      1e17 * (4 * sizeof(std::ptrdiff_t) + 4 * sizeof(double) + 1)},
        tagLIMIT_CASE{"InfinitePathLength",
                      [](R r) {
                        // Both ends are finite, but their distance of 2e308 exceeds the largest
                        // double, about 1.8e308, and becomes infinite. That is a bad argument, not
                        // a large request, hence the different code.
                        r.points = {{-1e308, 0.0}, {1e308, 0.0}};
                      },
                      rf::StatusCode::InvalidArgument, "path: its length"},
        tagLIMIT_CASE{"ManySlicesOverALimit",
                      [](R r) {
                        r.view.count = 4;
                        // On a 64-bit build four slices at 8 + 8 + 4 bytes ask for at least 80,
                        // already over 50, so the stack is named before the path or the rows come
                        // into it.
                        r.options.section.maxWorkBytes = 50;
                      },
                      kWork, "stack.count", "", 4 * (sizeof(const void*) + sizeof(double) + sizeof(int))},
        // 2^27 views of one slice cost what one does.
        tagLIMIT_CASE{"ZeroStrideStack",
                      [](R r) {
                        // At the 20 bytes a slice used in the row above, 2^27 slices would need
                        // 2.7 GB. Success within 64 KiB shows that the cost does not follow the
                        // slice count.
                        r.view.count = 1 << 27;
                        // With a stride of 0 each slice reads the same 192 bytes, so the huge
                        // count does not run past m_pixels.
                        r.view.sliceStride = 0;
                        // The stack is now some 134 million mm deep; a pitch of 1e6 mm keeps the
                        // output to about 135 rows, small enough for the limit.
                        r.options.section.rowPitch = 1e6;
                        r.options.section.maxWorkBytes = 1 << 16;
                      },
                      rf::StatusCode::Ok, ""},
        tagLIMIT_CASE{"ZeroStrideStackOfCuts",
                      [](R r) {
                        r.view.count = 1 << 27;
                        r.view.sliceStride = 0;
                        r.options.section.rowPitch = 1e6;
                        r.options.section.maxWorkBytes = 1 << 16;
                        // Keeps the cuts inside the slice, so that only sevens come back. At the
                        // default width of 6 the cut at (1, 1) would reach 3 mm along the normal
                        // (-0.57, 0.82), to x = -0.7, and read the fill.
                        r.options.width = 1.0;
                        r.bCross = true;
                      },
                      rf::StatusCode::Ok, ""},
        tagLIMIT_CASE{"RowsOverALimit",
                      [](R r) {
                        // 3 mm of stack at 1e-5 mm a row is about 300,000 rows; with some 16
                        // one-byte columns the image alone is near 4.8 MB, over the 1 MiB limit.
                        r.options.section.rowPitch = 1e-5;
                        r.options.section.maxWorkBytes = 1 << 20;
                      },
                      kWork, "options.rowPitch"},
        tagLIMIT_CASE{"CutsOverALimit",
                      [](R r) {
                        // 15.8 mm at 1e-4 mm apart is about 158,000 cuts, which leaves less than 7
                        // bytes of the 1 MiB for one cut.
                        r.options.interval = 1e-4;
                        r.options.section.maxWorkBytes = 1 << 20;
                        r.bCross = true;
                      },
                      kWork, "options.interval"},
        tagLIMIT_CASE{"CutWidthOverALimit",
                      [](R r) {
                        // Only the width is out of proportion here, so it must be named and not
                        // the interval. The text also checks that this entry calls the limit
                        // options.section.maxWorkBytes, where Section says options.maxWorkBytes.
                        r.options.width = 1e4;
                        r.options.section.maxWorkBytes = 1 << 20;
                        r.bCross = true;
                      },
                      kWork, "options.width", "more than options.section.maxWorkBytes"},
        tagLIMIT_CASE{"LimitZero", [](R r) { r.options.section.maxWorkBytes = 0; },
                      rf::StatusCode::InvalidArgument, "options.maxWorkBytes"}),
    [](const ::testing::TestParamInfo<tagLIMIT_CASE>& info) { return std::string(info.param.pszName); });

// The least limit a request succeeds with: the bytes the library counts.
long long CountedBytes(tagWORK_REQUEST request) {
  // Bisection between a refused and an accepted limit, 31 runs for a range of 2^31. It relies on a
  // request that succeeds at one limit also succeeding at a larger one. The request comes by value
  // because its limit is overwritten.
  long long nLow = 0;  // refused
  // The upper end is assumed to succeed and is not run. A request needing more would return 2^31,
  // and the caller's own run at that limit would then fail.
  long long nHigh = 1LL << 31;
  while (nHigh - nLow > 1) {
    // The middle is at least 1, since the loop stops once the gap is 1. A limit of 0 is therefore
    // never tried; it would be refused as InvalidArgument and trip the check below.
    const long long nMid = nLow + (nHigh - nLow) / 2;
    request.options.section.maxWorkBytes = nMid;
    const rf::Status status = RunRequest(request);
    if (status.ok()) {
      nHigh = nMid;
    } else {
      // A refusal for another reason would steer the bisection to a meaningless count, so it is
      // reported.
      EXPECT_EQ(status.code, kWork) << status.message;
      nLow = nMid;
    }
  }
  return nHigh;
}

// Has no expected status: each shape must succeed at the limit that CountedBytes finds for it.
struct tagHELD_CASE {
  const char* pszName;
  std::function<void(tagWORK_REQUEST&)> fnShape;
};

void PrintTo(const tagHELD_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatWorkHeldTest : public ::testing::TestWithParam<tagHELD_CASE> {};

// What the library counts covers its real peak, and not many times over.
TEST_P(ReformatWorkHeldTest, CountedBytesCoverThePeak) {
#if defined(_WIN32)
  // GTEST_SKIP returns from the test, so on Windows the rest is compiled but does not run.
  GTEST_SKIP() << "a DLL allocates through its own runtime, which this program's operator new does not see";
#endif
  if (MPR_UNDER_VALGRIND()) {
    GTEST_SKIP() << "valgrind replaces operator new, so this program's count sees nothing";
  }
  // Uneven slices and a pixel of two bytes. The view taken below borrows from this object, which
  // therefore has to stay alive through both the counting and the measured run.
  CStack<std::uint16_t> stack(64, 48, {0.0, 1.0, 2.5, 3.0, 4.0, 6.0}, 0.5, 0.5,
                              [](int x, int y, int k) { return x * 7 + y * 3 + k; });
  tagWORK_REQUEST request;
  request.view = stack.View();
  // A path that doubles back with four points, so the smooth shape has real bends to work through.
  request.points = {{1.0, 2.0}, {60.0, 9.0}, {30.0, 44.0}, {5.0, 30.0}};
  request.options.interval = 3.0;
  request.options.width = 12.0;
  request.options.section.rowPitch = 0.1;
  GetParam().fnShape(request);
  // Must come before StartPeak: the bisection runs the request many times over, and those
  // allocations are not to enter the measured peak.
  const long long nCounted = CountedBytes(request);

  // Measures at the least limit that still succeeds, where the library has no room beyond its own
  // count.
  request.options.section.maxWorkBytes = nCounted;
  rf::Image image;
  const long long nBefore = allocation_count::StartPeak();
  const rf::Status status = RunRequest(request, &image);
  // Subtracting the bytes live at the start leaves what the call added, including the result image
  // that it hands over.
  const long long nPeak = allocation_count::Peak() - nBefore;
  ASSERT_TRUE(status.ok()) << status.message;
  // Recorded ahead of the comparisons, so the figures reach the test report even when one of them
  // fails.
  RecordProperty("peakBytes", std::to_string(nPeak));
  RecordProperty("countedBytes", std::to_string(nCounted));
  // The guarantee itself: a peak above the count would mean that a caller's limit can be exceeded.
  EXPECT_LE(nPeak, nCounted);
  // Keeps the count from being a wild overestimate that refuses harmless requests. A peak of
  // 100,000 bytes allows a count of up to 216,384; the fixed 16384 keeps small requests from
  // failing on overheads.
  EXPECT_GE(2 * nPeak + 16384, nCounted) << "peak " << nPeak;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReformatWorkHeldTest,
                         ::testing::Values(tagHELD_CASE{"Section", [](R) {}},
                                           tagHELD_CASE{"NearestSmooth",
                                                        [](R r) {
                                                          r.options.section.sampling = rf::Sampling::Nearest;
                                                          r.shape = rf::PathShape::Smooth;
                                                        }},
                                           tagHELD_CASE{"Slab",
                                                        [](R r) {
                                                          // 6 mm in steps of 0.25 mm is 24 steps across the
                                                          // slab, enough for its working memory to weigh in
                                                          // the peak.
                                                          r.options.section.slabThickness = 6.0;
                                                          r.options.section.slabStep = 0.25;
                                                        }},
                                           tagHELD_CASE{"CrossSections", [](R r) { r.bCross = true; }},
                                           tagHELD_CASE{"CrossSectionsOnThreads",
                                                        [](R r) {
                                                          r.bCross = true;
                                                          // Fixed rather than left to the machine, so that the
                                                          // memory of several workers is part of both the
                                                          // count and the peak.
                                                          r.options.threads = 3;
                                                          r.options.section.slabThickness = 2.0;
                                                        }}),
                         [](const ::testing::TestParamInfo<tagHELD_CASE>& info) {
                           // GoogleTest needs these names to be unique in the suite and made of
                           // letters, digits or underscores, so a new case must not use spaces or
                           // dashes.
                           return std::string(info.param.pszName);
                         });

// The patient-space entries: a plane, a curved reformat or a centreline's
// cuts over the same stack of sevens, in patient mm (axis aligned, 1 mm).
enum class ePATIENT_ENTRY { Plane, Curved, Cuts };

// Holds the arguments of all three entries side by side; entry decides which are read. The plane
// is for Plane alone, the points and shape for the two centreline entries.
struct tagPATIENT_REQUEST {
  rf::StackView view;
  ePATIENT_ENTRY entry = ePATIENT_ENTRY::Plane;
  rf::PlaneGrid plane;
  std::vector<rf::Vec3> points = {{2.0, 2.0, 0.5}, {13.0, 9.0, 2.5}};
  rf::PathShape shape = rf::PathShape::Straight;
  rf::CurvedOptions curved;
  rf::CentrelineSectionOptions cuts;

  // Returns the sampling options that the chosen entry will really read. Set entry before calling
  // this: changed afterwards, a limit already written stays in the options of the former entry and
  // has no effect.
  rf::PlaneOptions& Options() {
    return entry == ePATIENT_ENTRY::Plane    ? planeOptions
           : entry == ePATIENT_ENTRY::Curved ? curved.sampling
                                             : cuts.sampling;
  }
  rf::PlaneOptions planeOptions;
};

// Runs the entry the request names and brings three result types down to a status and an image. As
// in RunRequest, the image is moved out even after a refusal.
rf::Status RunPatient(const tagPATIENT_REQUEST& request, rf::Image* pImage = nullptr) {
  rf::Centreline centreline;
  // Borrowed from the request, which outlives the call.
  centreline.points = request.points.data();
  centreline.count = static_cast<int>(request.points.size());
  centreline.shape = request.shape;
  rf::Status status;
  rf::Image image;
  if (request.entry == ePATIENT_ENTRY::Plane) {
    rf::PlaneResult result;
    status = rf::Plane(request.view, request.plane, request.planeOptions, &result);
    image = std::move(result.image);
  } else if (request.entry == ePATIENT_ENTRY::Curved) {
    rf::CurvedResult result;
    status = rf::CurvedReformat(request.view, centreline, request.curved, &result);
    image = std::move(result.image);
  } else {
    rf::CentrelineSectionResult result;
    status = rf::CentrelineSections(request.view, centreline, request.cuts, &result);
    image = std::move(result.image);
  }
  if (pImage != nullptr) {
    *pImage = std::move(image);
  }
  return status;
}

// Same scheme as tagLIMIT_CASE, for patient-space requests.
struct tagPATIENT_LIMIT_CASE {
  const char* pszName;
  std::function<void(tagPATIENT_REQUEST&)> fnShape;
  rf::StatusCode code;
  const char* pszArgument;
  const char* pszText = "";
  double dAtLeast = 0.0;
};

void PrintTo(const tagPATIENT_LIMIT_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class PatientWorkLimitTest : public ::testing::TestWithParam<tagPATIENT_LIMIT_CASE> {
 protected:
  PatientWorkLimitTest() : m_pixels(16 * 12 * 4, 7) {}

  tagPATIENT_REQUEST Request() const {
    tagPATIENT_REQUEST request;
    request.view = rf::StackView::Block(rf::PixelType::UInt8, m_pixels.data(), 16, 12, 4, 1.0, 1.0, 1.0);
    // The middle of the block in mm: pixel centres run from 0 to 15, 0 to 11 and 0 to 3, so their
    // halves are 7.5, 5.5 and 1.5.
    request.plane.center = {7.5, 5.5, 1.5};
    request.plane.columns = 16;
    request.plane.rows = 12;
    request.curved.width = 6.0;
    request.cuts.interval = 2.0;
    request.cuts.width = 6.0;
    return request;
  }

  std::vector<std::uint8_t> m_pixels;
};

// The patient-space counterpart of the test above: sevens on success, otherwise the named
// argument, the text and the byte count in the message.
TEST_P(PatientWorkLimitTest, RefusesByNameOrSurvives) {
  tagPATIENT_REQUEST request = Request();
  GetParam().fnShape(request);
  rf::Image image;
  const rf::Status status = RunPatient(request, &image);
  ASSERT_EQ(status.code, GetParam().code) << status.message;
  if (status.ok()) {
    ASSERT_GT(image.bytes.size(), 0u);
    for (unsigned char v : image.bytes) {
      ASSERT_EQ(v, 7);
    }
    return;
  }
  const std::string message = status.message;
  EXPECT_EQ(message.rfind(GetParam().pszArgument, 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().pszText), std::string::npos) << message;
  if (status.code == rf::StatusCode::WorkTooLarge) {
    const std::size_t nAt = message.find(": needs ");
    ASSERT_NE(nAt, std::string::npos) << message;
    // strtod stops at the first character that is not part of a number, so the count needs no
    // cutting out, with or without an exponent.
    EXPECT_GE(std::strtod(message.c_str() + nAt + 8, nullptr), GetParam().dAtLeast) << message;
  }
  EXPECT_EQ(std::string(status.argument) + ": " + status.Reason(), message);
}

using P = tagPATIENT_REQUEST&;
constexpr ePATIENT_ENTRY kCurved = ePATIENT_ENTRY::Curved;
constexpr ePATIENT_ENTRY kCuts = ePATIENT_ENTRY::Cuts;

// A block of 2^27 views of one slice, a plane or centreline through its middle.
void ZeroStride(P r) {
  // As in ZeroStrideStack, a cost that followed the slices could not fit: the limit below allows
  // one byte for every 2048 of them.
  r.view.count = 1 << 27;
  r.view.sliceStride = 0;
  // 2^26, halfway up the 2^27 slices.
  r.plane.center.z = 1 << 26;
  // Both heights lie midway between two slices near 2^26. Going 3 mm sideways, half the width of
  // 6, stays on the slice: 4 - 3 = 1, 11 + 3 = 14 and 8 + 3 = 11, so no fill mixes with the
  // sevens.
  r.points = {{4.0, 4.0, 67108864.5}, {11.0, 8.0, 67108866.5}};
  // Goes to the entry selected at this moment, so a case for a curve or cuts sets entry before it
  // calls this function.
  r.Options().maxWorkBytes = 1 << 16;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatientWorkLimitTest,
    ::testing::Values(
        // One column, 2^28 rows: 145 bytes a row (its two tables and its
        // pixel), 39 GB by the default limit.
        tagPATIENT_LIMIT_CASE{"TallOneColumnPlane",
                              [](P r) {
                                r.plane.columns = 1;
                                // The pixels alone, 2^28 bytes, would fit in 2 GiB; it is the
                                // tables kept for the rows that pass it.
                                r.plane.rows = 1 << 28;
                              },
                              kWork, "plane.rows", "more than options.maxWorkBytes allows (2147483648)",
                              268435456.0 * 145},
        tagPATIENT_LIMIT_CASE{"WidePlaneOverALimit",
                              [](P r) {
                                r.plane.columns = 1000;
                                // Enough to get past the stack, which is refused at 50 bytes in
                                // ManySlicesOverALimit, yet under one byte for each of the 1000
                                // columns.
                                r.Options().maxWorkBytes = 500;
                              },
                              kWork, "plane.columns"},
        // 10^9 samples across, 8 bytes each for their offsets.
        tagPATIENT_LIMIT_CASE{"ThickSlabPlane",
                              [](P r) {
                                // 1e6 mm at 1e-3 mm a step is the 10^9 samples, and 8 bytes for
                                // each makes the 8e9 expected below.
                                r.Options().slabThickness = 1e6;
                                r.Options().slabStep = 1e-3;
                                // About 1.1e12, above even 16 * 12 * 10^9 = 1.9e11 samples, so the
                                // pixel limit does not answer first.
                                r.Options().maxOutputPixels = 1LL << 40;
                              },
                              kWork, "options.slabThickness", "", 8e9},
        // Four threads' slab scratch of a million columns: 33 bytes each.
        tagPATIENT_LIMIT_CASE{"SlabScratchOnThreads",
                              [](P r) {
                                r.plane.columns = 1000000;
                                r.plane.rows = 64;
                                // Set explicitly because the scratch is counted per thread; the
                                // expected bytes would otherwise depend on the machine.
                                r.Options().threads = 4;
                                r.Options().slabThickness = 1.0;
                                // Sits between the two costs: the 64 million one-byte pixels fit,
                                // the 4 * 33 million bytes of scratch do not. The slab is thus
                                // what must be named.
                                r.Options().maxWorkBytes = 100000000;
                              },
                              kWork, "options.slabThickness", "", 4 * 33e6},
        tagPATIENT_LIMIT_CASE{"ManySlicesOverALimit", [](P r) { r.Options().maxWorkBytes = 50; }, kWork,
                              "stack.count"},
        tagPATIENT_LIMIT_CASE{"ZeroStridePlane", ZeroStride, rf::StatusCode::Ok, ""},
        tagPATIENT_LIMIT_CASE{"ZeroStrideCurved",
                              [](P r) {
                                // Must precede ZeroStride, which writes the limit through
                                // Options().
                                r.entry = kCurved;
                                ZeroStride(r);
                              },
                              rf::StatusCode::Ok, ""},
        tagPATIENT_LIMIT_CASE{"ZeroStrideCuts",
                              [](P r) {
                                r.entry = kCuts;
                                ZeroStride(r);
                              },
                              rf::StatusCode::Ok, ""},
        // 1.3e7 rows of seven columns, about 300 bytes each with the frames.
        tagPATIENT_LIMIT_CASE{"CurvedRowsBeyondTheDefault",
                              [](P r) {
                                r.entry = kCurved;
                                // The default points are sqrt(11^2 + 7^2 + 2^2) = 13.19 mm apart,
                                // which gives the 1.3e7 rows; at 300 bytes each they ask for about
                                // 3.9 GB.
                                r.curved.step = 1e-6;
                              },
                              kWork, "options.step",
                              "more than options.sampling.maxWorkBytes allows (2147483648)"},
        // A smooth curve's arc table: two stretches a step.
        tagPATIENT_LIMIT_CASE{"SmoothCurveTable",
                              [](P r) {
                                r.entry = kCurved;
                                r.shape = rf::PathShape::Smooth;
                                // 13.19 mm at 1e-7 mm is 1.3e8 steps. The expected bytes use 13.0
                                // mm, just under the straight distance, so the bound holds however
                                // the curve bends.
                                r.curved.step = 1e-7;
                                r.curved.sampling.maxOutputPixels = 1LL << 40;
                              },
                              kWork, "options.step", "", 2 * 13.0e7 * 36},
        tagPATIENT_LIMIT_CASE{"CurvedWidthOverALimit",
                              [](P r) {
                                r.entry = kCurved;
                                // About 100,000 columns against 65,536 bytes: not even one byte
                                // for each.
                                r.curved.width = 1e5;
                                r.Options().maxWorkBytes = 1 << 16;
                              },
                              kWork, "options.width"},
        tagPATIENT_LIMIT_CASE{"CutsOverALimit",
                              [](P r) {
                                r.entry = kCuts;
                                // About 132,000 cuts along 13.19 mm, with less than 8 bytes of the
                                // 1 MiB for one.
                                r.cuts.interval = 1e-4;
                                r.Options().maxWorkBytes = 1 << 20;
                              },
                              kWork, "options.interval"},
        tagPATIENT_LIMIT_CASE{"CutWidthOverALimit",
                              [](P r) {
                                r.entry = kCuts;
                                r.cuts.width = 1e3;
                                r.Options().maxWorkBytes = 1 << 20;
                              },
                              kWork, "options.width"},
        tagPATIENT_LIMIT_CASE{"PlaneLimitZero", [](P r) { r.Options().maxWorkBytes = 0; },
                              rf::StatusCode::InvalidArgument, "options.maxWorkBytes"},
        tagPATIENT_LIMIT_CASE{"CutsLimitZero",
                              [](P r) {
                                r.entry = kCuts;
                                // The same zero as in PlaneLimitZero, but this entry nests its
                                // sampling options, and the refusal must give the name as its
                                // caller would write it.
                                r.Options().maxWorkBytes = 0;
                              },
                              rf::StatusCode::InvalidArgument, "options.sampling.maxWorkBytes"}),
    [](const ::testing::TestParamInfo<tagPATIENT_LIMIT_CASE>& info) {
      return std::string(info.param.pszName);
    });

// The least limit a request succeeds with: the bytes the library counts.
long long PatientCountedBytes(tagPATIENT_REQUEST request) {
  // The bisection of CountedBytes for the patient-space entries, with the same assumptions: 0 is
  // never tried and 2^31 is taken to succeed.
  long long nLow = 0;
  long long nHigh = 1LL << 31;
  while (nHigh - nLow > 1) {
    const long long nMid = nLow + (nHigh - nLow) / 2;
    // Written through Options(), so the shaped entry must already be set in the request.
    request.Options().maxWorkBytes = nMid;
    const rf::Status status = RunPatient(request);
    if (status.ok()) {
      nHigh = nMid;
    } else {
      EXPECT_EQ(status.code, kWork) << status.message;
      nLow = nMid;
    }
  }
  return nHigh;
}

struct tagPATIENT_HELD_CASE {
  const char* pszName;
  std::function<void(tagPATIENT_REQUEST&)> fnShape;
};

void PrintTo(const tagPATIENT_HELD_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class PatientWorkHeldTest : public ::testing::TestWithParam<tagPATIENT_HELD_CASE> {};

// Finds the least limit a shape succeeds with, then measures one run at that limit. The peak has
// to stay within the count, and the count within twice the peak plus 16 KiB.
TEST_P(PatientWorkHeldTest, CountedBytesCoverThePeak) {
#if defined(_WIN32)
  GTEST_SKIP() << "a DLL allocates through its own runtime, which this program's operator new does not see";
#endif
  if (MPR_UNDER_VALGRIND()) {
    GTEST_SKIP() << "valgrind replaces operator new, so this program's count sees nothing";
  }
  CStack<std::uint16_t> stack(64, 48, {0.0, 1.0, 2.5, 3.0, 4.0, 6.0}, 0.5, 0.5,
                              [](int x, int y, int k) { return x * 7 + y * 3 + k; });
  tagPATIENT_REQUEST request;
  request.view = stack.View();
  request.plane.center = {16.0, 12.0, 3.0};
  // A unit vector, 0.8^2 + 0.6^2 = 1, leaning out of the slice, so a row of the plane crosses
  // several of the uneven slices.
  request.plane.u = {0.8, 0.0, 0.6};
  request.plane.columns = 90;
  request.plane.rows = 70;
  // 90 by 70 samples at 0.3 mm cover about 27 by 21 mm around the middle of a stack of 31.5 by
  // 23.5 mm.
  request.plane.spacing = 0.3;
  request.points = {{2.0, 3.0, 0.5}, {20.0, 8.0, 2.0}, {28.0, 20.0, 5.5}, {6.0, 18.0, 3.0}};
  request.shape = rf::PathShape::Smooth;
  request.curved.width = 9.0;
  request.curved.step = 0.2;
  request.cuts.interval = 1.5;
  request.cuts.width = 8.0;
  // Applied last, so a case can override the defaults above, and before the counting, which needs
  // the final entry.
  GetParam().fnShape(request);
  const long long nCounted = PatientCountedBytes(request);

  request.Options().maxWorkBytes = nCounted;
  rf::Image image;
  // Taken after the counting and with the image still empty, so that only the run below adds to
  // the peak.
  const long long nBefore = allocation_count::StartPeak();
  const rf::Status status = RunPatient(request, &image);
  const long long nPeak = allocation_count::Peak() - nBefore;
  ASSERT_TRUE(status.ok()) << status.message;
  RecordProperty("peakBytes", std::to_string(nPeak));
  RecordProperty("countedBytes", std::to_string(nCounted));
  EXPECT_LE(nPeak, nCounted);
  // The same allowance as for the slice-space entries.
  EXPECT_GE(2 * nPeak + 16384, nCounted) << "peak " << nPeak;
}

INSTANTIATE_TEST_SUITE_P(Shapes, PatientWorkHeldTest,
                         ::testing::Values(tagPATIENT_HELD_CASE{"Plane", [](P) {}},
                                           tagPATIENT_HELD_CASE{"PlaneSlabOnThreads",
                                                                [](P r) {
                                                                  // Threads and a slab together, so that the scratch
                                                                  // held per thread is part of what is compared.
                                                                  r.Options().threads = 3;
                                                                  r.Options().slabThickness = 4.0;
                                                                }},
                                           tagPATIENT_HELD_CASE{"Straightened",
                                                                [](P r) { r.entry = kCurved; }},
                                           tagPATIENT_HELD_CASE{"StretchedSlab",
                                                                [](P r) {
                                                                  r.entry = kCurved;
                                                                  r.curved.kind = rf::CurvedKind::Stretched;
                                                                  // The slice normal, set for this kind alone; the
                                                                  // Straightened case leaves the direction at its
                                                                  // default.
                                                                  r.curved.viewDirection = {0.0, 0.0, 1.0};
                                                                  r.Options().slabThickness = 2.0;
                                                                }},
                                           tagPATIENT_HELD_CASE{"CutsOnThreads",
                                                                [](P r) {
                                                                  r.entry = kCuts;
                                                                  r.Options().threads = 3;
                                                                }}),
                         [](const ::testing::TestParamInfo<tagPATIENT_HELD_CASE>& info) {
                           return std::string(info.param.pszName);
                         });

}  // namespace
