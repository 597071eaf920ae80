// The path as a curve in pieces, the stretches its arc length is tabulated
// on, and the parameter at a given arc length.
#pragma once

#include <vector>

#include "CatmullRom.h"
#include "mpr/reformat/Path.h"

namespace mpr::reformat::detail {

// A stretch of the path between parameters u0 and u1 of one piece, with the
// arc length (mm) at both ends.
struct tagSTRETCH {
  int nPiece;
  double u0;
  double u1;
  double dArc0;
  double dArc1;
  // Slopes of the stretch's parameter fraction against its arc fraction at
  // both ends (mean speed over the speed there), for CCubicCurve's first
  // guess.
  double dSlope0;
  double dSlope1;
};

// How many stretches the curve through mm tabulates for columns dStep mm
// apart (Tabulate of either curve), as a double: it may pass any integer.
double StretchCount(const std::vector<tagVEC2>& mm, PathShape shape, double dStep);

// The polyline, or the spline evaluated by its pyramid with hypot: sound for
// any finite coordinates, and the only form for straight paths. mm and px
// are the distinct points and must outlive the curve.
class CPlainCurve {
 public:
  CPlainCurve(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px, PathShape shape);

  // Appends the stretches of every piece for columns dStep mm apart;
  // returns the path's arc length, mm.
  double Tabulate(double dStep, std::vector<tagSTRETCH>* pStretches) const;
  // The parameter at arc length s within stretch st.
  double Locate(const tagSTRETCH& st, double s) const;
  // Position (pixels) and unit tangent (mm space) at u of piece nPiece.
  void At(int nPiece, double u, Point2* pPos, tagVEC2* pTangent) const;

 private:
  double Arc(int nPiece, double u0, double u1) const;
  double Speed(int nPiece, double u) const;

  const std::vector<tagVEC2>& m_mm;
  const std::vector<Point2>& m_px;
  bool m_bSmooth;
  std::vector<tagSPLINE_PIECE> m_pieces;       // in mm: arc and tangent
  std::vector<tagSPLINE_PIECE> m_pixelPieces;  // in pixels: positions
  std::vector<tagVEC2> m_segmentTangents;      // of the polyline
};

// True where the spline may be taken as CCubicCurve's polynomials: every
// coordinate (mm and pixels) and every chord (mm) well inside the range
// where their products and squares stay normal doubles.
bool InCubicRange(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px);

// The spline as polynomials in each piece's u in [0, 1], for paths
// InCubicRange: the same curve and tabulation as CPlainCurve's spline, to
// rounding, at a fraction of the cost.
class CCubicCurve {
 public:
  CCubicCurve(const std::vector<tagVEC2>& mm, const std::vector<Point2>& px);

  double Tabulate(double dStep, std::vector<tagSTRETCH>* pStretches) const;
  double Locate(const tagSTRETCH& st, double s) const;
  void At(int nPiece, double u, Point2* pPos, tagVEC2* pTangent) const;

 private:
  double Arc(int nPiece, double u0, double u1) const;
  double Speed(int nPiece, double u) const;

  const std::vector<tagVEC2>& m_mm;
  std::vector<tagCUBIC_PIECE> m_pieces;
};

}  // namespace mpr::reformat::detail
