// A complete use of mpr::reformat: a synthetic head with a dental arch, a
// smoothed path drawn along the arch on one axial slice, and the panoramic
// reformat through it (a 6 mm mean slab, true proportions, head up),
// windowed and written as an 8-bit PNG with libpng.
//   panoramic_example [out.png]
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mpr/reformat/Reformat.h"

namespace rf = mpr::reformat;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 240;
constexpr int kCount = 110;
constexpr double kPixelMm = 0.8;
constexpr double kSliceMm = 1.0;

// The arch: y on a parabola over x (pixels), opening towards the back.
constexpr double kArchCurvature = 0.0105;
double ArchY(double x) { return 78.0 + kArchCurvature * (x - 120.0) * (x - 120.0); }
// Arc length of the arch from its middle to x, in pixels (signed).
double ArchLength(double x) {
  const double u = x - 120.0;
  const double q = 2.0 * kArchCurvature * u;
  return 0.5 * u * std::sqrt(1.0 + q * q) + std::asinh(q) / (4.0 * kArchCurvature);
}

// Hounsfield-like value of the phantom at pixel (x, y) of slice k (k = 0
// at the chin, rising towards the crown).
std::int16_t HeadValue(int x, int y, int k) {
  const double z = k * kSliceMm;
  const double px = (x - 120.0) * kPixelMm, py = (y - 125.0) * kPixelMm;
  // The head: an ellipsoid of soft tissue in a skull shell, the skull
  // closed above the jaw.
  const double zc = z - 70.0;
  const double r = std::sqrt(px * px / (78.0 * 78.0) + py * py / (92.0 * 92.0) + zc * zc / (95.0 * 95.0));
  if (r > 1.0) {
    return -1000;
  }
  double v = 40.0;
  if (r > 0.9 && z > 40.0) {
    v = 1100.0;
  } else if (r > 0.84 && z > 40.0) {
    v = 500.0;
  }
  // The jaws: bone arches below and above the bite at z 45 mm, a row of
  // sixteen teeth in each, crowns meeting at the bite, roots in the bone.
  // Distance from the arch, mm: the vertical one over the slope's secant.
  const double dSlope = 2.0 * kArchCurvature * (x - 120.0);
  const double dArch = std::fabs(y - ArchY(x)) * kPixelMm / std::sqrt(1.0 + dSlope * dSlope);
  if (dArch < 7.5 && ((z > 6.0 && z < 34.0) || (z > 56.0 && z < 80.0))) {
    v = 650.0;
  }
  // Teeth evenly along the arch: t is the arc length from one end (0 to 1)
  // of the foot of the perpendicular, so that each tooth stands square to it.
  const double xFoot = x + dSlope * (y - ArchY(x)) / (1.0 + dSlope * dSlope);
  const double t = (ArchLength(xFoot) - ArchLength(36.0)) / (ArchLength(204.0) - ArchLength(36.0));
  if (t >= 0.0 && t <= 1.0 && dArch < 5.0) {
    const double dTooth = std::fabs(std::fmod(t * 16.0, 1.0) - 0.5);
    // Height above (below) the bite: crown within 9 mm, root 9 to 24 mm.
    const double h = std::fabs(z - 45.0);
    const double dHalfWidth = h < 9.0 ? 0.42 * std::sqrt(1.0 - (h - 4.5) * (h - 4.5) / 30.0)
                                      : 0.36 * std::max(0.0, 1.0 - (h - 9.0) / 15.0);
    if (h > 0.6 && dTooth < dHalfWidth) {
      v = h < 6.0 ? 2400.0 : 1500.0;  // enamel, dentine
      if (h > 5.0 && dTooth < 0.07) {
        v = 350.0;  // the pulp and root canal
      }
    }
  }
  return static_cast<std::int16_t>(v);
}

bool WritePng(const char* pszPath, const std::vector<std::uint8_t>& grey, int nWidth, int nHeight) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(nWidth);
  image.height = static_cast<png_uint_32>(nHeight);
  image.format = PNG_FORMAT_GRAY;
  if (png_image_write_to_file(&image, pszPath, 0, grey.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "cannot write %s: %s\n", pszPath, image.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pszOut = argc > 1 ? argv[1] : "panoramic.png";

  // The viewer's slices: one block here; the library only borrows it.
  std::vector<std::int16_t> volume(static_cast<std::size_t>(kWidth) * kHeight * kCount);
  for (int k = 0; k < kCount; ++k) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        volume[(static_cast<std::size_t>(k) * kHeight + y) * kWidth + x] = HeadValue(x, y, k);
      }
    }
  }
  const rf::StackView stack = rf::StackView::Block(rf::PixelType::Int16, volume.data(), kWidth, kHeight,
                                                   kCount, kPixelMm, kPixelMm, kSliceMm);

  // Seven clicks along the arch on an axial slice, in slice pixels.
  std::vector<rf::Point2> clicks;
  for (double x : {40.0, 62.0, 88.0, 120.0, 152.0, 178.0, 200.0}) {
    clicks.push_back({x, ArchY(x)});
  }
  const rf::Path path{clicks.data(), static_cast<int>(clicks.size()), rf::PathShape::Smooth};

  rf::SectionOptions options;
  options.slabThickness = 6.0;  // mm across the arch
  options.slabMode = rf::SlabMode::Mean;
  options.rowOrder = rf::RowOrder::LastSliceFirst;  // slice 0 is the chin: the crown goes on top
  options.fill = -1000.0;
  rf::SectionResult panoramic;
  const rf::Status status = rf::Section(stack, path, options, &panoramic);
  if (!status.ok()) {
    std::fprintf(stderr, "reformat refused: %s\n", status.message);
    return 1;
  }

  // A bone window, centre 600 and width 2400.
  const rf::Image& image = panoramic.image;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * image.height);
  const auto* pPixels = static_cast<const std::int16_t*>(image.data());
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const double v = (pPixels[i] - (600.0 - 1200.0)) / 2400.0 * 255.0;
    grey[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  if (!WritePng(pszOut, grey, image.width, image.height)) {
    return 1;
  }
  std::printf("wrote %s: %d x %d, %zu columns along %.1f mm of arch, rows %.1f to %.1f mm\n", pszOut,
              image.width, image.height, panoramic.columns.size(),
              panoramic.columns.back().arc + panoramic.columns.front().arc, panoramic.rowPositions.front(),
              panoramic.rowPositions.back());
  return 0;
}
