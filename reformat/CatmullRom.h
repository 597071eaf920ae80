// One piece of a centripetal Catmull-Rom spline, in mm. Centripetal knots
// (alpha = 1/2) keep the curve free of cusps and self-intersections within a
// piece, which a user's few clicks along an arch otherwise produce.
#pragma once

namespace mpr::reformat::detail {

struct Vec2 {
  double x;
  double y;
};

struct SplinePiece {
  Vec2 p[4];    // the piece runs from p[1] to p[2]; p[0] and p[3] shape it
  double t[4];  // knots: t[0] = 0, t[i + 1] = t[i] + sqrt(|p[i + 1] - p[i]|)
};

// The piece through p1..p2 with neighbours p0 and p3; consecutive points
// must be distinct.
SplinePiece MakePiece(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);

// Position and derivative (d position / d t) at t in [t[1], t[2]], by the
// Barry-Goldman pyramid.
void EvaluatePiece(const SplinePiece& piece, double t, Vec2* posOut, Vec2* derivOut);

// The same piece as polynomials in u = (t - t[1]) / (t[2] - t[1]) in [0, 1],
// for evaluating it many times: a few products instead of the pyramid's
// divisions. The position is in pixels, the derivative in mm.
struct CubicPiece {
  Vec2 origin;    // the position at u = 0: the drawn point, pixels
  Vec2 pos[3];    // position = origin + u (pos[0] + u (pos[1] + u pos[2]))
  Vec2 deriv[3];  // d mm / d u = deriv[0] + u (deriv[1] + u deriv[2])
};

// From the piece in mm and the same piece in pixels (the pixel points with
// the mm knots). The coefficients are sums of point differences scaled by
// knot ratios: the caller keeps coordinates and chords far enough inside the
// double range that none of them overflows.
CubicPiece MakeCubic(const SplinePiece& mm, const SplinePiece& px);

}  // namespace mpr::reformat::detail
