#include "LSR3DEdgeBand.h"

#include <QVector>
#include <algorithm>
#include <array>
#include <cmath>

namespace lsr {

namespace {

using P = QPointF;

// One element of a run with its start point.
struct Piece {
  bool curve = false;
  P a, c1, c2, b;
};

double length(P v) {
  return std::hypot(v.x(), v.y());
}

P unit(P v) {
  const double l = length(v);
  return l > 0 ? v / l : P();
}

double cross(P u, P v) {
  return u.x() * v.y() - u.y() * v.x();
}

double dot(P u, P v) {
  return u.x() * v.x() + u.y() * v.y();
}

P leftNormal(P direction) {
  return P(-direction.y(), direction.x());
}

P pointAt(const Piece& s, double t) {
  if (!s.curve) return s.a + (s.b - s.a) * t;
  const double r = 1 - t;
  return s.a * (r * r * r) + s.c1 * (3 * r * r * t) + s.c2 * (3 * r * t * t) + s.b * (t * t * t);
}

P derivativeAt(const Piece& s, double t) {
  if (!s.curve) return s.b - s.a;
  const double r = 1 - t;
  return (s.c1 - s.a) * (3 * r * r) + (s.c2 - s.c1) * (6 * r * t) + (s.b - s.c2) * (3 * t * t);
}

P startDirection(const Piece& s) {
  if (s.curve) {
    for (const P& c : {s.c1, s.c2, s.b}) {
      if (length(c - s.a) > 1e-12) return unit(c - s.a);
    }
  }
  return unit(s.b - s.a);
}

P endDirection(const Piece& s) {
  if (s.curve) {
    for (const P& c : {s.c2, s.c1, s.a}) {
      if (length(s.b - c) > 1e-12) return unit(s.b - c);
    }
  }
  return unit(s.b - s.a);
}

// The true offset of a piece at parameter t.
P offsetPointAt(const Piece& s, double t, double distance) {
  P d = unit(derivativeAt(s, t));
  if (d.isNull()) d = t < 0.5 ? startDirection(s) : endDirection(s);
  return pointAt(s, t) + leftNormal(d) * distance;
}

QVector<Piece> pieces(const kit::Path& run) {
  QVector<Piece> out;
  P from = run.start();
  for (const kit::Path::Element& e : run.elements()) {
    if (e.kind == kit::Path::Line) {
      out.append({false, from, from, e.p, e.p});
      from = e.p;
    } else if (e.kind == kit::Path::Curve) {
      out.append({true, from, e.c1, e.c2, e.p});
      from = e.p;
    }
  }
  return out;
}

void splitPiece(const Piece& s, Piece* first, Piece* second) {
  const P ab = (s.a + s.c1) / 2, bc = (s.c1 + s.c2) / 2, cd = (s.c2 + s.b) / 2;
  const P abc = (ab + bc) / 2, bcd = (bc + cd) / 2, m = (abc + bcd) / 2;
  *first = {true, s.a, ab, abc, m};
  *second = {true, m, bcd, cd, s.b};
}

double distanceToPolyline(P p, const QVector<P>& line) {
  double best = 1e300;
  for (int i = 1; i < line.size(); ++i) {
    const P a = line[i - 1], ab = line[i] - a;
    const double l2 = dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, length(p - (a + ab * t)));
  }
  return best;
}

// The largest distance from the true offset of `source` to the piece `fit`, by sampling.
double fitError(const Piece& source, const Piece& fit, double distance) {
  QVector<P> drawn;
  for (int i = 0; i <= 96; ++i) drawn.append(pointAt(fit, i / 96.0));
  double worst = 0;
  for (int i = 0; i <= 32; ++i) {
    worst = std::max(worst, distanceToPolyline(offsetPointAt(source, i / 32.0, distance), drawn));
  }
  return worst;
}

void offsetPiece(const Piece& s, double distance, double tolerance, int depth,
                 QVector<Piece>* out) {
  if (!s.curve) {
    const P n = leftNormal(unit(s.b - s.a)) * distance;
    out->append({false, s.a + n, s.a + n, s.b + n, s.b + n});
    return;
  }
  const P u0 = startDirection(s), u1 = endDirection(s);
  const P p0 = s.a + leftNormal(u0) * distance, p3 = s.b + leftNormal(u1) * distance;
  // Least squares for the two handle lengths, the end points and directions fixed; the samples'
  // parameters are then moved to their nearest points on the fit (Newton steps) and the fit
  // repeated.
  constexpr int kSamples = 15;
  std::array<P, kSamples> q;
  std::array<double, kSamples> t;
  for (int i = 0; i < kSamples; ++i) {
    t[i] = (i + 1) / double(kSamples + 1);
    q[i] = offsetPointAt(s, t[i], distance);
  }
  double alpha = length(s.c1 - s.a), beta = length(s.b - s.c2);
  for (int round = 0; round < 4; ++round) {
    double aa = 0, ab = 0, bb = 0, ar = 0, br = 0;
    for (int i = 0; i < kSamples; ++i) {
      const double r = 1 - t[i];
      const double b0 = r * r * r, b1 = 3 * r * r * t[i], b2 = 3 * r * t[i] * t[i],
                   b3 = t[i] * t[i] * t[i];
      const P rest = q[i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
      const P A = u0 * b1, B = u1 * (-b2);
      aa += dot(A, A), ab += dot(A, B), bb += dot(B, B), ar += dot(A, rest), br += dot(B, rest);
    }
    const double det = aa * bb - ab * ab;
    if (std::abs(det) > 1e-12) {
      const double fa = (ar * bb - br * ab) / det, fb = (br * aa - ar * ab) / det;
      if (fa > 0 && fb > 0) alpha = fa, beta = fb;
    }
    const Piece c{true, p0, p0 + u0 * alpha, p3 - u1 * beta, p3};
    for (int i = 0; i < kSamples; ++i) {
      // Second derivative of the fit at t.
      const double r = 1 - t[i];
      const P d2 = (c.c2 - c.c1 * 2 + c.a) * (6 * r) + (c.b - c.c2 * 2 + c.c1) * (6 * t[i]);
      const P d1 = derivativeAt(c, t[i]), off = pointAt(c, t[i]) - q[i];
      const double den = dot(d1, d1) + dot(off, d2);
      if (std::abs(den) > 1e-12) t[i] = std::clamp(t[i] - dot(off, d1) / den, 0.0, 1.0);
    }
  }
  const Piece fit{true, p0, p0 + u0 * alpha, p3 - u1 * beta, p3};
  if (depth < 6 && fitError(s, fit, distance) > tolerance) {
    Piece first, second;
    splitPiece(s, &first, &second);
    offsetPiece(first, distance, tolerance, depth + 1, out);
    offsetPiece(second, distance, tolerance, depth + 1, out);
    return;
  }
  out->append(fit);
}

// Joins the end of `a` and the start of `b` at their mitre.
void join(Piece* a, Piece* b) {
  const P pa = a->b, pb = b->a;
  if (length(pa - pb) < 1e-9) {
    b->a = pa;
    return;
  }
  const P ta = endDirection(*a), tb = startDirection(*b);
  const double den = cross(ta, tb);
  P meet = (pa + pb) / 2;
  if (std::abs(den) > 1e-9) {
    const double s = cross(pb - pa, tb) / den;
    // A mitre longer than a few units would be a spike: meet halfway instead.
    if (std::abs(s) < 5) meet = pa + ta * s;
  }
  if (a->curve) a->c2 += meet - pa;
  if (b->curve) b->c1 += meet - pb;
  if (!a->curve) a->c2 = meet;
  if (!b->curve) b->c1 = b->a = meet;
  a->b = meet;
  b->a = meet;
}

}  // namespace

kit::Path LSR3DEdgeBand::offsetRun(const kit::Path& run, double distance, bool closed,
                                   double tolerance) {
  QVector<Piece> out;
  for (const Piece& s : pieces(run)) offsetPiece(s, distance, tolerance, 0, &out);
  if (out.isEmpty()) return kit::Path();
  for (int i = 0; i + 1 < out.size(); ++i) join(&out[i], &out[i + 1]);
  if (closed) join(&out.last(), &out.first());
  kit::Path edge = kit::Path::line(out.first().a, out.first().a).slice(0, 0);
  for (const Piece& p : out) {
    if (p.curve) {
      edge.curveTo(p.c1, p.c2, p.b);
    } else {
      edge.lineTo(p.b);
    }
  }
  return edge;
}

double LSR3DEdgeBand::offsetError(const kit::Path& run, const kit::Path& offset, double distance) {
  const QVector<P> drawn = offset.sample(64);
  double worst = 0;
  for (const Piece& s : pieces(run)) {
    for (int i = 0; i <= 32; ++i) {
      worst = std::max(worst, distanceToPolyline(offsetPointAt(s, i / 32.0, distance), drawn));
    }
  }
  return worst;
}

}  // namespace lsr
