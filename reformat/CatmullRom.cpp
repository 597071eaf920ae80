#include "CatmullRom.h"

#include <cmath>

namespace mpr::reformat::detail {

namespace {

// One level of the pyramid: the blend of a (at ta) and b (at tb) at t, and
// its derivative from the derivatives da and db of the level below.
void Blend(tagVEC2 a, tagVEC2 da, double ta, tagVEC2 b, tagVEC2 db, double tb, double t, tagVEC2* pOut,
           tagVEC2* pDeriv) {
  const double d = tb - ta;
  const double wa = (tb - t) / d;
  const double wb = (t - ta) / d;
  pOut->x = wa * a.x + wb * b.x;
  pOut->y = wa * a.y + wb * b.y;
  pDeriv->x = (b.x - a.x) / d + wa * da.x + wb * db.x;
  pDeriv->y = (b.y - a.y) / d + wa * da.y + wb * db.y;
}

}  // namespace

tagSPLINE_PIECE MakePiece(tagVEC2 p0, tagVEC2 p1, tagVEC2 p2, tagVEC2 p3) {
  tagSPLINE_PIECE piece{{p0, p1, p2, p3}, {0.0, 0.0, 0.0, 0.0}};
  for (int i = 0; i < 3; ++i) {
    const double dLength = std::hypot(piece.p[i + 1].x - piece.p[i].x, piece.p[i + 1].y - piece.p[i].y);
    piece.t[i + 1] = piece.t[i] + std::sqrt(dLength);
  }
  return piece;
}

void EvaluatePiece(const tagSPLINE_PIECE& piece, double t, tagVEC2* pPos, tagVEC2* pDeriv) {
  const tagVEC2 zero{0.0, 0.0};
  tagVEC2 a[3];
  tagVEC2 da[3];
  for (int i = 0; i < 3; ++i) {
    Blend(piece.p[i], zero, piece.t[i], piece.p[i + 1], zero, piece.t[i + 1], t, &a[i], &da[i]);
  }
  tagVEC2 b[2];
  tagVEC2 db[2];
  for (int i = 0; i < 2; ++i) {
    Blend(a[i], da[i], piece.t[i], a[i + 1], da[i + 1], piece.t[i + 2], t, &b[i], &db[i]);
  }
  Blend(b[0], db[0], piece.t[1], b[1], db[1], piece.t[2], t, pPos, pDeriv);
}

}  // namespace mpr::reformat::detail
