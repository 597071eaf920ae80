/*
 * Builds three mutually perpendicular view planes through one point, optionally turned by a
 * rotation, and the lines in which they cut each other. Rotations are 3 x 3 matrices kept as rows;
 * RotationAbout makes them and Compose chains them without checks, and OrthogonalViews refuses one
 * that is not a proper rotation before using it.
 */
#include "mpr/reformat/LinkedViews.h"

#include <cmath>

#include "Guard.h"
#include "Refusal.h"
#include "Vec3Math.h"

namespace mpr::reformat {

namespace {

using namespace detail;

// Matrix times column vector: each component is one row's dot product with a.
Vec3 Turn(const Rotation& rotation, const Vec3& a) {
  return {Dot(rotation.rows[0], a), Dot(rotation.rows[1], a), Dot(rotation.rows[2], a)};
}

bool IsRotation(const Rotation& rotation) {
  const Vec3* r = rotation.rows;
  if (!IsFinite(r[0]) || !IsFinite(r[1]) || !IsFinite(r[2])) {
    return false;
  }
  if (!Orthonormal(r[0], r[1], kAxisTolerance) || !Orthonormal(r[1], r[2], kAxisTolerance) ||
      !Orthonormal(r[0], r[2], kAxisTolerance)) {
    return false;
  }
  // Orthonormal rows may still mirror. Rows x, y, -z pass the tests above but give -1 here, and
  // would flip the views' handedness.
  return Dot(r[0], Cross(r[1], r[2])) > 0.0;
}

}  // namespace

// The axis is used as given and must have unit length. 90 degrees about z gives the rows (0, -1,
// 0), (1, 0, 0), (0, 0, 1), which turn x into y.
Rotation RotationAbout(const Vec3& axis, double degrees) {
  // Rodrigues' formula, row by row.
  const double a = degrees * (3.14159265358979323846 / 180.0);
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double t = 1.0 - c;
  const Vec3 k = axis;
  Rotation rotation;
  rotation.rows[0] = {t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y};
  rotation.rows[1] = {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x};
  rotation.rows[2] = {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c};
  return rotation;
}

// The result applies first and then second; swapping the arguments generally gives another
// rotation.
Rotation Compose(const Rotation& first, const Rotation& second) {
  // Row i of second * first: second's row i times first's columns.
  const Vec3 columns[3] = {{first.rows[0].x, first.rows[1].x, first.rows[2].x},
                           {first.rows[0].y, first.rows[1].y, first.rows[2].y},
                           {first.rows[0].z, first.rows[1].z, first.rows[2].z}};
  Rotation rotation;
  for (int i = 0; i < 3; ++i) {
    rotation.rows[i] = {Dot(second.rows[i], columns[0]), Dot(second.rows[i], columns[1]),
                        Dot(second.rows[i], columns[2])};
  }
  return rotation;
}

Status OrthogonalViews(const Vec3& point, const std::optional<Rotation>& rotation, LinkedViews* out) {
  return Guarded([&]() -> Status {
    if (out == nullptr) {
      return Invalid("out", "is null");
    }
    if (!IsFinite(point)) {
      return Invalid("point", "is not finite");
    }
    if (rotation && !IsRotation(*rotation)) {
      return Invalid("rotation", "is not orthonormal with determinant +1 (within 1e-6)");
    }
    // The u and v axes of each plane before turning. Their cross products give the normals +z, +y
    // and -x.
    const Vec3 axes[3][2] = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
                             {{1.0, 0.0, 0.0}, {0.0, 0.0, -1.0}},
                             {{0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}}};
    LinkedViews views;
    for (int i = 0; i < 3; ++i) {
      ViewPlane& plane = views.planes[i];
      plane.center = point;
      plane.u = rotation ? Turn(*rotation, axes[i][0]) : axes[i][0];
      plane.v = rotation ? Turn(*rotation, axes[i][1]) : axes[i][1];
      plane.normal = Cross(plane.u, plane.v);
    }
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        if (a == b) {
          continue;
        }
        // Both planes hold the point, so they meet in the line through it
        // along the cross product of their normals.
        CrossLine& line = views.cuts[a][b];
        line.point = point;
        // Swapping a and b reverses the direction. Unturned, cuts[0][1] is z x y = -x, so alongU
        // is -1 and alongV is 0.
        line.direction = Unit(Cross(views.planes[a].normal, views.planes[b].normal));
        line.alongU = Dot(line.direction, views.planes[a].u);
        line.alongV = Dot(line.direction, views.planes[a].v);
      }
    }
    *out = views;
    return Status{};
  });
}

}  // namespace mpr::reformat
