// One piece of a centripetal Catmull-Rom spline, in mm. Centripetal knots
// (alpha = 1/2) keep the curve free of cusps and self-intersections within a
// piece, which a user's few clicks along an arch otherwise produce.
#pragma once

namespace mpr::reformat::detail {

struct tagVEC2 {
  double x;
  double y;
};

struct tagSPLINE_PIECE {
  tagVEC2 p[4];  // the piece runs from p[1] to p[2]; p[0] and p[3] shape it
  double t[4];   // knots: t[0] = 0, t[i + 1] = t[i] + sqrt(|p[i + 1] - p[i]|)
};

// The piece through p1..p2 with neighbours p0 and p3; consecutive points
// must be distinct.
tagSPLINE_PIECE MakePiece(tagVEC2 p0, tagVEC2 p1, tagVEC2 p2, tagVEC2 p3);

// Position and derivative (d position / d t) at t in [t[1], t[2]], by the
// Barry-Goldman pyramid.
void EvaluatePiece(const tagSPLINE_PIECE& piece, double t, tagVEC2* pPos, tagVEC2* pDeriv);

// The same piece as polynomials in u = (t - t[1]) / (t[2] - t[1]) in [0, 1],
// for evaluating it many times: a few products instead of the pyramid's
// divisions. The position is in pixels, the derivative in mm.
struct tagCUBIC_PIECE {
  tagVEC2 origin;    // the position at u = 0: the drawn point, pixels
  tagVEC2 pos[3];    // position = origin + u (pos[0] + u (pos[1] + u pos[2]))
  tagVEC2 deriv[3];  // d mm / d u = deriv[0] + u (deriv[1] + u deriv[2])
};

// From the piece in mm and the same piece in pixels (the pixel points with
// the mm knots). The coefficients are sums of point differences scaled by
// knot ratios: the caller keeps coordinates and chords far enough inside the
// double range that none of them overflows.
tagCUBIC_PIECE MakeCubic(const tagSPLINE_PIECE& mm, const tagSPLINE_PIECE& px);

}  // namespace mpr::reformat::detail
