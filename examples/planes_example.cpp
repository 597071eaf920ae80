// Planes and centrelines in patient space with mpr::reformat: a synthetic
// head with a vessel that winds in 3-D, the three linked views through a
// point on the vessel, the same views turned into a double-oblique plane,
// side by side, and below them the vessel straightened along its smoothed
// centreline, running from left to right, in one 8-bit PNG (libpng).
//   planes_example [out.png]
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

constexpr int kSize = 200;   // pixels a side of each slice, 1 mm apart
constexpr int kCount = 160;  // slices, 1 mm apart
constexpr double kPi = 3.14159265358979323846;

// The vessel's centreline: a helix 40 mm in radius about the head's axis,
// rising 90 mm over one and a half turns.
rf::Vec3 Vessel(double t) {
  return {100.0 + 40.0 * std::cos(t), 100.0 + 40.0 * std::sin(t), 35.0 + 90.0 * t / (3.0 * kPi)};
}

std::vector<std::int16_t> MakeHead() {
  std::vector<std::int16_t> volume(static_cast<std::size_t>(kSize) * kSize * kCount, -1000);
  auto at = [&](int x, int y, int k) -> std::int16_t& {
    return volume[(static_cast<std::size_t>(k) * kSize + y) * kSize + x];
  };
  for (int k = 0; k < kCount; ++k) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double dx = (x - 100.0) / 85.0, dy = (y - 100.0) / 95.0, dz = (k - 80.0) / 78.0;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (r <= 1.0) {
          at(x, y, k) = r > 0.92 ? 1200 : 40;
        }
        // A bright marker towards the patient's left front, for orientation.
        const double mx = x - 140.0, my = y - 45.0, mz = k - 100.0;
        if (mx * mx + my * my + mz * mz < 100.0) {
          at(x, y, k) = 900;
        }
      }
    }
  }
  // The vessel, 4 mm in radius, drawn sphere by sphere every half mm.
  for (double t = 0.0; t <= 3.0 * kPi; t += 0.5 / 45.0) {
    const rf::Vec3 c = Vessel(t);
    for (int k = static_cast<int>(c.z) - 5; k <= static_cast<int>(c.z) + 5; ++k) {
      for (int y = static_cast<int>(c.y) - 5; y <= static_cast<int>(c.y) + 5; ++y) {
        for (int x = static_cast<int>(c.x) - 5; x <= static_cast<int>(c.x) + 5; ++x) {
          const double d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) + (k - c.z) * (k - c.z);
          if (d2 < 16.0 && k >= 0 && k < kCount && x >= 0 && x < kSize && y >= 0 && y < kSize) {
            at(x, y, k) = 450;
          }
        }
      }
    }
  }
  return volume;
}

// A panel of the picture, and where its top left corner goes.
struct Panel {
  std::vector<std::int16_t> pixels;
  int width, height;
  int x0 = 0, y0 = 0;
};

// The panels windowed (centre 300, width 1600) on a black picture.
bool WritePanels(const char* pszPath, const std::vector<Panel>& panels) {
  int nWidth = 0;
  int nHeight = 0;
  for (const Panel& p : panels) {
    nWidth = std::max(nWidth, p.x0 + p.width);
    nHeight = std::max(nHeight, p.y0 + p.height);
  }
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(nWidth) * nHeight, 0);
  for (const Panel& p : panels) {
    for (int r = 0; r < p.height; ++r) {
      for (int c = 0; c < p.width; ++c) {
        const double v =
            (p.pixels[static_cast<std::size_t>(r) * p.width + c] - (300.0 - 800.0)) / 1600.0 * 255.0;
        grey[static_cast<std::size_t>(p.y0 + r) * nWidth + p.x0 + c] =
            static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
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

// The image as a panel at (x0, y0); transposed, its rows become columns.
Panel ToPanel(const rf::Image& image, int x0, int y0, bool bTransposed) {
  const auto* p = static_cast<const std::int16_t*>(image.data());
  Panel panel{std::vector<std::int16_t>(p, p + static_cast<std::size_t>(image.width) * image.height),
              image.width, image.height, x0, y0};
  if (bTransposed) {
    std::swap(panel.width, panel.height);
    for (int r = 0; r < image.height; ++r) {
      for (int c = 0; c < image.width; ++c) {
        panel.pixels[static_cast<std::size_t>(c) * image.height + r] =
            p[static_cast<std::size_t>(r) * image.width + c];
      }
    }
  }
  return panel;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pszOut = argc > 1 ? argv[1] : "planes.png";
  const std::vector<std::int16_t> volume = MakeHead();
  // Slices 1 mm apart, placed in patient space: the first slice's pixel
  // (0, 0) at the origin, rows along x, columns along y (an axial series).
  rf::StackView stack =
      rf::StackView::Block(rf::PixelType::Int16, volume.data(), kSize, kSize, kCount, 1.0, 1.0, 1.0);
  stack.patient = rf::PatientPlacement{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};

  rf::PlaneOptions options;
  options.fill = -1000.0;
  std::vector<Panel> panels;
  const rf::Vec3 point = Vessel(1.25 * kPi);
  // The three linked views through a point on the vessel, then the same
  // views turned by 30 degrees about the head's axis and 25 about the
  // turned left-right axis: the first of them is a double-oblique plane.
  const rf::Rotation turn =
      rf::Compose(rf::RotationAbout({0.0, 0.0, 1.0}, 30.0),
                  rf::RotationAbout({std::cos(kPi / 6.0), std::sin(kPi / 6.0), 0.0}, 25.0));
  for (const bool bTurned : {false, true}) {
    rf::LinkedViews views;
    if (!rf::OrthogonalViews(point, bTurned ? std::optional<rf::Rotation>(turn) : std::nullopt, &views)
             .ok()) {
      return 1;
    }
    for (int v = 0; v < (bTurned ? 1 : 3); ++v) {
      const rf::ViewPlane& view = views.planes[v];
      // The same plane, its picture centred on the head's middle rather
      // than on the point.
      const rf::Vec3 head{100.0, 100.0, 80.0};
      const rf::Vec3 d{head.x - point.x, head.y - point.y, head.z - point.z};
      const double du = d.x * view.u.x + d.y * view.u.y + d.z * view.u.z;
      const double dv = d.x * view.v.x + d.y * view.v.y + d.z * view.v.z;
      const rf::Vec3 centre{point.x + du * view.u.x + dv * view.v.x, point.y + du * view.u.y + dv * view.v.y,
                            point.z + du * view.u.z + dv * view.v.z};
      rf::PlaneGrid plane{centre, view.u, view.v, 200, 200, 1.0};
      rf::PlaneResult result;
      const rf::Status status = rf::Plane(stack, plane, options, &result);
      if (!status.ok()) {
        std::fprintf(stderr, "plane refused: %s\n", status.message);
        return 1;
      }
      panels.push_back(ToPanel(result.image, static_cast<int>(panels.size()) * 208, 0, false));
    }
  }
  // The vessel straightened along a smoothed centreline through 13 points,
  // 40 mm across, turned 90 degrees about it.
  std::vector<rf::Vec3> centreline;
  for (int i = 0; i <= 12; ++i) {
    centreline.push_back(Vessel(3.0 * kPi * i / 12.0));
  }
  rf::CurvedOptions curved;
  curved.width = 40.0;
  curved.angle = 90.0;
  curved.step = 1.0;
  curved.spacing = 1.0;
  curved.sampling.fill = -1000.0;
  rf::CurvedResult straightened;
  rf::Centreline line;
  line.points = centreline.data();
  line.count = static_cast<int>(centreline.size());
  const rf::Status status = rf::CurvedReformat(stack, line, curved, &straightened);
  if (!status.ok()) {
    std::fprintf(stderr, "straightened reformat refused: %s\n", status.message);
    return 1;
  }
  // Below the views, the vessel running from left to right.
  panels.push_back(ToPanel(straightened.image, 0, 208, true));
  if (!WritePanels(pszOut, panels)) {
    return 1;
  }
  std::printf("wrote %s: axial, coronal, sagittal, double-oblique, straightened (%d rows along %.1f mm)\n",
              pszOut, straightened.image.height,
              straightened.frames.back().arc + straightened.frames.front().arc);
  return 0;
}
