/*
 * Turns a drawn length line or open polygon into the construction polygon's control points, and
 * those points into named intervertebral planes. Both construction functions give points in image
 * pixels; once the input is finished, they start at the upper end (greater patient z).
 * computeIntervertebralPlanes lifts the points into patient space and gives each a unit direction,
 * from the smoothed curve, a chord, or nearestDistinctChord as a fallback. constructionFromPlanes
 * projects stored planes back onto the shown image so they can be edited again.
 */
#include "Construction.h"

#include <algorithm>
#include <cmath>

#include "PixelGeometry.h"
#include "VectorMath.h"
#include "host/ROI.h"

namespace vertalign {

namespace {

// The number of vertebrae a line of `lengthCm` spans, at most `full`.
int vertebraeInLength(double lengthCm, const RegionTables& tables, int full) {
  const float ratio = float(lengthCm) / float(tables.averageHeight);
  // A zero average height makes the ratio infinite or NaN, so such a ratio, like a negative one,
  // counts as no vertebrae.
  if (!std::isfinite(ratio) || ratio < 0) return 0;
  // For example, 10 cm over an average height of 3.5 cm gives 2.86, which rounds to 3 and is then
  // capped at `full`.
  return int(std::min<long>(std::lround(ratio), full));
}

// The direction at control point i from the chord to the nearest control point that does not
// coincide with it, pointing toward increasing index.
std::optional<Point3D> nearestDistinctChord(const QList<Point3D>& points, qsizetype i) {
  // Distances grow outward, so the nearest distinct point wins; at equal distance the later point
  // is tried before the earlier one.
  for (qsizetype d = 1; d < points.size(); ++d) {
    if (i + d < points.size())
      if (const auto v = normalized(points[i + d] - points[i])) return v;
    if (i - d >= 0)
      if (const auto v = normalized(points[i] - points[i - d])) return v;
  }
  return std::nullopt;
}

}  // namespace

QList<QPointF> constructionFromLine(const DrawnInput& line, const ImagePlaneGeometry& image,
                                    const RegionTables& tables) {
  if (!tables.known || line.points.size() < 2) return {};
  const int full = int(tables.vertebrae.size());
  const int n = line.beingDrawn ? vertebraeInLength(line.lengthCm, tables, full) : full;
  const QPointF first = line.points.first(), last = line.points.last();
  const bool upward = Point3DFromNSPoint(image, last).z > Point3DFromNSPoint(image, first).z;
  QPointF start = first, end = last;
  // Only a finished line is turned to start at its upper end; while it is being drawn, the points
  // follow the drawing direction.
  if (!line.beingDrawn && upward) std::swap(start, end);
  // A line too short for one vertebra still yields its start point.
  if (n == 0) return {start};

  const bool cervical = tables.region == SpineRegionCervical;
  const int steps = cervical ? n + 1 : n;
  const float stepX = float(end.x() - start.x()) / float(steps);
  const float stepY = float(end.y() - start.y()) / float(steps);
  QList<QPointF> points;
  for (int i = 0; i <= n; ++i) {
    int k = i;
    // For example, with n = 3 the points sit at steps 0, 2, 3 and 4 of 4. While drawing upward,
    // they sit at 0, 1, 2, and only the last point jumps to step 4, once n reaches full.
    if (cervical) {
      if (line.beingDrawn && upward)
        k = (i == n && n == full) ? n + 1 : i;  // the double step stays at the upper end
      else
        k = i == 0 ? 0 : i + 1;  // "C1-C2" spans the first two steps
    }
    points << QPointF(start.x() + double(float(k) * stepX), start.y() + double(float(k) * stepY));
  }
  return points;
}

QList<QPointF> constructionFromPolygon(const DrawnInput& polygon, const ImagePlaneGeometry& image,
                                       const RegionTables& tables) {
  if (!tables.known) return {};
  if (polygon.beingDrawn) return polygon.points;
  const int count = int(tables.vertebrae.size()) + 1;
  QList<QPointF> points = polygon.points;
  // A finished polygon with the wrong number of points is resampled along its spline to exactly
  // one point per plane.
  if (points.size() != count)
    points = ROI::resamplePoints(ROI::splineThroughPoints(points, false, 1.0), count, false);
  if (points.size() >= 2 &&
      Point3DFromNSPoint(image, points.last()).z > Point3DFromNSPoint(image, points.first()).z)
    std::reverse(points.begin(), points.end());
  return points;
}

QList<QPointF> constructionFromPlanes(const IntervertebralPlanes& planes,
                                      const ImagePlaneGeometry& shown) {
  QList<QPointF> points;
  for (const IntervertebralPlane& plane : planes) points << NSPointFromPoint3D(shown, plane.point);
  return points;
}

IntervertebralPlanes computeIntervertebralPlanes(const QList<QPointF>& controlPoints,
                                                 const ImagePlaneGeometry& image,
                                                 const QStringList& planeNames) {
  const qsizetype count = controlPoints.size();
  if (count < 2) return {};
  QList<Point3D> points;
  points.reserve(count);
  for (const QPointF& p : controlPoints) points << Point3DFromNSPoint(image, p);

  QList<int> segments;
  QList<QPointF> curve;
  // Below four points there is no curve and `segments` stays empty, so every direction comes from
  // a chord.
  if (count >= 4)
    curve = ROI::splineThroughPoints(controlPoints, false, kPlaneCurveScale, &segments);

  IntervertebralPlanes planes;
  for (qsizetype i = 0; i < count && i < planeNames.size(); ++i) {
    std::optional<Point3D> direction;
    const auto k = std::lower_bound(segments.cbegin(), segments.cend(), int(i));
    // Where control point i has an entry at position `at` in `segments`, the direction runs
    // between the curve points on either side of `at`, clamped at the curve's ends.
    if (k != segments.cend() && *k == i) {
      const qsizetype at = k - segments.cbegin();
      const QPointF a = curve[at == 0 ? 0 : at - 1];
      const QPointF b = curve[at + 1 < curve.size() ? at + 1 : at];
      direction = normalized(Point3DFromNSPoint(image, b) - Point3DFromNSPoint(image, a));
    } else if (i + 1 < count) {
      direction = normalized(points[i + 1] - points[i]);
    } else {
      direction = normalized(points[i] - points[i - 1]);
    }
    if (!direction) direction = nearestDistinctChord(points, i);
    // If even the fallback finds no distinct point, no planes are returned at all, rather than a
    // partial list.
    if (!direction) return {};  // every control point at one place
    planes << IntervertebralPlane{planeNames[i], points[i], *direction};
  }
  return planes;
}

}  // namespace vertalign
