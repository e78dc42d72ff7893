/*
 * Builds cubic-curve paths for circular arcs, whole circles and runs that go round a centre, plus
 * two helpers: where two circles cross, and a point's angle about a centre.
 */
#include "BSRCurves.h"

#include <QtMath>
#include <cmath>

namespace bsr::curves {

using P = QPointF;
using E = kit::Path;

P unit(P v) {
  const double length = std::hypot(v.x(), v.y());
  // A zero vector gives (0, 0) instead of dividing by zero.
  return length > 0 ? v / length : P();
}

P onCircle(P centre, double radius, double degrees) {
  const double a = qDegreesToRadians(degrees);
  return centre + P(std::cos(a), std::sin(a)) * radius;
}

E arc(P centre, double radius, double from, double to, int pieces) {
  const double sweep = qDegreesToRadians(to - from) / pieces;
  // Handle length of a cubic that stands for a circular arc of that sweep (signed).
  const double k = 4.0 / 3.0 * std::tan(sweep / 4) * radius;
  auto at = [&](double a) { return centre + P(std::cos(a), std::sin(a)) * radius; };
  auto tangent = [](double a) { return P(-std::sin(a), std::cos(a)); };
  E run;
  for (int i = 0; i < pieces; ++i) {
    const double a0 = qDegreesToRadians(from) + i * sweep, a1 = a0 + sweep;
    const E piece = E::curve(at(a0), at(a0) + tangent(a0) * k, at(a1) - tangent(a1) * k, at(a1));
    run = i == 0 ? piece : run.then(piece);
  }
  return run;
}

E circle(P centre, double radius, bool clockwise) {
  // Ending at 450 or -270 gives a full turn from the top, as four 90-degree pieces.
  return E::closedOutline({arc(centre, radius, 90, clockwise ? -270 : 450, 4)});
}

E around(P centre, const QVector<P>& points, int turn, P turnDirection) {
  auto direction = [&](int i) {
    if (i == turn) return unit(turnDirection);
    const P r = points[i] - centre;
    // Rotating the radius by -90 degrees gives the clockwise tangent. A point right of the centre
    // runs downwards.
    return unit(P(r.y(), -r.x()));
  };
  E run;
  for (int i = 0; i + 1 < points.size(); ++i) {
    const E piece = E::hermite(points[i], direction(i), points[i + 1], direction(i + 1));
    run = i == 0 ? piece : run.then(piece);
  }
  return run;
}

bool circlesCross(P c1, double r1, P c2, double r2, P* a, P* b) {
  const P d = c2 - c1;
  const double distance = std::hypot(d.x(), d.y());
  if (distance == 0 || distance > r1 + r2 || distance < std::abs(r1 - r2)) return false;
  // For circles of radius 5 at (0, 0) and (8, 0): along = 4 and across = 3, so a = (4, 3) and b =
  // (4, -3).
  const double along = (r1 * r1 - r2 * r2 + distance * distance) / (2 * distance);
  // The clamp keeps tangent circles from taking the root of a tiny negative number after rounding.
  const double across = std::sqrt(std::max(0.0, r1 * r1 - along * along));
  const P u = d / distance, n(-u.y(), u.x());
  const P m = c1 + u * along;
  if (a) *a = m + n * across;
  if (b) *b = m - n * across;
  return true;
}

double angleOf(P centre, P p) {
  const double a = qRadiansToDegrees(std::atan2(p.y() - centre.y(), p.x() - centre.x()));
  // atan2 gives (-180, 180], and adding 360 to negative angles maps them into [0, 360).
  return a < 0 ? a + 360 : a;
}

}  // namespace bsr::curves
