#pragma once
// The vector operations of the labelling, in single precision as the planes are kept:
// normalisation, the distance from a point to a plane with its foot, the angle between two
// vectors, the point at a ratio between two pixel points, and the segment-plane intersection
// that the plug-in exports under its C name. Pure functions; any thread.

#include <QPointF>
#include <optional>

#include "IntervertebralPlane.h"

// Intersects the segment P0-P1 with the plane through V0 with normal n (any length); all
// arrays are x, y, z in patient coordinates. Returns 0 when they do not meet (the segment is
// parallel to the plane, lies in it, or the crossing falls outside the segment), 1 when the
// segment crosses running along the normal, 2 when against it; then I receives the crossing.
// Both ends belong to the segment: an end on the plane is its crossing. Exported from the
// plug-in bundle (default visibility, C linkage) for the host and other callers.
extern "C" __attribute__((visibility("default"))) int intersect3D_SegmentPlane(
    const float P0[3], const float P1[3], const float n[3], const float V0[3], float I[3]);

namespace vertalign {

// The unit vector of v, computed in double precision; the zero vector (or one that is not
// finite) gives std::nullopt.
std::optional<Point3D> normalized(const Point3D& v);

// The distance, never negative, from `point` to the plane through `planePoint` with normal
// `normal` (any length), and the foot of the perpendicular. A zero normal gives NaN.
float pointPlaneDistance(const Point3D& point, const Point3D& planePoint, const Point3D& normal,
                         Point3D* foot = nullptr);

// The angle in radians, 0 to pi, between two vectors; NaN when either is zero.
double angleBetweenVectors(const Point3D& a, const Point3D& b);

// The point at `ratio` of the way from a to b (0 gives a, 1 gives b).
QPointF pointBetween(const QPointF& a, const QPointF& b, float ratio);

}  // namespace vertalign
