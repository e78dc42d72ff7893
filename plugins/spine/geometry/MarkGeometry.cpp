/*
 * Works out, in image pixels, where a labelling's marks are drawn. Each plane's normal is
 * projected through NSPointFromPoint3D and reduced to a unit vector. The plane mark runs
 * perpendicular to that vector. Each label sits off its segment's middle along the mean of the two
 * normals, turned across the spine. Millimetre distances become pixels by dividing by the pixel
 * spacing. The functions keep no state, so they can be called in any order.
 */
#include "MarkGeometry.h"

#include <algorithm>
#include <cmath>

#include "PixelGeometry.h"

namespace vertalign {

double labelDistanceMm(qint64 region) {
  switch (region) {
    case SpineRegionCervical:
      return 15.0;
    case SpineRegionThoracic:
      return 20.0;
    case SpineRegionLumbar:
      return 30.0;
    default:
      return 0.0;
  }
}

std::optional<QPointF> projectedNormal(const ImagePlaneGeometry& image,
                                       const IntervertebralPlane& plane) {
  const QPointF p0 = NSPointFromPoint3D(image, plane.point);
  const QPointF p1 = NSPointFromPoint3D(image, plane.point + plane.vector);
  const float dx = float(p1.x() - p0.x()), dy = float(p1.y() - p0.y());
  const float length = std::sqrt(dx * dx + dy * dy);
  // The negated comparison also rejects a NaN length. A zero length means both points projected to
  // the same pixel.
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  return QPointF(dx / length, dy / length);
}

std::optional<std::pair<QPointF, QPointF>> planeMarkEnds(const ImagePlaneGeometry& image,
                                                         const IntervertebralPlane& plane) {
  const std::optional<QPointF> u = projectedNormal(image, plane);
  if (!u) return std::nullopt;
  const QPointF p0 = NSPointFromPoint3D(image, plane.point);
  // Only spacingX is used, for both axes. With 0.5 mm pixels, 30 mm becomes 60 pixels, so half is
  // 30.
  const float half = float(kPlaneMarkLengthMm / image.spacingX) * 0.5f;
  const float ux = float(u->x()), uy = float(u->y());
  // (uy, -ux) is u turned a quarter turn. For u = (0, 1), pointing down the image, the first end
  // lies half the length toward +x and the second toward -x.
  return std::pair{QPointF(p0.x() + double(uy * half), p0.y() - double(ux * half)),
                   QPointF(p0.x() - double(uy * half), p0.y() + double(ux * half))};
}

int labelsSide(const float rowVector[3]) {
  if (rowVector[0] == 0 && rowVector[1] == 0 && rowVector[2] == 0) return 1;
  // A sagittal row vector (0, 1, 0) gives 1 and a coronal one (1, 0, 0) gives 0. The sign of y
  // does not matter.
  return std::fabs(double(rowVector[1])) > 0.2 ? 1 : 0;
}

QPointF labelDistanceInPixels(const ImagePlaneGeometry& image, qint64 region) {
  const double d = labelDistanceMm(region);
  return {d / image.spacingX, d / image.spacingY};
}

QPointF labelPosition(const QPointF& middle, const QPointF& normalAbove, const QPointF& normalBelow,
                      bool downward, int side, const QPointF& distance) {
  const float ax = float(normalAbove.x() + normalBelow.x()) * 0.5f;
  const float ay = float(normalAbove.y() + normalBelow.y()) * 0.5f;
  // Going down with mean normal (0, 1), across is (1, 0). Going up, the normal is (0, -1) and
  // across is again (1, 0), so the label's side does not change.
  const QPointF across = downward ? QPointF(ay, -ax) : QPointF(-ay, ax);
  const double s = side == 1 ? -1.0 : 1.0;
  // Each axis is scaled by its own pixel distance, so unequal spacing still keeps the region's
  // millimetre offset along each axis.
  return {middle.x() + s * distance.x() * across.x(), middle.y() + s * distance.y() * across.y()};
}

QPointF axialLabelOrigin(const QPointF& topMiddle, const std::optional<QRectF>& content) {
  // The floor is at least 10. Content whose top lies above y = 10 leaves it at 10.
  const double floor = std::max(10.0, content ? content->y() : 10.0);
  return {topMiddle.x(), std::max(topMiddle.y(), floor)};
}

}  // namespace vertalign
