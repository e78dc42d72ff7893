/*
 * Tests whether points lie inside a QPainterPath by counting edge crossings under the path's fill
 * rule. The path is first flattened into straight edges, with curves split finely enough to stay
 * within kFlatteningTolerance. Wherever the flattening could change the answer, within kBand of an
 * edge's box or of a curve's turning row, it defers to QPainterPath::contains. containsGrid does
 * the same for a grid of points, sweeping one row at a time.
 */
#include "kit/FlattenedPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

namespace {

// Largest distance between a flattened edge and its curve.
constexpr double kFlatteningTolerance = 0.004;
// QPainterPath::contains stops subdividing a curve once the piece is under a thousandth of a
// unit each way and then counts the piece as a line; its answers are exact beyond that.
constexpr double kPainterPathPrecision = 0.0015;
// The doubt zone: flattening error, Qt's own precision and a margin, 0.0065 units in all.
constexpr double kBand = kFlatteningTolerance + kPainterPathPrecision + 0.001;
constexpr int kMaxSegmentsPerCurve = 1024;

// Where an edge meets a grid row; direction is +1 for an edge running toward larger y, -1
// otherwise.
struct Crossing {
  double x;
  int direction;
};

struct Interval {
  double lo, hi;
};

double length(const QPointF& v) {
  return std::hypot(v.x(), v.y());
}

}  // namespace

double FlattenedPath::uncertaintyBand() {
  return kBand;
}

FlattenedPath::FlattenedPath(const QPainterPath& path)
    : m_path(path),
      m_bounds(path.boundingRect()),
      m_controlBounds(path.controlPointRect()),
      m_windingFill(path.fillRule() == Qt::WindingFill) {
  // Walk the elements as QPainterPath::contains does: sub-paths are closed implicitly.
  QPointF start, last;
  const int n = path.elementCount();
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        // A new sub-path first closes the one before it with an edge back to its start.
        if (i > 0 && last != start) addEdge(last, start);
        start = last = QPointF(e.x, e.y);
        break;
      case QPainterPath::LineToElement:
        addEdge(last, QPointF(e.x, e.y));
        last = QPointF(e.x, e.y);
        break;
      case QPainterPath::CurveToElement: {
        if (i + 2 >= n) {
          i = n;  // a malformed tail: leave it to the exact test
          break;
        }
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        addCurve(last, QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
        last = QPointF(end.x, end.y);
        i += 2;
        break;
      }
      // Reached only for control points with no curve before them; they add no edge.
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  if (n > 0 && last != start) addEdge(last, start);
}

void FlattenedPath::addEdge(const QPointF& a, const QPointF& b) {
  m_edges.push_back({a.x(), a.y(), b.x(), b.y()});
}

void FlattenedPath::addCurve(const QPointF& p0, const QPointF& c1, const QPointF& c2,
                             const QPointF& p3) {
  // A chord over a parameter step h lies within sqrt(2) h^2 / 8 * max|B''| of its arc, and |B''|
  // is at most 6 times the larger second difference of the control points.
  const double m = std::max(length(p0 - 2 * c1 + c2), length(c1 - 2 * c2 + p3));
  // Solves 0.75 sqrt(2) m h^2 <= tolerance for the step h, so segments = 1/h. For example, m = 10
  // gives sqrt(2651.6) = 51.5, hence 52 segments.
  const double needed = std::sqrt(std::sqrt(2.0) * 0.75 * m / kFlatteningTolerance);
  const int segments = std::clamp(int(std::ceil(needed)), 1, kMaxSegmentsPerCurve);

  // Power basis: B(t) = ((a t + b) t + c) t + p0.
  const QPointF a = -p0 + 3 * c1 - 3 * c2 + p3;
  const QPointF b = 3 * p0 - 6 * c1 + 3 * c2;
  const QPointF c = -3 * p0 + 3 * c1;
  QPointF previous = p0;
  for (int k = 1; k <= segments; ++k) {
    const double t = double(k) / segments;
    // The last point is p3 exactly, so the next element starts where this edge ends.
    const QPointF point = k == segments ? p3 : ((a * t + b) * t + c) * t + p0;
    addEdge(previous, point);
    previous = point;
  }

  // Turning points in y strictly inside the curve: roots of y'(t) in (0, 1).
  const double d0 = c1.y() - p0.y(), d1 = c2.y() - c1.y(), d2 = p3.y() - c2.y();
  // y'(t)/3 as the quadratic qa t^2 + qb t + qc in the differences of the control ys; a near-zero
  // qa falls back to the linear root.
  const double qa = d0 - 2 * d1 + d2, qb = 2 * (d1 - d0), qc = d0;
  double roots[2];
  int rootCount = 0;
  if (std::abs(qa) < 1e-12) {
    if (std::abs(qb) > 1e-12) roots[rootCount++] = -qc / qb;
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      const double s = std::sqrt(disc);
      roots[rootCount++] = (-qb + s) / (2 * qa);
      roots[rootCount++] = (-qb - s) / (2 * qa);
    }
  }
  const double minX = std::min({p0.x(), c1.x(), c2.x(), p3.x()});
  for (int r = 0; r < rootCount; ++r) {
    const double t = roots[r];
    if (!(t > 1e-9 && t < 1 - 1e-9)) continue;
    const double y = ((a.y() * t + b.y()) * t + c.y()) * t + p0.y();
    // A row through a turning point touches the curve tangentially, and there the flattened edges
    // can count a crossing the curve does not. Points on that row from the leftmost control x
    // rightward go to the exact test, since the curve lies within its control points' hull.
    m_turningPoints.push_back({y, minX});
  }
}

bool FlattenedPath::contains(const QPointF& p) const {
  // Outside the control-point rectangle, QPainterPath::contains answers false as well.
  if (m_path.isEmpty() || !m_controlBounds.contains(p)) return false;
  const double x = p.x(), y = p.y();
  for (const TurningPoint& tp : m_turningPoints)
    if (std::abs(y - tp.y) <= kBand && x >= tp.minX - kBand) return m_path.contains(p);
  int winding = 0;
  for (const Edge& e : m_edges) {
    const double ylo = std::min(e.y0, e.y1), yhi = std::max(e.y0, e.y1);
    if (y < ylo - kBand || y > yhi + kBand) continue;
    const double xlo = std::min(e.x0, e.x1), xhi = std::max(e.x0, e.x1);
    // Near an edge's box the flattening error could flip the answer.
    if (x >= xlo - kBand && x <= xhi + kBand) return m_path.contains(p);
    // Half-open in y, [ylo, yhi), so a vertex shared by two edges is crossed once; level edges
    // never cross.
    if (e.y0 == e.y1 || y < ylo || y >= yhi) continue;
    const double cx = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
    // Counts crossings on a ray to the left of the point.
    if (cx <= x) winding += e.y1 > e.y0 ? 1 : -1;
  }
  return m_windingFill ? winding != 0 : (winding & 1) != 0;
}

// xs and ys must ascend, since they are searched with lower_bound; out gets one cell per point,
// row by row, as out[j * nx + i].
void FlattenedPath::containsGrid(const std::vector<double>& xs, const std::vector<double>& ys,
                                 std::vector<std::uint8_t>& out) const {
  const size_t nx = xs.size(), ny = ys.size();
  out.assign(nx * ny, 0);
  if (m_path.isEmpty() || nx == 0 || ny == 0) return;

  // Scatter every edge to the rows it can matter for.
  std::vector<std::vector<Crossing>> crossings(ny);
  std::vector<std::vector<Interval>> uncertain(ny);
  for (const Edge& e : m_edges) {
    const double ylo = std::min(e.y0, e.y1), yhi = std::max(e.y0, e.y1);
    // Rows within kBand of the edge's y range mark its x range as doubtful; rows inside the
    // half-open range also get its crossing.
    const auto first = std::lower_bound(ys.begin(), ys.end(), ylo - kBand);
    const auto last = std::upper_bound(first, ys.end(), yhi + kBand);
    if (first == last) continue;
    const Interval near{std::min(e.x0, e.x1) - kBand, std::max(e.x0, e.x1) + kBand};
    for (auto it = first; it != last; ++it) {
      const size_t j = size_t(it - ys.begin());
      const double y = *it;
      uncertain[j].push_back(near);
      if (e.y0 != e.y1 && y >= ylo && y < yhi)
        crossings[j].push_back(
            {e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.y1 > e.y0 ? 1 : -1});
    }
  }
  // A turning point makes every x from its curve's minX rightward doubtful on nearby rows.
  for (const TurningPoint& tp : m_turningPoints) {
    const auto first = std::lower_bound(ys.begin(), ys.end(), tp.y - kBand);
    const auto last = std::upper_bound(first, ys.end(), tp.y + kBand);
    for (auto it = first; it != last; ++it)
      uncertain[size_t(it - ys.begin())].push_back(
          {tp.minX - kBand, std::numeric_limits<double>::infinity()});
  }

  // QPainterPath::contains answers no outside its control-point rectangle (edges included), and
  // everywhere for a rectangle without area.
  if (m_controlBounds.width() == 0 || m_controlBounds.height() == 0) return;
  const double left = m_controlBounds.left(), right = m_controlBounds.right();
  const double minY = m_controlBounds.top(), maxY = m_controlBounds.bottom();
  for (size_t j = 0; j < ny; ++j) {
    const double y = ys[j];
    if (y < minY || y > maxY) continue;
    std::vector<Crossing>& row = crossings[j];
    std::vector<Interval>& doubtful = uncertain[j];
    std::sort(row.begin(), row.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    std::sort(doubtful.begin(), doubtful.end(),
              [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    int winding = 0;
    size_t ci = 0, ui = 0;
    // Sweeps x upward: winding takes each crossing once passed, and reach is the furthest end of
    // any doubtful interval already begun, so x is doubtful exactly when x <= reach.
    double reach = -std::numeric_limits<double>::infinity();
    std::uint8_t* cells = out.data() + j * nx;
    for (size_t i = 0; i < nx; ++i) {
      const double x = xs[i];
      while (ci < row.size() && row[ci].x <= x) winding += row[ci++].direction;
      while (ui < doubtful.size() && doubtful[ui].lo <= x)
        reach = std::max(reach, doubtful[ui++].hi);
      // Points left or right of the control rectangle stay 0, but the sweep still takes their
      // crossings.
      if (x < left || x > right) continue;
      if (x <= reach)
        cells[i] = m_path.contains(QPointF(x, y)) ? 1 : 0;
      else
        cells[i] = (m_windingFill ? winding != 0 : (winding & 1) != 0) ? 1 : 0;
    }
  }
}

}  // namespace kit
