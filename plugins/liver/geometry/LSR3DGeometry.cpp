/*
 * Builds the 3D liver view's artwork once and supplies the helpers its outline builders write in.
 * Thin wrappers forward to kit::Path factories, and counted aborts the process when a run cannot
 * be given the requested element counts. cubicThrough and stroke cut curves and closed outlines
 * into the edges and contours that faces share. The constructor runs the segment builder and then
 * the vessel builder, which also fills the band spur points, and converts each path to a
 * QPainterPath once so painting never repeats it.
 */
#include "LSR3DGeometry.h"

#include <cmath>

#include "LSR3DOutlineBuilding.h"

namespace lsr {

namespace outline3d {

E smooth(std::initializer_list<P> points, P startDirection, P endDirection) {
  return E::smooth(QVector<P>(points), startDirection, endDirection);
}

E curve(P a, P c1, P c2, P b) {
  return E::curve(a, c1, c2, b);
}

E line(P a, P b) {
  return E::line(a, b);
}

E reaching(P a, P da, P b, P db, bool vertical, double extreme) {
  return E::curveReaching(a, da, b, db, vertical, extreme);
}

// withCounts takes lines before curves, the reverse of this function's order; a mismatch is fatal,
// so a wrong count in a builder halts on first use instead of shifting the element numbers
// contours refer to.
E counted(const E& run, int curves, int lines) {
  const E out = run.withCounts(lines, curves);
  const E::Counts c = out.counts();
  if (c.curves != curves || c.lines != lines) {
    qFatal("3D liver outline: a run of %d curves and %d lines cannot be drawn with %d and %d",
           c.curves, c.lines, curves, lines);
  }
  return out;
}

TwoPieces split(const E& oneCurve, double t) {
  const E::Element& e = oneCurve.elements().first();
  TwoPieces out;
  E::splitCurve(oneCurve.start(), e.c1, e.c2, e.p, t, &out.first, &out.second);
  return out;
}

ThreePieces cubicThrough(P p0, P p1, P p2, P p3) {
  const E whole = E::interpolating(p0, p1, p2, p3);
  // The parameters interpolating() passes the inner points at (chord length).
  const double d1 = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
  const double d2 = d1 + std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
  const double d3 = d2 + std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
  // Chord-length parameters: for chords of lengths 1, 1 and 2, d3 is 4, so t1 is 0.25 and t2 is
  // 0.5.
  const double t1 = d1 / d3, t2 = d2 / d3;
  const TwoPieces a = split(whole, t1);
  // t2 rescaled into the second piece's own range: with t1 = 0.25 and t2 = 0.5 the split falls at
  // 0.25 / 0.75 = 1/3.
  const TwoPieces b = split(a.second, (t2 - t1) / (1 - t1));
  ThreePieces out{a.first, b.first, b.second};
  // Land exactly on the given points (the splits land within rounding of them).
  out.first = E::curve(p0, out.first.elements().first().c1, out.first.elements().first().c2, p1);
  out.second = E::curve(p1, out.second.elements().first().c1, out.second.elements().first().c2, p2);
  out.third = E::curve(p2, out.third.elements().first().c1, out.third.elements().first().c2, p3);
  return out;
}

E face(std::initializer_list<E> runs) {
  return E::closedOutline(runs);
}

E stroke(const E& outline, int first, int count) {
  QVector<E::Element> drawn;
  for (const E::Element& e : outline.elements()) {
    if (e.kind == E::Line || e.kind == E::Curve) drawn.append(e);
  }
  const int n = int(drawn.size());
  // The start of element i (1-based) is the end of element i - 1, or the outline's start.
  const int startIndex = (first - 2 + n) % n;
  const P start = first == 1 ? outline.start() : drawn.at(startIndex).p;
  E out;
  out.moveTo(start);
  for (int k = 0; k < count; ++k) {
    const E::Element& e = drawn.at((first - 1 + k) % n);
    if (e.kind == E::Line) {
      out.lineTo(e.p);
    } else {
      out.curveTo(e.c1, e.c2, e.p);
    }
  }
  return out;
}

E strokeBackwards(const E& outline, int first, int count) {
  return E::openStroke(stroke(outline, first, count).reversed());
}

}  // namespace outline3d

const LSR3DGeometry& LSR3DGeometry::shared() {
  // Function-local static, so construction happens once, on the first call, and the language makes
  // that initialization thread-safe.
  static const LSR3DGeometry geometry;
  return geometry;
}

LSR3DGeometry::LSR3DGeometry() {
  m_segments = outline3d::buildSegments();
  // The vessel builder writes the spur points that bandSpurs() later returns.
  m_vessels = outline3d::buildVessels(&m_spurs);
  for (Segment& s : m_segments) {
    for (SegmentPath& p : s.paths) p.painterPath = p.path.toPainterPath();
  }
  for (VesselPath& v : m_vessels) v.painterPath = v.path.toPainterPath();
}

}  // namespace lsr
