// Patient-space helpers for the reformat tests: a tilted placement of a
// test stack, and the plain reference that maps a patient point into it.
#pragma once

#include <cmath>

#include "ReformatStack.h"

namespace reformat_test {

constexpr double kPi = 3.14159265358979323846;

inline rf::Vec3 Add(rf::Vec3 a, rf::Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline rf::Vec3 Scale(rf::Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(rf::Vec3 a, rf::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline rf::Vec3 Cross(rf::Vec3 a, rf::Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline rf::Vec3 Unit(rf::Vec3 a) { return Scale(a, 1.0 / std::sqrt(Dot(a, a))); }

// Axes x, y turned by yaw degrees about z, then by pitch degrees about the
// turned x: an orthonormal pair in double precision.
inline void TiltedAxes(double dYaw, double dPitch, rf::Vec3* pU, rf::Vec3* pV) {
  const double a = dYaw * kPi / 180.0;
  const double b = dPitch * kPi / 180.0;
  *pU = {std::cos(a), std::sin(a), 0.0};
  const rf::Vec3 y{-std::sin(a), std::cos(a), 0.0};
  const rf::Vec3 z{0.0, 0.0, 1.0};
  *pV = Add(Scale(y, std::cos(b)), Scale(z, std::sin(b)));
}

// Where a test stack lies: pixel (x, y) of slice k at origin + x sx row +
// y sy column + (position[k] - position[0]) normal.
struct Placement {
  rf::Vec3 origin;
  rf::Vec3 row;
  rf::Vec3 column;
  double spacingX;
  double spacingY;
  std::vector<double> positions;

  rf::Vec3 Normal() const { return Cross(row, column); }
  rf::Vec3 PatientOf(double x, double y, double z) const {
    return Add(Add(Add(origin, Scale(row, x * spacingX)), Scale(column, y * spacingY)),
               Scale(Normal(), z - positions[0]));
  }
  // The inverse: (x pixels, y pixels, z mm at the stack's positions).
  rf::Vec3 StackOf(rf::Vec3 p) const {
    const rf::Vec3 d = Add(p, Scale(origin, -1.0));
    return {Dot(d, row) / spacingX, Dot(d, column) / spacingY, positions[0] + Dot(d, Normal())};
  }
};

// The plain reference at patient point p: NaN outside the stack, along the
// normal included.
template <class T>
double SampleAt(const CStack<T>& stack, const Placement& placement, rf::Vec3 p, bool bLinear) {
  const rf::Vec3 s = placement.StackOf(p);
  const double zLow = std::min(placement.positions.front(), placement.positions.back());
  const double zHigh = std::max(placement.positions.front(), placement.positions.back());
  if (!(s.z >= zLow && s.z <= zHigh)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return stack.Sample(s.x, s.y, s.z, bLinear);
}

template <class T>
void Place(CStack<T>* pStack, const Placement& placement) {
  rf::PatientPlacement patient;
  patient.origin = placement.origin;
  patient.rowDirection = placement.row;
  patient.columnDirection = placement.column;
  pStack->View().patient = patient;
}

}  // namespace reformat_test
