// The smoothed curve through an ROI's control points and the even resampling of a polyline.
#include <algorithm>
#include <cmath>
#include <vector>

#include "host/ROI.h"

namespace {

// Caps the samples of one segment, however long it is or however large the scale.
constexpr int kMaxStepsPerSegment = 4096;

int stepsFor(const QPointF& a, const QPointF& b, double scale) {
  // One step per pixel of chord at scale 1: a side of 10 at scale 2 gives 20 points; a non-finite
  // or sub-1 count gives 1.
  const double steps = std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()) * scale);
  if (!std::isfinite(steps) || steps < 1) return 1;
  return static_cast<int>(std::min<double>(steps, kMaxStepsPerSegment));
}

}  // namespace

QList<QPointF> ROI::splinePoints(double scale, QList<int>* segments) const {
  // Only the closed polygon type is drawn as a closed curve.
  return splineThroughPoints(m_points, m_type == tCPolygon, scale, segments);
}

QList<QPointF> ROI::splineThroughPoints(const QList<QPointF>& points, bool closed, double scale,
                                        QList<int>* segments) {
  // When given, `segments` receives for each output point the index of the control segment it came
  // from.
  if (segments) segments->clear();
  const qsizetype n = points.size();
  // Fewer than two points come back unchanged, each tagged with segment 0.
  if (n < 2) {
    if (segments)
      for (qsizetype i = 0; i < n; ++i) segments->append(0);
    return points;
  }
  const auto at = [&](qsizetype i) {
    // Closed curves wrap indices (−1 becomes n − 1); open ones clamp, so an end segment uses its
    // own end point as the missing neighbour.
    if (closed) return points[((i % n) + n) % n];
    return points[std::clamp<qsizetype>(i, 0, n - 1)];
  };
  QList<QPointF> curve;
  const qsizetype segmentCount = closed ? n : n - 1;
  for (qsizetype i = 0; i < segmentCount; ++i) {
    const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    const int steps = stepsFor(p1, p2, scale);
    for (int j = 0; j < steps; ++j) {
      const double t = double(j) / steps, t2 = t * t, t3 = t2 * t;
      // This Catmull-Rom form gives p1 exactly at t = 0; t never reaches 1, so each segment ends
      // where the next one starts.
      curve.append(0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                          (3 * p1 - p0 - 3 * p2 + p3) * t3));
      if (segments) segments->append(static_cast<int>(i));
    }
  }
  // No segment emits the last control point, so an open curve appends it, tagged with the last
  // segment, n − 2.
  if (!closed) {
    curve.append(points.last());
    if (segments) segments->append(static_cast<int>(n - 2));
  }
  return curve;
}

QList<QPointF> ROI::resamplePoints(const QList<QPointF>& points, int number, bool closed) {
  // An empty input or a count below 1 gives no points.
  if (points.isEmpty() || number < 1) return {};
  // A single point is repeated `number` times.
  if (points.size() == 1) return QList<QPointF>(number, points.first());
  QList<QPointF> path = points;
  // A closed path gets its closing side, and `intervals` equals `number`, so the last sample does
  // not repeat the first.
  if (closed) path.append(points.first());
  std::vector<double> along(static_cast<size_t>(path.size()), 0.0);
  for (qsizetype i = 1; i < path.size(); ++i) {
    const QPointF d = path[i] - path[i - 1];
    // along[i] is the path length from the first point up to point i.
    along[size_t(i)] = along[size_t(i - 1)] + std::hypot(d.x(), d.y());
  }
  const double total = along.back();
  QList<QPointF> result;
  result.reserve(number);
  const int intervals = closed ? number : number - 1;
  size_t edge = 1;
  for (int k = 0; k < number; ++k) {
    // An open path's last sample is exactly its last point.
    if (!closed && k == number - 1 && number > 1) {
      result.append(points.last());
      break;
    }
    // Open, total 10 and 3 samples: intervals 2, targets 0 and 5, then the last point. Closed,
    // perimeter 8 and 4 samples: targets 0, 2, 4 and 6.
    const double target = intervals > 0 ? total * k / intervals : 0.0;
    while (edge + 1 < along.size() && along[edge] < target) ++edge;
    const double length = along[edge] - along[edge - 1];
    // A zero-length side gives its start point.
    const double f = length > 0 ? std::clamp((target - along[edge - 1]) / length, 0.0, 1.0) : 0.0;
    result.append(path[qsizetype(edge - 1)] +
                  (path[qsizetype(edge)] - path[qsizetype(edge - 1)]) * f);
  }
  return result;
}
