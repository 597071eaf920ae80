// The few vector operations the patient-space reformats need, written out so
// that every caller forms them in the same order.
#pragma once

#include <cmath>

#include "mpr/reformat/Vec3.h"

namespace mpr::reformat::detail {

inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline bool IsFinite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// a / |a|; the caller has checked that |a| > 0.
inline Vec3 Unit(const Vec3& a) { return Scale(a, 1.0 / Norm(a)); }

// The tolerance of "unit" and "perpendicular" for axes a caller gives.
constexpr double kAxisTolerance = 1e-6;

// True when a and b are unit vectors and perpendicular within tolerance.
inline bool Orthonormal(const Vec3& a, const Vec3& b, double tolerance) {
  return std::fabs(Dot(a, a) - 1.0) <= tolerance && std::fabs(Dot(b, b) - 1.0) <= tolerance &&
         std::fabs(Dot(a, b)) <= tolerance;
}

}  // namespace mpr::reformat::detail
