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

// The largest distance between the true offset of `source` and the piece `fit`, both ways, by
// sampling.
double fitError(const Piece& source, const Piece& fit, double distance) {
  QVector<P> drawn, wanted;
  for (int i = 0; i <= 96; ++i) {
    drawn.append(pointAt(fit, i / 96.0));
    wanted.append(offsetPointAt(source, i / 96.0, distance));
  }
  double worst = 0;
  for (int i = 0; i <= 96; i += 3) {
    worst = std::max(worst, distanceToPolyline(wanted[i], drawn));
    worst = std::max(worst, distanceToPolyline(drawn[i], wanted));
  }
  return worst;
}

// The cubic from p0 leaving along u0 to p3 arriving along u1 (unit directions) whose two handle
// lengths fit the points q best in the least-squares sense; the points' parameters start at t
// and are moved to their nearest points on the fit (Newton steps) between rounds. `alpha` and
// `beta` hold the handle lengths to fall back on.
Piece fitCubic(P p0, P u0, P p3, P u1, const QVector<P>& q, QVector<double> t, double alpha,
               double beta) {
  Piece c{true, p0, p0 + u0 * alpha, p3 - u1 * beta, p3};
  for (int round = 0; round < 6; ++round) {
    double aa = 0, ab = 0, bb = 0, ar = 0, br = 0;
    for (int i = 0; i < q.size(); ++i) {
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
    c = {true, p0, p0 + u0 * alpha, p3 - u1 * beta, p3};
    for (int i = 0; i < q.size(); ++i) {
      const double r = 1 - t[i];
      const P d2 = (c.c2 - c.c1 * 2 + c.a) * (6 * r) + (c.b - c.c2 * 2 + c.c1) * (6 * t[i]);
      const P d1 = derivativeAt(c, t[i]), off = pointAt(c, t[i]) - q[i];
      const double den = dot(d1, d1) + dot(off, d2);
      if (std::abs(den) > 1e-12) t[i] = std::clamp(t[i] - dot(off, d1) / den, 0.0, 1.0);
    }
  }
  return c;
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
  // The end points and directions of the offset are exact; the handles are fitted.
  QVector<P> q;
  QVector<double> t;
  for (int i = 1; i < 16; ++i) {
    t.append(i / 16.0);
    q.append(offsetPointAt(s, i / 16.0, distance));
  }
  const Piece fit = fitCubic(p0, u0, p3, u1, q, t, length(s.c1 - s.a), length(s.b - s.c2));
  if (depth < 6 && fitError(s, fit, distance) > tolerance) {
    Piece first, second;
    splitPiece(s, &first, &second);
    offsetPiece(first, distance, tolerance, depth + 1, out);
    offsetPiece(second, distance, tolerance, depth + 1, out);
    return;
  }
  out->append(fit);
}

// The parameter of the point of `p` nearest to x.
double nearestParameter(const Piece& p, P x) {
  double best = 0, bestDistance = 1e300;
  for (int i = 0; i <= 400; ++i) {
    const double d = length(pointAt(p, i / 400.0) - x);
    if (d < bestDistance) bestDistance = d, best = i / 400.0;
  }
  double lo = std::max(0.0, best - 1 / 400.0), hi = std::min(1.0, best + 1 / 400.0);
  for (int i = 0; i < 60; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (length(pointAt(p, m1) - x) < length(pointAt(p, m2) - x)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return (lo + hi) / 2;
}

// The part of a curve from its start to parameter t.
Piece head(const Piece& p, double t) {
  const P ab = p.a + (p.c1 - p.a) * t, bc = p.c1 + (p.c2 - p.c1) * t, cd = p.c2 + (p.b - p.c2) * t;
  const P abc = ab + (bc - ab) * t, bcd = bc + (cd - bc) * t;
  return {true, p.a, ab, abc, abc + (bcd - abc) * t};
}

// Moves the end of `p` to x, a point on or near the line of its end direction: a line is
// lengthened or shortened; a curve is cut at its point nearest to x, or lengthened.
void moveEnd(Piece* p, P x, bool lengthen) {
  if (!p->curve) {
    p->b = p->c2 = x;
    return;
  }
  if (!lengthen) {
    *p = head(*p, nearestParameter(*p, x));
    p->c2 += x - p->b;
    p->b = x;
    return;
  }
  // Lengthened: refitted to its own course followed by the straight run on to x.
  QVector<P> q;
  QVector<double> t;
  const double tail = length(x - p->b);
  const double whole = length(p->b - p->a) + tail;
  for (int i = 1; i < 24; ++i) {
    q.append(pointAt(*p, i / 24.0));
    t.append(i / 24.0 * (1 - tail / whole));
  }
  for (int i = 1; i < 4; ++i) {
    q.append(p->b + (x - p->b) * (i / 4.0));
    t.append(1 - tail / whole * (1 - i / 4.0));
  }
  *p = fitCubic(p->a, startDirection(*p), x, endDirection(*p), q, t, length(p->c1 - p->a),
                length(p->b - p->c2));
}

void moveStart(Piece* p, P x, bool lengthen) {
  Piece r{p->curve, p->b, p->c2, p->c1, p->a};
  moveEnd(&r, x, lengthen);
  *p = {r.curve, r.b, r.c2, r.c1, r.a};
  if (!p->curve) p->c1 = p->a;
}

// Joins the end of `a` and the start of `b` at their mitre: where the lines of their end
// directions meet, each lengthened to it or cut back to it.
void join(Piece* a, Piece* b) {
  const P pa = a->b, pb = b->a;
  if (length(pa - pb) < 1e-9) {
    b->a = pa;
    if (!b->curve) b->c1 = pa;
    return;
  }
  const P ta = endDirection(*a), tb = startDirection(*b);
  const double den = cross(ta, tb);
  double s = 0, u = 0;
  bool mitre = false;
  if (std::abs(den) > 1e-9) {
    s = cross(pb - pa, tb) / den;
    u = cross(pb - pa, ta) / den;
    // A mitre longer than a few units would be a spike.
    mitre = std::abs(s) < 5 && std::abs(u) < 5;
  }
  if (!mitre) {
    const P meet = (pa + pb) / 2;
    moveEnd(a, meet, false);
    moveStart(b, meet, false);
    return;
  }
  const P meet = pa + ta * s;
  moveEnd(a, meet, s > 0);
  moveStart(b, meet, u < 0);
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
