#pragma once
// An outline flattened into straight edges once, so that many point-in-outline questions are
// answered quickly, with the very answers of QPainterPath::contains on the original outline.
//
// Why it agrees exactly: every flattened edge lies within a known distance of its curve, and
// QPainterPath::contains is itself exact to about a thousandth of a unit. A point farther than
// both from every edge has the same winding number for the edges as for the curve, so the edges
// decide it; a point nearer than that (on or next to the outline) and a point on a row that
// grazes a curve's turning point are handed to QPainterPath::contains itself. Overlap measures
// and hover tests rely on this to give the same results as the plain QPainterPath would.
//
// Coordinates are those of the path (any units). Value type; no thread restrictions.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <vector>

namespace kit {

class FlattenedPath {
 public:
  FlattenedPath() = default;
  explicit FlattenedPath(const QPainterPath& path);

  const QPainterPath& path() const { return m_path; }
  bool isEmpty() const { return m_path.isEmpty(); }
  // The path's tight bounds (QPainterPath::boundingRect), computed once.
  QRectF boundingRect() const { return m_bounds; }
  // Number of straight edges (for tests and benchmarks).
  int edgeCount() const { return int(m_edges.size()); }

  // Same answer as path().contains(p).
  bool contains(const QPointF& p) const;

  // Containment of every grid point (xs[i], ys[j]), as path().contains would answer it, into
  // out[j * xs.size() + i] (0 or 1). Both coordinate lists must be ascending. Costs about one
  // pass over the edges plus one step per point, instead of a full walk of the outline per point.
  void containsGrid(const std::vector<double>& xs, const std::vector<double>& ys,
                    std::vector<std::uint8_t>& out) const;

  // Points closer to an edge than this are decided by QPainterPath::contains.
  static double uncertaintyBand();

 private:
  struct Edge {
    double x0, y0, x1, y1;
  };
  // A turning point in y inside a curve: on a row through it the exact test is used from the
  // curve's leftmost x on, as QPainterPath's own subdivision is not reliable there.
  struct TurningPoint {
    double y;
    double minX;
  };

  void addCurve(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3);
  void addEdge(const QPointF& a, const QPointF& b);

  QPainterPath m_path;
  QRectF m_bounds;
  QRectF m_controlBounds;
  bool m_windingFill = false;
  std::vector<Edge> m_edges;
  std::vector<TurningPoint> m_turningPoints;
};

}  // namespace kit
