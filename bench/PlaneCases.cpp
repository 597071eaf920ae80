/*
 * Runs a fixed set of plane and curved requests over a benchmark stack and reports each one's
 * output size. The constructor prepares view, grids and options, then runs the straightened
 * request once, because its image size decides the grid of the same-count plane. The view rests on
 * pointers to the stack's own pixels, so the stack has to outlive the object. The plane requests
 * overwrite one shared result; the curved one has its own.
 */
#include "PlaneCases.h"

#include <cmath>

namespace rf = mpr::reformat;

namespace {

rf::Vec3 Turn(const rf::Rotation& r, rf::Vec3 a) {
  return {r.rows[0].x * a.x + r.rows[0].y * a.y + r.rows[0].z * a.z,
          r.rows[1].x * a.x + r.rows[1].y * a.y + r.rows[1].z * a.z,
          r.rows[2].x * a.x + r.rows[2].y * a.y + r.rows[2].z * a.z};
}

}  // namespace

CPlaneCases::CPlaneCases(const CBenchStack& stack) {
  const tagBENCH_CASE& c = stack.Case();
  for (int k = 0; k < c.nCount; ++k) {
    m_slices.push_back(stack.Blocks16()[k]);
  }
  // Pixels 1 mm apart and slices dSpacing apart, as the reformat cases see
  // the stack; an even stack, as a CT series is.
  m_view = rf::StackView::Slices(rf::PixelType::Int16, m_slices.data(), c.nWidth, c.nHeight, c.nCount, 1.0,
                                 1.0, nullptr);
  m_view.sliceSpacing = c.dSpacing;
  // Pixel centres lie at whole coordinates, so the middle of 512 columns is 0.5 * 511 = 255.5.
  const rf::Vec3 centre{0.5 * (c.nWidth - 1), 0.5 * (c.nHeight - 1), 0.5 * (c.nCount - 1) * c.dSpacing};

  // Tilted 35 degrees about x, then 25 about y.
  const rf::Rotation tilt =
      rf::Compose(rf::RotationAbout({1.0, 0.0, 0.0}, 35.0), rf::RotationAbout({0.0, 1.0, 0.0}, 25.0));
  m_plane.center = centre;
  m_plane.u = Turn(tilt, {1.0, 0.0, 0.0});
  m_plane.v = Turn(tilt, {0.0, 1.0, 0.0});
  m_plane.columns = 512;
  m_plane.rows = 512;
  m_plane.spacing = 0.5;
  m_options.sampling = rf::Sampling::Linear;
  m_slab = m_options;
  m_slab.slabThickness = 10.0;
  m_slab.slabMode = rf::SlabMode::Max;

  // A centreline that winds in 3-D: a quarter-turn of a helix 60 mm in
  // radius rising 45 mm a radian, about 200 mm of arc.
  for (int i = 0; i < 8; ++i) {
    // t runs from 0 to 2.6 rad in seven equal steps; a radian is sqrt(60^2 + 45^2) = 75 mm of
    // curve, so 195 mm in all.
    const double t = 2.6 * i / 7.0;
    m_centreline.push_back({centre.x + 60.0 * std::cos(t) - 30.0, centre.y + 60.0 * std::sin(t) - 30.0,
                            centre.z + 45.0 * (t - 1.3)});
  }
  m_curved.width = 60.0;
  m_curved.step = 0.5;
  m_curved.spacing = 0.5;
  Straightened();
  m_nStraightRows = m_curvedResult.image.height;
  m_nStraightColumns = m_curvedResult.image.width;
  m_sameCount = m_plane;
  m_sameCount.columns = m_nStraightColumns;
  m_sameCount.rows = m_nStraightRows;
}

std::size_t CPlaneCases::Plane() {
  return rf::Plane(m_view, m_plane, m_options, &m_result).ok() ? m_result.image.bytes.size() : 0;
}

std::size_t CPlaneCases::KeptPlane() {
  // The workers go into a copy, so that Plane() keeps running without them.
  rf::PlaneOptions options = m_options;
  options.workers = &m_workers;
  return rf::Plane(m_view, m_plane, options, &m_result).ok() ? m_result.image.bytes.size() : 0;
}

std::size_t CPlaneCases::Slab() {
  return rf::Plane(m_view, m_plane, m_slab, &m_result).ok() ? m_result.image.bytes.size() : 0;
}

std::size_t CPlaneCases::Straightened() {
  rf::Centreline centreline;
  centreline.points = m_centreline.data();
  centreline.count = static_cast<int>(m_centreline.size());
  return rf::CurvedReformat(m_view, centreline, m_curved, &m_curvedResult).ok()
             ? m_curvedResult.image.bytes.size()
             : 0;
}

std::size_t CPlaneCases::SameCountPlane() {
  return rf::Plane(m_view, m_sameCount, m_options, &m_result).ok() ? m_result.image.bytes.size() : 0;
}

// Draws the plane afresh, as another request may have filled m_result since; the next plane
// request overwrites these pixels.
const std::int16_t* CPlaneCases::PlanePixels() {
  return Plane() != 0 ? static_cast<const std::int16_t*>(m_result.image.data()) : nullptr;
}

int CPlaneCases::SlabSamples() const {
  // Both ends count: 10.0 / 0.5 = 20 steps, 21 samples.
  return static_cast<int>(std::floor(m_slab.slabThickness / *m_plane.spacing)) + 1;
}
