// Three linked views through a point: the patient's axial, coronal and
// sagittal planes, or those planes turned together by a rotation, as a
// viewer's crosshairs turn them into oblique and double-oblique planes.
#pragma once

#include <optional>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/Status.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat {

enum class View : int { Axial = 0, Coronal, Sagittal };

// A row-major rotation: a vector a turns into (rows[0] . a, rows[1] . a,
// rows[2] . a). It must be orthonormal with determinant +1 (within 1e-6).
struct Rotation {
  Vec3 rows[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

// The rotation by degrees around a unit axis (right-handed), and the
// composition of two: first then second.
MPR_REFORMAT_API Rotation RotationAbout(const Vec3& axis, double degrees);
MPR_REFORMAT_API Rotation Compose(const Rotation& first, const Rotation& second);

// One view's plane through the point, axes as PlaneGrid takes them.
struct ViewPlane {
  Vec3 center;
  Vec3 u;       // the way the view's columns grow
  Vec3 v;       // the way its rows grow
  Vec3 normal;  // u x v
};

// Where another view's plane cuts this one: the line through the point
// along direction (patient mm), and the same direction in the view's own
// axes (along u, along v), for drawing it as a crosshair.
struct CrossLine {
  Vec3 point;
  Vec3 direction;  // unit
  double alongU = 0.0;
  double alongV = 0.0;
};

struct LinkedViews {
  // Indexed by View. Unturned, in LPS as radiological viewers show them:
  //   axial:    u = +x (to the left), v = +y (to the back), seen from the feet;
  //   coronal:  u = +x, v = -z (to the feet), seen from the front;
  //   sagittal: u = +y (to the back), v = -z, seen from the patient's left.
  ViewPlane planes[3];
  // cuts[a][b]: where plane b cuts plane a (a != b); cuts[a][a] is unset.
  CrossLine cuts[3][3];
};

// The three views through point, turned by rotation when one is given.
// Refuses a point that is not finite or a rotation that is not one;
// *out is then left as it was. Whatever the stack's own tilt, the views
// follow the patient's axes: pass them to Plane with any stack.
MPR_REFORMAT_API Status OrthogonalViews(const Vec3& point, const std::optional<Rotation>& rotation,
                                        LinkedViews* out);

}  // namespace mpr::reformat
