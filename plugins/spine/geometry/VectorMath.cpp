/*
 * Single-precision vector helpers for the planes, plus the exported C segment-plane intersection.
 * The functions share no state. Degenerate input gives std::nullopt, 0 or NaN instead of an error.
 */
#include "VectorMath.h"

#include <algorithm>
#include <cmath>

extern "C" int intersect3D_SegmentPlane(const float P0[3], const float P1[3], const float n[3],
                                        const float V0[3], float I[3]) {
  const float u[3] = {P1[0] - P0[0], P1[1] - P0[1], P1[2] - P0[2]};
  const float w[3] = {P0[0] - V0[0], P0[1] - V0[1], P0[2] - V0[2]};
  // D is the segment direction along n. N is P0's signed distance from the plane times |n|. s = N
  // / D is where on the segment the crossing falls.
  const float D = (n[0] * u[0] + n[1] * u[1]) + n[2] * u[2];
  const float N = -((n[0] * w[0] + n[1] * w[1]) + n[2] * w[2]);
  if (std::fabs(double(D)) < 1e-8) return 0;  // parallel to the plane, or lying in it
  const float s = N / D;
  if (!(s >= 0 && s <= 1)) return 0;  // the crossing lies outside the segment
  for (int i = 0; i < 3; ++i) I[i] = P0[i] + s * u[i];
  return D > 0 ? 1 : 2;
}

namespace vertalign {

std::optional<Point3D> normalized(const Point3D& v) {
  const double x = v.x, y = v.y, z = v.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  return Point3D{float(x / length), float(y / length), float(z / length)};
}

float pointPlaneDistance(const Point3D& point, const Point3D& planePoint, const Point3D& normal,
                         Point3D* foot) {
  const Point3D d = point - planePoint;
  const float nn = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
  // t is the signed distance measured in normal lengths, so the foot lies t normals back from the
  // point.
  const float t = (normal.x * d.x + normal.y * d.y + normal.z * d.z) / nn;  // NaN for a zero normal
  if (foot) *foot = point - normal * t;
  return std::fabs(t) * std::sqrt(nn);
}

double angleBetweenVectors(const Point3D& a, const Point3D& b) {
  const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);  // NaN when either is zero
  if (std::isnan(c)) return std::nan("");
  // The clamp stops a cosine rounded slightly past ±1 from making acos return NaN.
  return std::acos(std::clamp(double(c), -1.0, 1.0));
}

QPointF pointBetween(const QPointF& a, const QPointF& b, float ratio) {
  return a + (b - a) * double(ratio);
}

}  // namespace vertalign
