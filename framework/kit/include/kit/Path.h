#pragma once
// A bezier outline of a diagram as plain data: the ordered list of its elements (moves,
// straight lines, cubic curves, closes) in the diagram's design units (y upwards by convention;
// the type itself has no orientation).
//
// A diagram keeps its geometry as data so that its regions, its artwork and its hit areas are
// built from the same edges: an edge shared by two outlines is one Path, appended forwards to one
// and `reversed()` to the other, so both run along literally the same curve.
//
// Two kinds of value share this type:
// - an edge: an open run that starts at `start()` and holds only lines and curves (no move);
// - an outline: one or more sub-paths, each a move followed by lines and curves and, when
//   closed, a close.
// The builders below say which they return and which they expect.
//
// Element counts are taken from this list, never from QPainterPath (which adds a line of its own
// when it closes a sub-path). Value type, cheap to copy; no thread restrictions. Operations that
// join edges (`then`, `closedOutline`) stop the program when the edges do not meet (within a
// millionth of a unit): a diagram's geometry is fixed data, so that is a programming error.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <initializer_list>

namespace kit {

class Path {
 public:
  enum Kind { Move, Line, Curve, Close };
  struct Element {
    Kind kind;
    QPointF c1, c2;  // control points of a curve
    QPointF p;       // end point (unused for Close)
    friend bool operator==(const Element&, const Element&) = default;
  };
  struct Counts {
    int moves = 0, lines = 0, curves = 0, closes = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };

  Path() = default;

  // --- Building a path element by element -------------------------------------------------
  Path& moveTo(QPointF p);
  Path& lineTo(QPointF p);
  Path& curveTo(QPointF c1, QPointF c2, QPointF p);
  Path& close();

  // --- Edges: open runs that start at `start()` and carry no move of their own ---------------
  // A straight edge from a to b.
  static Path line(QPointF a, QPointF b);
  // Straight edges through the points in turn.
  static Path polyline(std::initializer_list<QPointF> points);
  static Path polyline(const QVector<QPointF>& points);
  // One cubic curve from a to b.
  static Path curve(QPointF a, QPointF c1, QPointF c2, QPointF b);
  // One curve from a to b leaving along da and arriving along db, handles a third of the chord.
  static Path hermite(QPointF a, QPointF da, QPointF b, QPointF db);
  // A curve through every point in turn, smooth at the inner points and cornered at the two
  // ends. Each curve stays inside the box spanned by its two end points, so the run's extent is
  // the extent of its points and it turns back only at a point. Optional end directions (zero
  // for none) set the tangent at the first and the last point.
  static Path smooth(const QVector<QPointF>& points, QPointF startDirection = {},
                     QPointF endDirection = {});

  // This edge followed by `other`, which must start where this one ends (else the program stops).
  Path then(const Path& other) const;
  // The same run backwards: same curves, opposite direction.
  Path reversed() const;
  // Mirror image in the vertical line x = axis. Points within `keep` of `keepX` stay where they
  // are, so points on a divide that lies beside the mirror axis stay shared by both halves.
  Path mirrored(double axis, double keepX = 0, double keep = -1) const;
  // The same path moved by `offset`.
  Path translated(QPointF offset) const;
  // The part of an edge from its vertex `from` to its vertex `to` (vertex 0 is the start);
  // 0 <= from <= to <= number of elements.
  Path slice(int from, int to) const;
  // The edge's vertices: its start and the end point of every element.
  QVector<QPointF> vertices() const;

  // A closed outline made of the edges (at least one) in turn (each starting where the previous one
  // ended): a move to the first edge's start, the edges' lines and curves, and a close. When
  // `dropClosingLine` is set and the last element is a straight line back to the start, the
  // close stands for that line.
  static Path closedOutline(std::initializer_list<Path> edges, bool dropClosingLine = false);
  static Path closedOutline(const QVector<Path>& edges, bool dropClosingLine = false);
  // An open stroke: a move to the edge's start and its elements.
  static Path openStroke(const Path& edge);
  // This path's sub-paths followed by those of `other`.
  Path appended(const Path& other) const;

  // Splits one cubic curve at parameter t; both halves as edges.
  static void splitCurve(QPointF a, QPointF c1, QPointF c2, QPointF b, double t, Path* first,
                         Path* second);
  // Splits a one-curve edge (its first element must be a curve) where it reaches height y (the
  // curve must pass y once), or at its point nearest to `p`. Either output may be null.
  void splitAtY(double y, Path* first, Path* second) const;
  void splitNear(QPointF p, Path* first, Path* second) const;
  // The same course drawn with exactly `lines` straight and `curves` cubic elements where that
  // can be done without changing it: surplus lines become straight curves, straight curves
  // become lines, and the longest line or curve is split in two until the counts are reached.
  // A path that needs fewer curves than it has curved elements keeps its surplus.
  Path withCounts(int lines, int curves) const;
  // One cubic curve from a to b leaving along `da` and arriving along `db` whose extent in x
  // (`vertical` false) or y reaches `extreme`, by lengthening or shortening both handles alike.
  static Path curveReaching(QPointF a, QPointF da, QPointF b, QPointF db, bool vertical,
                            double extreme);
  // The cubic curve through four points, at parameters spaced by chord length.
  static Path interpolating(QPointF p0, QPointF p1, QPointF p2, QPointF p3);

  const QVector<Element>& elements() const { return m_elements; }
  QPointF start() const { return m_start; }
  QPointF end() const;
  bool isEmpty() const { return m_elements.isEmpty(); }
  Counts counts() const;
  // True when every sub-path ends with a close.
  bool isClosed() const;

  // The path for painting and hit-testing, with the non-zero winding fill rule (an edge becomes
  // an open sub-path from its start).
  QPainterPath toPainterPath() const;
  // Exact extent of the curves (the platform's tight bounds).
  QRectF tightBounds() const { return toPainterPath().boundingRect(); }
  // Points along the outline, `perCurve` samples per curve (for distance checks).
  QVector<QPointF> sample(int perCurve = 16) const;

  friend bool operator==(const Path&, const Path&) = default;

 private:
  QPointF m_start;  // start of an edge (edges have no Move element)
  QVector<Element> m_elements;
};

}  // namespace kit
