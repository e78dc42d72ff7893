/*
 * Represents an outline as a start point plus a list of Move, Line, Curve and Close elements,
 * where each element carries an end point and curves also carry two cubic Bézier control points.
 * Edge-building helpers set the start point directly, with no Move element, so that edges can be
 * chained with then; then aborts unless each edge begins where the previous one ends.
 * closedOutline and openStroke turn such a chain into a drawable shape by prepending a Move.
 * Transforming and splitting return new paths by value and leave the source unchanged.
 * toPainterPath and sample read the elements back in order, adding the start point when no leading
 * Move supplies it.
 */
#include "kit/Path.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

namespace {

// Points closer than this in both x and y count as the same point, so then and closedOutline
// accept joins with gaps up to 1e-6.
constexpr double kJoinTolerance = 1e-6;

// A zero vector yields a null point instead of a division by zero; smooth relies on this when it
// flattens a tangent in both axes.
QPointF normalized(QPointF v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 0 ? v / len : QPointF();
}

double dot(QPointF a, QPointF b) {
  return a.x() * b.x() + a.y() * b.y();
}

bool samePoint(QPointF a, QPointF b) {
  return std::abs(a.x() - b.x()) <= kJoinTolerance && std::abs(a.y() - b.y()) <= kJoinTolerance;
}

// For example, c=(5,-1) with a=(0,0) and b=(4,2) gives (4,0).
QPointF clampToBox(QPointF c, QPointF a, QPointF b) {
  return {std::clamp(c.x(), std::min(a.x(), b.x()), std::max(a.x(), b.x())),
          std::clamp(c.y(), std::min(a.y(), b.y()), std::max(a.y(), b.y()))};
}

QPointF lerp(QPointF a, QPointF b, double t) {
  return a + (b - a) * t;
}

}  // namespace

// The start point is set only while the path is empty, so a later sub-path's Move leaves the
// path's origin alone.
Path& Path::moveTo(QPointF p) {
  if (m_elements.isEmpty()) m_start = p;
  m_elements.append({Move, {}, {}, p});
  return *this;
}

Path& Path::lineTo(QPointF p) {
  m_elements.append({Line, {}, {}, p});
  return *this;
}

Path& Path::curveTo(QPointF c1, QPointF c2, QPointF p) {
  m_elements.append({Curve, c1, c2, p});
  return *this;
}

Path& Path::close() {
  m_elements.append({Close, {}, {}, {}});
  return *this;
}

Path Path::line(QPointF a, QPointF b) {
  Path e;
  e.m_start = a;
  return e.lineTo(b);
}

Path Path::polyline(std::initializer_list<QPointF> points) {
  return polyline(QVector<QPointF>(points));
}

Path Path::polyline(const QVector<QPointF>& points) {
  Path e;
  if (points.isEmpty()) return e;
  e.m_start = points.first();
  for (int i = 1; i < points.size(); ++i) e.lineTo(points[i]);
  return e;
}

// Each handle is a third of the chord long, whatever the lengths of da and db; for a=(0,0) and
// b=(3,0) both handles have length 1. da and db must be non-zero, because their lengths are
// divisors.
Path Path::hermite(QPointF a, QPointF da, QPointF b, QPointF db) {
  const double len = std::hypot(b.x() - a.x(), b.y() - a.y()) / 3;
  const double la = std::hypot(da.x(), da.y()), lb = std::hypot(db.x(), db.y());
  return curve(a, a + da * (len / la), b - db * (len / lb), b);
}

Path Path::curve(QPointF a, QPointF c1, QPointF c2, QPointF b) {
  Path e;
  e.m_start = a;
  return e.curveTo(c1, c2, b);
}

// Builds one curve per gap through every point; no points gives an empty path, and one point gives
// only a start point.
Path Path::smooth(const QVector<QPointF>& p, QPointF startDirection, QPointF endDirection) {
  Path e;
  const int n = int(p.size());
  if (n == 0) return e;
  e.m_start = p[0];
  if (n == 1) return e;

  // Tangent directions: along the neighbours' chord inside, level at a point where the run
  // turns back in x or y, so that no curve overshoots its end points.
  QVector<QPointF> d(n);
  for (int i = 1; i < n - 1; ++i) {
    QPointF v = p[i + 1] - p[i - 1];
    // A positive product means both neighbours lie on the same side in x, so p[i] is an x extreme.
    // For example, x values 0, 2, 1 give (0-2)*(1-2)=2, and the tangent is made level in x.
    if ((p[i - 1].x() - p[i].x()) * (p[i + 1].x() - p[i].x()) > 0) v.setX(0);
    if ((p[i - 1].y() - p[i].y()) * (p[i + 1].y() - p[i].y()) > 0) v.setY(0);
    d[i] = normalized(v);
  }
  // Ends: the neighbour's tangent reflected in the end chord (a circular end), unless given.
  auto endTangent = [&](QPointF chord, QPointF inner) {
    const QPointF c = normalized(chord);
    // With two points both tangents are the chord itself, so the single curve is straight.
    if (n == 2) return c;
    // The expression 2(c·inner)c − inner reflects the inner tangent across the chord direction.
    return normalized(2 * dot(c, inner) * c - inner);
  };
  d[0] = startDirection.isNull() ? endTangent(p[1] - p[0], d[1]) : normalized(startDirection);
  d[n - 1] =
      endDirection.isNull() ? endTangent(p[n - 1] - p[n - 2], d[n - 2]) : normalized(endDirection);

  for (int i = 0; i < n - 1; ++i) {
    const double len = std::hypot(p[i + 1].x() - p[i].x(), p[i + 1].y() - p[i].y());
    // Handles are a third of the segment length along the tangents. They are then clamped into the
    // box spanned by the segment's ends, so neither control point leaves it.
    const QPointF c1 = clampToBox(p[i] + d[i] * (len / 3), p[i], p[i + 1]);
    const QPointF c2 = clampToBox(p[i + 1] - d[i + 1] * (len / 3), p[i], p[i + 1]);
    e.curveTo(c1, c2, p[i + 1]);
  }
  return e;
}

// Close elements are skipped because they carry no point. An empty path ends where it starts.
QPointF Path::end() const {
  for (int i = int(m_elements.size()) - 1; i >= 0; --i) {
    if (m_elements[i].kind != Close) return m_elements[i].p;
  }
  return m_start;
}

Path Path::then(const Path& other) const {
  // On a gap the process is stopped through qFatal; the message prints the other path's start
  // first, then this path's end. The joined path keeps this path's start point.
  if (!samePoint(end(), other.start())) {
    qFatal("Path::then: edge from (%g, %g) does not continue (%g, %g)", other.start().x(),
           other.start().y(), end().x(), end().y());
  }
  Path e = *this;
  e.m_elements += other.m_elements;
  return e;
}

// Only Line and Curve elements are kept, so Move and Close elements are dropped and the whole path
// is reversed as one run. Each curve swaps its control points.
Path Path::reversed() const {
  Path e;
  e.m_start = end();
  QPointF from = m_start;
  QVector<Element> forward;
  for (const Element& el : m_elements) {
    if (el.kind == Line || el.kind == Curve) forward.append(el);
  }
  QVector<QPointF> starts;
  // starts[i] is where forward element i begins, and that point becomes the element's end once the
  // path is reversed.
  for (const Element& el : forward) {
    starts.append(from);
    from = el.p;
  }
  for (int i = int(forward.size()) - 1; i >= 0; --i) {
    const Element& el = forward[i];
    if (el.kind == Line) {
      e.lineTo(starts[i]);
    } else {
      e.curveTo(el.c2, el.c1, starts[i]);
    }
  }
  return e;
}

// Reflects the path across the vertical line x=axis; with axis 10, x=4 becomes 16. When keep is
// non-negative, vertices within keep of keepX stay in place. Control points are always reflected.
Path Path::mirrored(double axis, double keepX, double keep) const {
  auto mirrorVertex = [&](QPointF p) {
    if (keep >= 0 && std::abs(p.x() - keepX) <= keep) return p;
    return QPointF(2 * axis - p.x(), p.y());
  };
  auto mirrorControl = [&](QPointF p) { return QPointF(2 * axis - p.x(), p.y()); };
  Path e;
  e.m_start = mirrorVertex(m_start);
  for (const Element& el : m_elements) {
    Element m = el;
    if (el.kind != Close) m.p = mirrorVertex(el.p);
    if (el.kind == Curve) {
      m.c1 = mirrorControl(el.c1);
      m.c2 = mirrorControl(el.c2);
    }
    // A leading Move sets the start to its own mirrored point, just as moveTo does for an empty
    // path.
    if (el.kind == Move && e.m_elements.isEmpty()) e.m_start = m.p;
    e.m_elements.append(m);
  }
  return e;
}

Path Path::translated(QPointF offset) const {
  Path e = *this;
  e.m_start += offset;
  for (Element& el : e.m_elements) {
    el.p += offset;
    el.c1 += offset;
    el.c2 += offset;
  }
  return e;
}

// Copies elements from up to but not including to; both indices must lie within the element list.
// The start point becomes the end point of element from-1.
Path Path::slice(int from, int to) const {
  Path e;
  e.m_start = from == 0 ? m_start : m_elements.at(from - 1).p;
  for (int i = from; i < to; ++i) e.m_elements.append(m_elements.at(i));
  return e;
}

// Holds the start point followed by the end points of lines and curves. Moves after the first are
// not included.
QVector<QPointF> Path::vertices() const {
  QVector<QPointF> v{m_start};
  for (const Element& el : m_elements) {
    if (el.kind != Close && el.kind != Move) v.append(el.p);
  }
  return v;
}

Path Path::closedOutline(std::initializer_list<Path> edges, bool dropClosingLine) {
  return closedOutline(QVector<Path>(edges), dropClosingLine);
}

// edges must not be empty. The edges are joined with then, which aborts on any gap.
Path Path::closedOutline(const QVector<Path>& edges, bool dropClosingLine) {
  Path run = edges.first();
  for (int i = 1; i < edges.size(); ++i) run = run.then(edges[i]);
  Path out;
  out.moveTo(run.m_start);
  out.m_elements += run.m_elements;
  // A final line that only returns to the start is redundant, because the close already draws it.
  if (dropClosingLine && out.m_elements.last().kind == Line &&
      samePoint(out.m_elements.last().p, run.m_start)) {
    out.m_elements.removeLast();
  }
  return out.close();
}

Path Path::openStroke(const Path& edge) {
  Path out;
  out.moveTo(edge.m_start);
  out.m_elements += edge.m_elements;
  return out;
}

// Unlike then, nothing checks that the pieces continue, and the other path's start point is
// discarded.
Path Path::appended(const Path& other) const {
  Path out = *this;
  out.m_elements += other.m_elements;
  return out;
}

// Splits the curve by de Casteljau subdivision at t, and both halves share the point m. For
// example, with a=(0,0), c1=(1,0), c2=(2,0), b=(3,0) and t=0.5, m is (1.5,0).
void Path::splitCurve(QPointF a, QPointF c1, QPointF c2, QPointF b, double t, Path* first,
                      Path* second) {
  const QPointF ab = lerp(a, c1, t), bc = lerp(c1, c2, t), cd = lerp(c2, b, t);
  const QPointF abc = lerp(ab, bc, t), bcd = lerp(bc, cd, t);
  const QPointF m = lerp(abc, bcd, t);
  if (first) *first = curve(a, ab, abc, m);
  if (second) *second = curve(m, bcd, cd, b);
}

namespace {

QPointF pointAt(QPointF a, QPointF c1, QPointF c2, QPointF b, double t) {
  const double s = 1 - t;
  return a * (s * s * s) + c1 * (3 * s * s * t) + c2 * (3 * s * t * t) + b * (t * t * t);
}

}  // namespace

// Only the first element is used, read as a cubic from m_start. The 100 bisection steps assume
// that y crosses the requested height only once; the direction of travel is taken from the curve's
// end points.
void Path::splitAtY(double y, Path* first, Path* second) const {
  const Element& el = m_elements.first();
  const QPointF a = m_start;
  double lo = 0, hi = 1;
  const bool rising = pointAt(a, el.c1, el.c2, el.p, 1).y() > a.y();
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    const bool below = pointAt(a, el.c1, el.c2, el.p, mid).y() < y;
    if (below == rising) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  splitCurve(a, el.c1, el.c2, el.p, (lo + hi) / 2, first, second);
  // Land exactly on the requested height.
  if (first) first->m_elements.last().p.setY(y);
  if (second) second->m_start.setY(y);
}

// Samples the first curve at 20001 evenly spaced parameters and splits at the closest one. Because
// of the strict comparison, the earliest of equally close samples wins.
void Path::splitNear(QPointF p, Path* first, Path* second) const {
  const Element& el = m_elements.first();
  double best = 0, bestDistance = 1e300;
  for (int i = 0; i <= 20000; ++i) {
    const double t = i / 20000.0;
    const QPointF q = pointAt(m_start, el.c1, el.c2, el.p, t);
    const double d = std::hypot(q.x() - p.x(), q.y() - p.y());
    if (d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  }
  splitCurve(m_start, el.c1, el.c2, el.p, best, first, second);
}

Path Path::interpolating(QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
  const double d1 = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
  const double d2 = d1 + std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
  const double d3 = d2 + std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
  // Parameters follow chord length, so evenly spaced points give t1=1/3 and t2=2/3. The four
  // points must not all coincide, or d3 is zero.
  const double t1 = d1 / d3, t2 = d2 / d3;
  // Solve B(t1) = p1, B(t2) = p2 for the two control points.
  auto basis = [](double t) {
    const double s = 1 - t;
    return std::array<double, 4>{s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
  };
  const auto b1 = basis(t1), b2 = basis(t2);
  const QPointF r1 = p1 - p0 * b1[0] - p3 * b1[3];
  const QPointF r2 = p2 - p0 * b2[0] - p3 * b2[3];
  // Cramer's rule solves the 2x2 system for the unknown control points c1 and c2.
  const double det = b1[1] * b2[2] - b1[2] * b2[1];
  const QPointF c1 = (r1 * b2[2] - r2 * b1[2]) / det;
  const QPointF c2 = (r2 * b1[1] - r1 * b2[1]) / det;
  return curve(p0, c1, c2, p3);
}

// Changes element kinds and splits elements, without changing the shape, until the path has the
// requested number of lines and curves. The counts can still fall short when no straight curve or
// no element of the needed kind exists.
Path Path::withCounts(int lines, int curves) const {
  Path e = *this;
  // Start point of element i (for a close: the sub-path's start).
  auto starts = [&e]() {
    QVector<QPointF> s;
    QPointF from = e.m_start;
    for (const Element& el : e.m_elements) {
      s.append(from);
      if (el.kind != Close) from = el.p;
    }
    return s;
  };
  // A curve counts as straight when both control points lie within 1e-9 of the segment. A control
  // point whose projection falls outside the segment counts as off it.
  auto isStraight = [](QPointF a, const Element& el) {
    const QPointF ab = el.p - a;
    auto off = [&](QPointF c) {
      const QPointF ac = c - a;
      const double len = std::hypot(ab.x(), ab.y());
      if (len == 0) return std::hypot(ac.x(), ac.y());
      const double t = dot(ac, ab) / (len * len);
      return (t < -1e-9 || t > 1 + 1e-9) ? 1.0 : std::abs(ab.x() * ac.y() - ab.y() * ac.x()) / len;
    };
    return off(el.c1) < 1e-9 && off(el.c2) < 1e-9;
  };
  auto count = [&e](Kind k) {
    return int(std::count_if(e.m_elements.begin(), e.m_elements.end(),
                             [k](const Element& el) { return el.kind == k; }));
  };
  // Surplus lines: the shortest become straight curves.
  while (count(Line) > lines) {
    const QVector<QPointF> s = starts();
    int best = -1;
    double bestLength = 1e300;
    for (int i = 0; i < e.m_elements.size(); ++i) {
      if (e.m_elements[i].kind != Line) continue;
      const QPointF d = e.m_elements[i].p - s[i];
      if (std::hypot(d.x(), d.y()) < bestLength) {
        bestLength = std::hypot(d.x(), d.y());
        best = i;
      }
    }
    Element& el = e.m_elements[best];
    // Control points at the thirds of the line keep the same straight segment.
    el = {Curve, lerp(s[best], el.p, 1.0 / 3), lerp(s[best], el.p, 2.0 / 3), el.p};
  }
  // Surplus curves that are straight become lines.
  while (count(Curve) > curves && count(Line) < lines) {
    const QVector<QPointF> s = starts();
    int found = -1;
    for (int i = 0; i < e.m_elements.size() && found < 0; ++i) {
      if (e.m_elements[i].kind == Curve && isStraight(s[i], e.m_elements[i])) found = i;
    }
    if (found < 0) break;
    e.m_elements[found] = {Line, {}, {}, e.m_elements[found].p};
  }
  // Missing elements: split the longest of their kind.
  auto splitLongest = [&](Kind k) {
    const QVector<QPointF> s = starts();
    int best = -1;
    double bestLength = -1;
    for (int i = 0; i < e.m_elements.size(); ++i) {
      const Element& el = e.m_elements[i];
      if (el.kind != k) continue;
      double len = std::hypot(el.p.x() - s[i].x(), el.p.y() - s[i].y());
      if (k == Curve) {
        // A curve's length is estimated by the length of its control polygon.
        len = std::hypot(el.c1.x() - s[i].x(), el.c1.y() - s[i].y()) +
              std::hypot(el.c2.x() - el.c1.x(), el.c2.y() - el.c1.y()) +
              std::hypot(el.p.x() - el.c2.x(), el.p.y() - el.c2.y());
      }
      if (len > bestLength) {
        bestLength = len;
        best = i;
      }
    }
    if (best < 0) return false;
    const Element el = e.m_elements[best];
    if (k == Line) {
      // The new midpoint line is inserted before the longest line, which keeps its end point, so
      // together they cover the original segment.
      e.m_elements.insert(best, {Line, {}, {}, lerp(s[best], el.p, 0.5)});
    } else {
      Path first, second;
      splitCurve(s[best], el.c1, el.c2, el.p, 0.5, &first, &second);
      e.m_elements[best] = second.m_elements.first();
      e.m_elements.insert(best, first.m_elements.first());
    }
    return true;
  };
  while (count(Line) < lines && splitLongest(Line)) {
  }
  while (count(Curve) < curves && splitLongest(Curve)) {
  }
  return e;
}

// Handles point along the unit tangents and are k times the chord long. Bisection on k in [0.01,
// 2] looks for the k at which the bounds along the chosen axis reach extreme, which assumes the
// bounds grow with k. When extreme is out of reach, the result ends near one limit of that range.
Path Path::curveReaching(QPointF a, QPointF da, QPointF b, QPointF db, bool vertical,
                         double extreme) {
  da = normalized(da);
  db = normalized(db);
  const double chord = std::hypot(b.x() - a.x(), b.y() - a.y());
  auto reach = [&](double k) { return curve(a, a + da * (k * chord), b - db * (k * chord), b); };
  auto extent = [&](const Path& c, bool upper) {
    const QRectF r = c.tightBounds();
    return vertical ? (upper ? r.bottom() : r.top()) : (upper ? r.right() : r.left());
  };
  const double ends = vertical ? std::max(a.y(), b.y()) : std::max(a.x(), b.x());
  // When extreme is not below the larger end coordinate, the maximum side of the bounds is
  // matched; otherwise the minimum side is matched.
  const bool upper = extreme > ends - 1e-9;
  // The extent grows with the handles' length; bisect on it.
  double lo = 0.01, hi = 2.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    const double x = extent(reach(mid), upper);
    if (upper ? x < extreme : x > extreme) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return reach((lo + hi) / 2);
}

Path::Counts Path::counts() const {
  Counts c;
  for (const Element& el : m_elements) {
    switch (el.kind) {
      case Move:
        ++c.moves;
        break;
      case Line:
        ++c.lines;
        break;
      case Curve:
        ++c.curves;
        break;
      case Close:
        ++c.closes;
        break;
    }
  }
  return c;
}

// Returns false when a Move follows an unclosed sub-path, when the last sub-path is left open, or
// when there are no elements.
bool Path::isClosed() const {
  bool open = false;
  for (const Element& el : m_elements) {
    if (el.kind == Move) {
      if (open) return false;
      open = true;
    } else if (el.kind == Close) {
      open = false;
    }
  }
  return !open && !m_elements.isEmpty();
}

QPainterPath Path::toPainterPath() const {
  QPainterPath path;
  // With winding fill, overlapping sub-paths fill as one shape.
  path.setFillRule(Qt::WindingFill);
  // Edge paths have no leading Move, so their start point is added here.
  if (m_elements.isEmpty() || m_elements.first().kind != Move) path.moveTo(m_start);
  for (const Element& el : m_elements) {
    switch (el.kind) {
      case Move:
        path.moveTo(el.p);
        break;
      case Line:
        path.lineTo(el.p);
        break;
      case Curve:
        path.cubicTo(el.c1, el.c2, el.p);
        break;
      case Close:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

// Adds perCurve points per element and leaves out each element's first point to avoid duplicates;
// a Close samples back to its sub-path's start. For a line from (0,0) to (4,0) with perCurve=2,
// the result is (0,0), (2,0), (4,0).
QVector<QPointF> Path::sample(int perCurve) const {
  QVector<QPointF> out;
  QPointF from = m_start, subStart = m_start;
  if (m_elements.isEmpty() || m_elements.first().kind != Move) out.append(m_start);
  for (const Element& el : m_elements) {
    switch (el.kind) {
      case Move:
        from = subStart = el.p;
        out.append(from);
        break;
      case Line:
      case Close: {
        const QPointF to = el.kind == Line ? el.p : subStart;
        for (int i = 1; i <= perCurve; ++i) out.append(lerp(from, to, double(i) / perCurve));
        from = to;
        break;
      }
      case Curve:
        for (int i = 1; i <= perCurve; ++i) {
          const double t = double(i) / perCurve, s = 1 - t;
          out.append(from * (s * s * s) + el.c1 * (3 * s * s * t) + el.c2 * (3 * s * t * t) +
                     el.p * (t * t * t));
        }
        from = el.p;
        break;
    }
  }
  return out;
}

}  // namespace kit
