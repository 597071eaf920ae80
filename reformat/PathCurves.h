// The path as a curve in pieces, the stretches its arc length is tabulated
// on, and the parameter at a given arc length.
#pragma once

#include <vector>

#include "CatmullRom.h"
#include "mpr/reformat/Path.h"

namespace mpr::reformat::detail {

// A stretch of the path between parameters u0 and u1 of one piece, with the
// arc length (mm) at both ends.
struct PathStretch {
  int piece;
  double u0;
  double u1;
  double arc0;
  double arc1;
  // Slopes of the stretch's parameter fraction against its arc fraction at
  // both ends (mean speed over the speed there), for CubicCurve's first
  // guess.
  double slope0;
  double slope1;
};

// How many stretches the curve through mm tabulates for columns step mm
// apart (Tabulate of either curve), as a double: it may pass any integer.
double StretchCount(const std::vector<Vec2>& mm, PathShape shape, double step);

// The polyline, or the spline evaluated by its pyramid with hypot: sound for
// any finite coordinates, and the only form for straight paths. mm and px
// are the distinct points and must outlive the curve.
class PlainCurve {
 public:
  PlainCurve(const std::vector<Vec2>& mm, const std::vector<Point2>& px, PathShape shape);

  // Appends the stretches of every piece for columns step mm apart;
  // returns the path's arc length, mm.
  double Tabulate(double step, std::vector<PathStretch>* stretches) const;
  // The parameter at arc length s within stretch st.
  double Locate(const PathStretch& st, double s) const;
  // Position (pixels) and unit tangent (mm space) at u of piece piece.
  void At(int piece, double u, Point2* posOut, Vec2* tangent) const;

 private:
  double Arc(int piece, double u0, double u1) const;
  double Speed(int piece, double u) const;

  const std::vector<Vec2>& mm_;
  const std::vector<Point2>& px_;
  bool smooth_;
  std::vector<SplinePiece> pieces_;       // in mm: arc and tangent
  std::vector<SplinePiece> pixelPieces_;  // in pixels: positions
  std::vector<Vec2> segmentTangents_;     // of the polyline
};

// True where the spline may be taken as CubicCurve's polynomials: every
// coordinate (mm and pixels) and every chord (mm) well inside the range
// where their products and squares stay normal doubles.
bool InCubicRange(const std::vector<Vec2>& mm, const std::vector<Point2>& px);

// The spline as polynomials in each piece's u in [0, 1], for paths
// InCubicRange: the same curve and tabulation as PlainCurve's spline, to
// rounding, at a fraction of the cost.
class CubicCurve {
 public:
  CubicCurve(const std::vector<Vec2>& mm, const std::vector<Point2>& px);

  double Tabulate(double step, std::vector<PathStretch>* stretches) const;
  double Locate(const PathStretch& st, double s) const;
  void At(int piece, double u, Point2* posOut, Vec2* tangent) const;

 private:
  double Arc(int piece, double u0, double u1) const;
  double Speed(int piece, double u) const;

  const std::vector<Vec2>& mm_;
  std::vector<CubicPiece> pieces_;
};

}  // namespace mpr::reformat::detail
