#include "CatmullRom.h"

#include <cmath>

namespace mpr::reformat::detail {

namespace {

// One level of the pyramid: the blend of a (at ta) and b (at tb) at t, and
// its derivative from the derivatives da and db of the level below.
void Blend(Vec2 a, Vec2 da, double ta, Vec2 b, Vec2 db, double tb, double t, Vec2* out, Vec2* derivOut) {
  const double d = tb - ta;
  const double wa = (tb - t) / d;
  const double wb = (t - ta) / d;
  out->x = wa * a.x + wb * b.x;
  out->y = wa * a.y + wb * b.y;
  derivOut->x = (b.x - a.x) / d + wa * da.x + wb * db.x;
  derivOut->y = (b.y - a.y) / d + wa * da.y + wb * db.y;
}

// p(u) - p[1] = u (c[0] + u (c[1] + u c[2])): the cubic Hermite form of the
// pyramid, whose derivatives at the ends, times t[2] - t[1], are
//   m1 = (p1 - p0) r[0] - (p2 - p0) r[1] + (p2 - p1),
//   m2 = (p2 - p1) - (p3 - p1) r[2] + (p3 - p2) r[3],
// and r = (t2 - t1) / (t1 - t0), / (t2 - t0), / (t3 - t1), / (t3 - t2).
void PowerCoefficients(const Vec2 p[4], const double r[4], Vec2 c[3]) {
  const Vec2 d{p[2].x - p[1].x, p[2].y - p[1].y};
  const Vec2 m1{(p[1].x - p[0].x) * r[0] - (p[2].x - p[0].x) * r[1] + d.x,
                (p[1].y - p[0].y) * r[0] - (p[2].y - p[0].y) * r[1] + d.y};
  const Vec2 m2{d.x - (p[3].x - p[1].x) * r[2] + (p[3].x - p[2].x) * r[3],
                d.y - (p[3].y - p[1].y) * r[2] + (p[3].y - p[2].y) * r[3]};
  c[0] = m1;
  c[1] = {3.0 * d.x - 2.0 * m1.x - m2.x, 3.0 * d.y - 2.0 * m1.y - m2.y};
  c[2] = {m1.x + m2.x - 2.0 * d.x, m1.y + m2.y - 2.0 * d.y};
}

}  // namespace

SplinePiece MakePiece(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  SplinePiece piece{{p0, p1, p2, p3}, {0.0, 0.0, 0.0, 0.0}};
  for (int i = 0; i < 3; ++i) {
    const double length = std::hypot(piece.p[i + 1].x - piece.p[i].x, piece.p[i + 1].y - piece.p[i].y);
    piece.t[i + 1] = piece.t[i] + std::sqrt(length);
  }
  return piece;
}

void EvaluatePiece(const SplinePiece& piece, double t, Vec2* posOut, Vec2* derivOut) {
  const Vec2 zero{0.0, 0.0};
  Vec2 a[3];
  Vec2 da[3];
  for (int i = 0; i < 3; ++i) {
    Blend(piece.p[i], zero, piece.t[i], piece.p[i + 1], zero, piece.t[i + 1], t, &a[i], &da[i]);
  }
  Vec2 b[2];
  Vec2 db[2];
  for (int i = 0; i < 2; ++i) {
    Blend(a[i], da[i], piece.t[i], a[i + 1], da[i + 1], piece.t[i + 2], t, &b[i], &db[i]);
  }
  Blend(b[0], db[0], piece.t[1], b[1], db[1], piece.t[2], t, posOut, derivOut);
}

CubicPiece MakeCubic(const SplinePiece& mm, const SplinePiece& px) {
  const double* t = mm.t;
  const double span = t[2] - t[1];
  const double r[4] = {span / (t[1] - t[0]), span / (t[2] - t[0]), span / (t[3] - t[1]),
                       span / (t[3] - t[2])};
  CubicPiece cubic;
  cubic.origin = px.p[1];
  PowerCoefficients(px.p, r, cubic.pos);
  Vec2 c[3];
  PowerCoefficients(mm.p, r, c);
  cubic.deriv[0] = c[0];
  cubic.deriv[1] = {2.0 * c[1].x, 2.0 * c[1].y};
  cubic.deriv[2] = {3.0 * c[2].x, 3.0 * c[2].y};
  return cubic;
}

}  // namespace mpr::reformat::detail
