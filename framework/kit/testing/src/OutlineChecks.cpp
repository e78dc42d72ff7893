/*
 * Geometry checks on Path outlines for tests. The bounds checks compare the four sides of
 * tightBounds with a table extent, either near it or not beyond it. The distance checks sample one
 * path into points and measure each point against the other path, sampled as a polyline.
 * finelyFlattened turns curves into dense polygons, so that checkPartition's containment tests on
 * a sample grid follow the true curves.
 */
#include "kit/testing/OutlineChecks.h"

#include <QLineF>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kit::testing {

std::string describeOutline(const Path& path) {
  const Path::Counts c = path.counts();
  const QRectF b = path.tightBounds();
  return QString("%1/%2/%3/%4 close, x %5-%6, y %7-%8")
      .arg(c.moves)
      .arg(c.lines)
      .arg(c.curves)
      .arg(c.closes)
      .arg(b.left(), 0, 'f', 3)
      .arg(b.right(), 0, 'f', 3)
      .arg(b.top(), 0, 'f', 3)
      .arg(b.bottom(), 0, 'f', 3)
      .toStdString();
}

::testing::AssertionResult hasElementCounts(const Path& path, const Path::Counts& expected) {
  const Path::Counts c = path.counts();
  if (c == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "moves/lines/curves/closes " << c.moves << "/" << c.lines << "/" << c.curves << "/"
         << c.closes << ", expected " << expected.moves << "/" << expected.lines << "/"
         << expected.curves << "/" << expected.closes;
}

namespace {

::testing::AssertionResult compareBounds(const Path& path, const Extent& e, double tolerance,
                                         bool within) {
  const QRectF b = path.tightBounds();
  const struct {
    const char* name;
    double actual, expected;
    int side;  // -1: a lower limit, +1: an upper limit
  } sides[] = {{"left", b.left(), e.x0, -1},
               {"right", b.right(), e.x1, 1},
               {"lowest y", b.top(), e.y0, -1},
               {"highest y", b.bottom(), e.y1, 1}};
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool failed = false;
  for (const auto& s : sides) {
    // In within mode only going past the limit counts: side -1 requires actual >= expected -
    // tolerance, and side +1 requires actual <= expected + tolerance. For example, with a right
    // limit of 10 and tolerance 0.1, 10.2 fails and 8 passes. Otherwise a miss in either direction
    // fails.
    const bool ok = within ? s.side * (s.actual - s.expected) <= tolerance
                           : std::abs(s.actual - s.expected) <= tolerance;
    if (ok) continue;
    // The first failing side opens the message with the outline's trace line; later failing sides
    // are appended to it.
    if (!failed) result = ::testing::AssertionFailure() << describeOutline(path) << ":";
    failed = true;
    result << " " << s.name << " " << s.actual << (within ? " beyond " : " not near ")
           << s.expected;
  }
  return result;
}

}  // namespace

::testing::AssertionResult hasTightBounds(const Path& path, const Extent& expected,
                                          double tolerance) {
  return compareBounds(path, expected, tolerance, false);
}

::testing::AssertionResult tightBoundsWithin(const Path& path, const Extent& range,
                                             double tolerance) {
  return compareBounds(path, range, tolerance, true);
}

double distanceToPolyline(QPointF p, const QVector<QPointF>& samples) {
  // Fewer than two samples leave no segment, and this sentinel is returned.
  double best = 1e300;
  for (int i = 1; i < samples.size(); ++i) {
    const QPointF a = samples[i - 1], ab = samples[i] - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // Projects p onto the segment and clamps to its ends; a zero-length segment uses its start
    // point.
    const double t =
        len2 > 0 ? std::clamp(((p - a).x() * ab.x() + (p - a).y() * ab.y()) / len2, 0.0, 1.0) : 0;
    const QPointF q = a + ab * t;
    best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
  }
  return best;
}

double largestDistance(const Path& a, const Path& b, int samplesPerCurveA, int samplesPerCurveB) {
  const QVector<QPointF> sb = b.sample(samplesPerCurveB);
  double worst = 0;
  for (const QPointF& p : a.sample(samplesPerCurveA))
    worst = std::max(worst, distanceToPolyline(p, sb));
  return worst;
}

double mirrorDistance(const Path& a, double axis, const Path& b) {
  return largestDistance(a.mirrored(axis), b);
}

QPainterPath finelyFlattened(const Path& path, double spacing) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  QPolygonF polygon;
  QPointF from;
  for (const Path::Element& e : path.elements()) {
    // Only a Close adds the collected polygon to the result. A subpath never closed adds nothing,
    // because the next Move starts a new polygon.
    if (e.kind == Path::Move) {
      polygon = {e.p};
    } else if (e.kind == Path::Line) {
      polygon << e.p;
    } else if (e.kind == Path::Curve) {
      const double hull =
          QLineF(from, e.c1).length() + QLineF(e.c1, e.c2).length() + QLineF(e.c2, e.p).length();
      // The point count grows with the control polygon's length, which bounds the curve's length.
      // For example, a hull of 3 at spacing 0.25 gives 12 points, and every curve gets at least 8.
      const int n = std::max(8, int(std::ceil(hull / spacing)));
      for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        // The cubic Bézier point at t, from `from` through c1 and c2 to e.p. The loop starts at i
        // = 1 because `from` is already in the polygon.
        polygon << from * (s * s * s) + e.c1 * (3 * s * s * t) + e.c2 * (3 * s * t * t) +
                       e.p * (t * t * t);
      }
    } else {
      out.addPolygon(polygon);
      out.closeSubpath();
    }
    // `from` tracks the current point; a Close leaves it at the last point.
    if (e.kind != Path::Close) from = e.p;
  }
  return out;
}

PartitionResult checkPartition(const QVector<QPainterPath>& parts, const QPainterPath& region,
                               const PartitionOptions& options) {
  PartitionResult result;
  const double step = options.step;
  // The default offset is half a step: with step 0.1, the samples sit at 0.05, 0.15 and so on from
  // the area's corner.
  const double offset = options.offset < 0 ? step / 2 : options.offset;
  const QRectF area = options.area.isEmpty() ? region.boundingRect() : options.area;
  result.sampleArea = step * step;
  // An empty region turns gap counting off.
  const bool gaps = !region.isEmpty();
  // Accumulated steps (not left + k * step) so that a grid matches one written as a plain loop.
  for (double x = area.left() + offset; x < area.right(); x += step) {
    for (double y = area.top() + offset; y < area.bottom(); y += step) {
      const QPointF p(x, y);
      if (options.ignore && options.ignore(p)) continue;
      QVector<int> hits;
      for (int i = 0; i < parts.size(); ++i)
        if (parts[i].contains(p)) hits.append(i);
      // `hits` lists parts in ascending order, so each set of overlapping parts has one key.
      // `somewhere` keeps the last sample seen.
      if (hits.size() > 1) {
        PartitionResult::Spot& spot = result.overlaps[hits];
        ++spot.samples;
        spot.somewhere = p;
        ++result.overlap.samples;
        result.overlap.somewhere = p;
      } else if (hits.isEmpty() && gaps && region.contains(p)) {
        ++result.gap.samples;
        result.gap.somewhere = p;
      }
    }
  }
  return result;
}

}  // namespace kit::testing
