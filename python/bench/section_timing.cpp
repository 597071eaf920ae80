// The C++ side of python/bench/section_vs_scipy.py: times mpr::reformat::Section
// on the benchmark's volume, built by the same formula, and prints the
// median in milliseconds.
//   section_timing REPEATS
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mpr/reformat/Reformat.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rf = mpr::reformat;

int main(int argc, char** argv) {
  const int nRepeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  constexpr int kWidth = 512;
  constexpr int kHeight = 512;
  constexpr int kCount = 300;
  // (7 x + 3 y + 11 z) mod 4096 - 1000, as the script makes it.
  // numpy asks the kernel for huge pages for an array this large; the
  // volume here gets the same, so that both calls read memory alike.
  const std::size_t nBytes = sizeof(std::int16_t) * kWidth * kHeight * kCount;
  constexpr std::size_t kHugePage = 2 << 20;
  auto* volume = static_cast<std::int16_t*>(
      std::aligned_alloc(kHugePage, (nBytes + kHugePage - 1) / kHugePage * kHugePage));
  if (volume == nullptr) {
    std::fprintf(stderr, "section_timing: out of memory\n");
    return 1;
  }
#if defined(__linux__)
  madvise(volume, nBytes, MADV_HUGEPAGE);
#endif
  for (int z = 0; z < kCount; ++z) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        volume[(static_cast<std::size_t>(z) * kHeight + y) * kWidth + x] =
            static_cast<std::int16_t>((7 * x + 3 * y + 11 * z) % 4096 - 1000);
      }
    }
  }
  const rf::StackView view =
      rf::StackView::Block(rf::PixelType::Int16, volume, kWidth, kHeight, kCount, 1.0, 1.0, 1.25);
  const rf::Point2 points[2] = {{20.0, 30.0}, {490.0, 470.0}};
  rf::Path path;
  path.points = points;
  path.count = 2;
  rf::SectionOptions options;
  options.rowPitch = 0.6;

  std::vector<double> times;
  for (int i = 0; i <= nRepeats; ++i) {
    rf::SectionResult result;
    const auto start = std::chrono::steady_clock::now();
    const rf::Status status = rf::Section(view, path, options, &result);
    const auto end = std::chrono::steady_clock::now();
    if (!status.ok()) {
      std::fprintf(stderr, "section_timing: %s\n", status.message);
      return 1;
    }
    if (i > 0) {  // the first call warms up
      times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  std::printf("%.4f\n", times[times.size() / 2]);
  std::free(volume);
  return 0;
}
