#include "CentrelineCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Guard.h"
#include "PathSampling.h"
#include "Refusal.h"
#include "Vec3Math.h"

namespace mpr::reformat::detail {

namespace {

// One piece of the centripetal spline, from p[1] to p[2], shaped by p[0]
// and p[3]; knots t[i + 1] = t[i] + sqrt(|p[i + 1] - p[i]|).
struct Piece {
  Vec3 p[4];
  double t[4];
};

Piece MakePiece(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
  Piece piece{{p0, p1, p2, p3}, {0.0, 0.0, 0.0, 0.0}};
  for (int i = 0; i < 3; ++i) {
    piece.t[i + 1] = piece.t[i] + std::sqrt(Norm(Sub(piece.p[i + 1], piece.p[i])));
  }
  return piece;
}

// One level of the Barry-Goldman pyramid: the blend of a (at ta) and b (at
// tb) at t, and its derivative from da and db below.
void Blend(const Vec3& a, const Vec3& da, double ta, const Vec3& b, const Vec3& db, double tb, double t,
           Vec3* out, Vec3* derivOut) {
  const double d = tb - ta;
  const double wa = (tb - t) / d;
  const double wb = (t - ta) / d;
  *out = Add(Scale(a, wa), Scale(b, wb));
  *derivOut = Add(Add(Scale(Sub(b, a), 1.0 / d), Scale(da, wa)), Scale(db, wb));
}

void Evaluate(const Piece& piece, double t, Vec3* posOut, Vec3* derivOut) {
  const Vec3 zero;
  Vec3 a[3];
  Vec3 da[3];
  for (int i = 0; i < 3; ++i) {
    Blend(piece.p[i], zero, piece.t[i], piece.p[i + 1], zero, piece.t[i + 1], t, &a[i], &da[i]);
  }
  Vec3 b[2];
  Vec3 db[2];
  for (int i = 0; i < 2; ++i) {
    Blend(a[i], da[i], piece.t[i], a[i + 1], da[i + 1], piece.t[i + 2], t, &b[i], &db[i]);
  }
  Blend(b[0], db[0], piece.t[1], b[1], db[1], piece.t[2], t, posOut, derivOut);
}

// A stretch of the curve between two parameters, with the arc at its ends.
struct Stretch {
  std::size_t piece;
  double t0, t1;
  double arc0, arc1;
};

class Curve {
 public:
  Curve(std::vector<Vec3> points, bool smooth) : points_(std::move(points)), smooth_(smooth) {
    if (!smooth_) {
      return;
    }
    const std::size_t n = points_.size();
    // The ends continue their last chord, as the drawn paths' splines do.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const Vec3 p1 = points_[i];
      const Vec3 p2 = points_[i + 1];
      const Vec3 p0 = i > 0 ? points_[i - 1] : Sub(Scale(p1, 2.0), p2);
      const Vec3 p3 = i + 2 < n ? points_[i + 2] : Sub(Scale(p2, 2.0), p1);
      pieces_.push_back(MakePiece(p0, p1, p2, p3));
    }
  }

  // The stretches every piece is cut into: a straight segment is one; a
  // spline piece is cut into about two parts a step, whose chords add up
  // to its arc.
  double Tabulate(double step, std::vector<Stretch>* stretchesOut) const {
    double arcLength = 0.0;
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
      if (!smooth_) {
        const double d = Norm(Sub(points_[i + 1], points_[i]));
        stretchesOut->push_back({i, 0.0, 1.0, arcLength, arcLength + d});
        arcLength += d;
        continue;
      }
      const Piece& piece = pieces_[i];
      const double chord = Norm(Sub(piece.p[2], piece.p[1]));
      const std::size_t partCount = static_cast<std::size_t>(std::ceil(2.0 * chord / step)) + 4;
      Vec3 previous = piece.p[1];
      double t0 = piece.t[1];
      for (std::size_t j = 1; j <= partCount; ++j) {
        const double t1 = j == partCount ? piece.t[2]
                                         : piece.t[1] + (piece.t[2] - piece.t[1]) * static_cast<double>(j) /
                                                            static_cast<double>(partCount);
        Vec3 pos;
        Vec3 deriv;
        Evaluate(piece, t1, &pos, &deriv);
        const double d = Norm(Sub(pos, previous));
        stretchesOut->push_back({i, t0, t1, arcLength, arcLength + d});
        arcLength += d;
        previous = pos;
        t0 = t1;
      }
    }
    return arcLength;
  }

  // Position and unit tangent at arc s within the stretch.
  void At(const Stretch& st, double s, Vec3* posOut, Vec3* tangentOut) const {
    const double length = st.arc1 - st.arc0;
    const double f = length > 0.0 ? std::min(std::max((s - st.arc0) / length, 0.0), 1.0) : 0.0;
    if (!smooth_) {
      const Vec3 a = points_[st.piece];
      const Vec3 b = points_[st.piece + 1];
      *posOut = Add(a, Scale(Sub(b, a), f));
      *tangentOut = Unit(Sub(b, a));
      return;
    }
    Vec3 deriv;
    Evaluate(pieces_[st.piece], st.t0 + f * (st.t1 - st.t0), posOut, &deriv);
    *tangentOut = Unit(deriv);
  }

 private:
  std::vector<Vec3> points_;
  bool smooth_;
  std::vector<Piece> pieces_;
};

// The first normal: up, or the default, made perpendicular to the tangent.
bool FirstNormal(const std::optional<Vec3>& up, const Vec3& tangent, Vec3* normalOut) {
  Vec3 a = up.value_or(Vec3{0.0, -1.0, 0.0});
  if (!up && std::fabs(Dot(a, tangent)) > std::cos(25.0 * 3.14159265358979323846 / 180.0)) {
    a = {0.0, 0.0, 1.0};
  }
  const Vec3 r = Sub(a, Scale(tangent, Dot(a, tangent)));
  if (!(Norm(r) > 1e-6 * Norm(a))) {
    return false;
  }
  *normalOut = Unit(r);
  return true;
}

// The double reflection: the frame at x0 carried to x1 with tangent t1.
Vec3 Carry(const Vec3& x0, const Vec3& t0, const Vec3& r0, const Vec3& x1, const Vec3& t1) {
  const Vec3 v1 = Sub(x1, x0);
  const double c1 = Dot(v1, v1);
  Vec3 rL = r0;
  Vec3 tL = t0;
  if (c1 > 0.0) {
    rL = Sub(r0, Scale(v1, 2.0 / c1 * Dot(v1, r0)));
    tL = Sub(t0, Scale(v1, 2.0 / c1 * Dot(v1, t0)));
  }
  const Vec3 v2 = Sub(t1, tL);
  const double c2 = Dot(v2, v2);
  Vec3 r1 = c2 > 0.0 ? Sub(rL, Scale(v2, 2.0 / c2 * Dot(v2, rL))) : rL;
  // Rounding alone moves r1 off the perpendicular; put it back so that the
  // frames stay orthonormal however long the curve.
  r1 = Sub(r1, Scale(t1, Dot(r1, t1)));
  return Unit(r1);
}

}  // namespace

Status FramesAlong(const Centreline& centreline, const char* name, double step, long long maxSamples,
                   std::vector<CentrelineFrame>* framesOut) {
  if (centreline.count < 0 || (centreline.count > 0 && centreline.points == nullptr)) {
    return Refuse(StatusCode::InvalidArgument, "%s.points: null or a negative count", name);
  }
  if (centreline.shape != PathShape::Straight && centreline.shape != PathShape::Smooth) {
    return Refuse(StatusCode::InvalidArgument, "%s.shape: is not Straight or Smooth", name);
  }
  if (!IsPositiveFinite(step)) {
    return Refuse(StatusCode::InvalidArgument, "%s: the step must be finite and > 0 (is %g)", name, step);
  }
  if (centreline.up && !IsFinite(*centreline.up)) {
    return Refuse(StatusCode::InvalidArgument, "%s.up: is not finite", name);
  }
  std::vector<Vec3> points;
  double chords = 0.0;
  for (int i = 0; i < centreline.count; ++i) {
    const Vec3 p = centreline.points[i];
    if (!IsFinite(p)) {
      return Refuse(StatusCode::InvalidArgument, "%s.points[%d]: is not finite", name, i);
    }
    if (!points.empty() && p.x == points.back().x && p.y == points.back().y && p.z == points.back().z) {
      continue;
    }
    if (!points.empty()) {
      chords += Norm(Sub(p, points.back()));
    }
    points.push_back(p);
  }
  if (points.size() < 2) {
    return Refuse(StatusCode::InvalidArgument, "%s.points: fewer than two distinct points", name);
  }
  // Coordinates this large leave the double range in the spline's blends.
  if (!(chords <= 1e150)) {
    return Refuse(StatusCode::InvalidArgument, "%s.points: too far apart to interpolate", name);
  }
  // Any curve through the points in their order is at least as long as
  // the polyline: a centreline too long for the limit is refused before
  // its table is built.
  if (SamplesAlong(chords, step, maxSamples) < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%s: %.6g mm long at a step of %g mm gives more samples than the output limit allows", name,
                  chords, step);
  }
  const Curve curve(std::move(points), centreline.shape == PathShape::Smooth);
  std::vector<Stretch> stretches;
  const double arcLength = curve.Tabulate(step, &stretches);
  const long long sampleCount = SamplesAlong(arcLength, step, maxSamples);
  if (sampleCount < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%s: %.6g mm long at a step of %g mm gives more samples than the output limit allows", name,
                  arcLength, step);
  }
  const double offset = 0.5 * (arcLength - static_cast<double>(sampleCount - 1) * step);
  std::vector<CentrelineFrame> frames(static_cast<std::size_t>(sampleCount));
  std::size_t k = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double s = std::min(std::max(offset + static_cast<double>(i) * step, 0.0), arcLength);
    while (k + 1 < stretches.size() && stretches[k].arc1 < s) {
      ++k;
    }
    CentrelineFrame& frame = frames[i];
    curve.At(stretches[k], s, &frame.position, &frame.tangent);
    frame.arc = s;
  }
  if (!FirstNormal(centreline.up, frames[0].tangent, &frames[0].normal)) {
    return Refuse(StatusCode::InvalidArgument, "%s.up: lies along the first tangent", name);
  }
  for (std::size_t i = 1; i < frames.size(); ++i) {
    frames[i].normal = Carry(frames[i - 1].position, frames[i - 1].tangent, frames[i - 1].normal,
                             frames[i].position, frames[i].tangent);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    CentrelineFrame& frame = frames[i];
    frame.lateral = Cross(frame.normal, frame.tangent);
    if (!IsFinite(frame.position) || !IsFinite(frame.tangent) || !IsFinite(frame.normal)) {
      return Refuse(StatusCode::InvalidArgument,
                    "%s.points: too large to interpolate (sample %zu is not finite)", name, i);
    }
  }
  framesOut->swap(frames);
  return Status{};
}

}  // namespace mpr::reformat::detail

namespace mpr::reformat {

Status SampleCentreline(const Centreline& centreline, double step, std::vector<CentrelineFrame>* frames,
                        long long maxSamples) {
  return detail::Guarded([&]() -> Status {
    if (frames == nullptr) {
      return detail::Invalid("frames", "is null");
    }
    if (maxSamples < 1) {
      return detail::Refuse(StatusCode::InvalidArgument, "maxSamples: must be at least 1 (is %lld)",
                            maxSamples);
    }
    return detail::FramesAlong(centreline, "centreline", step, maxSamples, frames);
  });
}

}  // namespace mpr::reformat
