// The work limit: every request whose working memory would pass
// maxWorkBytes is refused by name before it allocates, and the bytes the
// library counts are the bytes it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "ReformatStack.h"

namespace {

using namespace reformat_test;

// A request of either entry over a stack the case shapes.
struct tagWORK_REQUEST {
  rf::StackView view;
  std::vector<rf::Point2> points = {{1.0, 1.0}, {14.0, 10.0}};
  rf::PathShape shape = rf::PathShape::Straight;
  rf::CrossSectionOptions options;
  bool bCross = false;
};

rf::Status RunRequest(const tagWORK_REQUEST& request, rf::Image* pImage = nullptr) {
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

struct tagLIMIT_CASE {
  const char* pszName;
  std::function<void(tagWORK_REQUEST&)> fnShape;
  rf::StatusCode code;        // Ok: the call survives
  const char* pszArgument;    // the message starts with it
  const char* pszBytes = "";  // and gives these bytes asked
};

void PrintTo(const tagLIMIT_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

// Sixteen by twelve pixels, four slices, one byte each; a block whose
// slices may also be one (a slice stride of 0) seen many times.
class ReformatWorkLimitTest : public ::testing::TestWithParam<tagLIMIT_CASE> {
 protected:
  ReformatWorkLimitTest() : m_pixels(16 * 12 * 4, 7) {}

  tagWORK_REQUEST Request() const {
    tagWORK_REQUEST request;
    request.view = rf::StackView::Block(rf::PixelType::UInt8, m_pixels.data(), 16, 12, 4, 1.0, 1.0, 1.0);
    request.options.interval = 2.0;
    request.options.width = 6.0;
    return request;
  }

  std::vector<std::uint8_t> m_pixels;
};

TEST_P(ReformatWorkLimitTest, RefusesByNameOrSurvives) {
  tagWORK_REQUEST request = Request();
  GetParam().fnShape(request);
  rf::Image image;
  const rf::Status status = RunRequest(request, &image);
  ASSERT_EQ(status.code, GetParam().code) << status.message;
  if (status.ok()) {
    // A stack of one repeated slice reads as that slice.
    ASSERT_GT(image.bytes.size(), 0u);
    for (unsigned char v : image.bytes) {
      ASSERT_EQ(v, 7);
    }
    return;
  }
  const std::string message = status.message;
  EXPECT_EQ(message.rfind(GetParam().pszArgument, 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().pszBytes), std::string::npos) << message;
  EXPECT_EQ(std::string(status.argument) + ": " + status.Reason(), message);
}

using R = tagWORK_REQUEST&;
constexpr rf::StatusCode kWork = rf::StatusCode::WorkTooLarge;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReformatWorkLimitTest,
    ::testing::Values(
        // 100,000,001 columns of one row: 106 bytes each in the column, the
        // table and the pixel, 10.6 GB by the default limit of 2 GiB.
        tagLIMIT_CASE{"LongOneRowSection",
                      [](R r) {
                        r.view.count = 1;
                        r.points = {{0.0, 5.0}, {1e8, 5.0}};
                      },
                      kWork, "path: needs 1060000", "more than options.maxWorkBytes allows (2147483648)"},
        // 10^8 samples across each column at 65 bytes a sample, 48 more in
        // the kernel's scratch and 8 for its offset.
        tagLIMIT_CASE{"ThickSlab",
                      [](R r) {
                        r.options.section.slabThickness = 1e5;
                        r.options.section.slabStep = 1e-3;
                      },
                      kWork, "options.slabThickness"},
        // Past every integer the message gives an exponent, not digits.
        tagLIMIT_CASE{"SlabBeyondAnyMemory",
                      [](R r) {
                        r.options.section.slabThickness = 1e17;
                        r.options.section.slabStep = 1.0;
                        r.options.section.maxOutputPixels = 1LL << 62;
                      },
                      kWork, "options.slabThickness", "needs 1.2e+19 bytes"},
        tagLIMIT_CASE{"InfinitePathLength",
                      [](R r) {
                        r.points = {{-1e308, 0.0}, {1e308, 0.0}};
                      },
                      rf::StatusCode::InvalidArgument, "path: its length"},
        tagLIMIT_CASE{"ManySlicesOverALimit",
                      [](R r) {
                        r.view.count = 4;
                        r.options.section.maxWorkBytes = 50;
                      },
                      kWork, "stack.count", "needs 80 bytes"},
        // 2^27 views of one slice cost what one does.
        tagLIMIT_CASE{"ZeroStrideStack",
                      [](R r) {
                        r.view.count = 1 << 27;
                        r.view.sliceStride = 0;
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
                        r.options.width = 1.0;
                        r.bCross = true;
                      },
                      rf::StatusCode::Ok, ""},
        tagLIMIT_CASE{"RowsOverALimit",
                      [](R r) {
                        r.options.section.rowPitch = 1e-5;
                        r.options.section.maxWorkBytes = 1 << 20;
                      },
                      kWork, "options.rowPitch"},
        tagLIMIT_CASE{"CutsOverALimit",
                      [](R r) {
                        r.options.interval = 1e-4;
                        r.options.section.maxWorkBytes = 1 << 20;
                        r.bCross = true;
                      },
                      kWork, "options.interval"},
        tagLIMIT_CASE{"CutWidthOverALimit",
                      [](R r) {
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
  long long nLow = 0;  // refused
  long long nHigh = 1LL << 31;
  while (nHigh - nLow > 1) {
    const long long nMid = nLow + (nHigh - nLow) / 2;
    request.options.section.maxWorkBytes = nMid;
    const rf::Status status = RunRequest(request);
    if (status.ok()) {
      nHigh = nMid;
    } else {
      EXPECT_EQ(status.code, kWork) << status.message;
      nLow = nMid;
    }
  }
  return nHigh;
}

struct tagHELD_CASE {
  const char* pszName;
  std::function<void(tagWORK_REQUEST&)> fnShape;
};

void PrintTo(const tagHELD_CASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReformatWorkHeldTest : public ::testing::TestWithParam<tagHELD_CASE> {};

// What the library counts covers its real peak, and not many times over.
TEST_P(ReformatWorkHeldTest, CountedBytesCoverThePeak) {
#if defined(_WIN32)
  GTEST_SKIP() << "a DLL allocates through its own runtime, which this program's operator new does not see";
#endif
  CStack<std::uint16_t> stack(64, 48, {0.0, 1.0, 2.5, 3.0, 4.0, 6.0}, 0.5, 0.5,
                              [](int x, int y, int k) { return x * 7 + y * 3 + k; });
  tagWORK_REQUEST request;
  request.view = stack.View();
  request.points = {{1.0, 2.0}, {60.0, 9.0}, {30.0, 44.0}, {5.0, 30.0}};
  request.options.interval = 3.0;
  request.options.width = 12.0;
  request.options.section.rowPitch = 0.1;
  GetParam().fnShape(request);
  const long long nCounted = CountedBytes(request);

  request.options.section.maxWorkBytes = nCounted;
  rf::Image image;
  const long long nBefore = allocation_count::StartPeak();
  const rf::Status status = RunRequest(request, &image);
  const long long nPeak = allocation_count::Peak() - nBefore;
  ASSERT_TRUE(status.ok()) << status.message;
  EXPECT_LE(nPeak, nCounted);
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
                                                          r.options.section.slabThickness = 6.0;
                                                          r.options.section.slabStep = 0.25;
                                                        }},
                                           tagHELD_CASE{"CrossSections", [](R r) { r.bCross = true; }},
                                           tagHELD_CASE{"CrossSectionsOnThreads",
                                                        [](R r) {
                                                          r.bCross = true;
                                                          r.options.threads = 3;
                                                          r.options.section.slabThickness = 2.0;
                                                        }}),
                         [](const ::testing::TestParamInfo<tagHELD_CASE>& info) {
                           return std::string(info.param.pszName);
                         });

}  // namespace
