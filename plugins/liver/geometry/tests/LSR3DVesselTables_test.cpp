// The twelve vessel paths against their tables: paint, element counts, sub-paths with their roles,
// directions, closure and tight bounds; the totals; the flat ends of the trunk and of the lower
// tree's stem; the edge bands 0.25 inside and outside their light outlines; the loop branch
// (path 5) along the outer edge of its band; the junction patch's corners.

#include <gtest/gtest.h>

#include <QLineF>
#include <QMap>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "LSR3DGeometry.h"
#include "kit/testing/OutlineChecks.h"

using namespace lsr;
using VesselPaint = LSR3DGeometry::VesselPaint;

namespace {

const LSR3DGeometry& vesselGeometry() {
  return LSR3DGeometry::shared();
}

const kit::Path& vessel(int number) {
  return vesselGeometry().vessel(number).path;
}

struct Subpath {
  kit::Path path;
  bool closed = false;
};

QVector<Subpath> subpaths(const kit::Path& path) {
  QVector<Subpath> out;
  for (const kit::Path::Element& e : path.elements()) {
    switch (e.kind) {
      case kit::Path::Move:
        out.append(Subpath{});
        out.last().path.moveTo(e.p);
        break;
      case kit::Path::Line:
        out.last().path.lineTo(e.p);
        break;
      case kit::Path::Curve:
        out.last().path.curveTo(e.c1, e.c2, e.p);
        break;
      case kit::Path::Close:
        out.last().path.close();
        out.last().closed = true;
        break;
    }
  }
  return out;
}

// Twice the signed area enclosed (y upwards: positive counter-clockwise), of the sub-path closed
// by a straight line if it is open.
double signedArea(const kit::Path& path) {
  const QVector<QPointF> p = path.sample(16);
  double area = 0;
  for (int i = 0; i < p.size(); ++i) {
    const QPointF a = p[i], b = p[(i + 1) % p.size()];
    area += a.x() * b.y() - b.x() * a.y();
  }
  return area / 2;
}

double distanceTo(QPointF p, const QVector<QVector<QPointF>>& polylines) {
  double best = 1e300;
  for (const QVector<QPointF>& line : polylines)
    best = std::min(best, kit::testing::distanceToPolyline(p, line));
  return best;
}

// The vertices where an outline turns by more than 10 degrees (its corners), of every sub-path.
QVector<QPointF> corners(const kit::Path& path) {
  QVector<QPointF> out;
  for (const Subpath& s : subpaths(path)) {
    QVector<kit::Path::Element> el;
    for (const kit::Path::Element& e : s.path.elements())
      if (e.kind == kit::Path::Line || e.kind == kit::Path::Curve) el.append(e);
    QPointF from = s.path.start();
    QVector<QPointF> starts;
    for (const kit::Path::Element& e : el) {
      starts.append(from);
      from = e.p;
    }
    auto inDir = [&](int i) {
      const kit::Path::Element& e = el[i];
      const QPointF d = e.kind == kit::Path::Curve && e.p != e.c2 ? e.p - e.c2 : e.p - starts[i];
      return std::atan2(d.y(), d.x());
    };
    auto outDir = [&](int i) {
      const kit::Path::Element& e = el[i];
      const QPointF d =
          e.kind == kit::Path::Curve && e.c1 != starts[i] ? e.c1 - starts[i] : e.p - starts[i];
      return std::atan2(d.y(), d.x());
    };
    for (int i = 0; i < el.size(); ++i) {
      const int next = (i + 1) % int(el.size());
      if (!s.closed && next == 0) break;
      double turn = std::abs(outDir(next) - inDir(i));
      turn = std::min(turn, 2 * M_PI - turn);
      if (turn > 10 * M_PI / 180) out.append(el[i].p);
    }
    if (!s.closed) {
      out.append(s.path.start());
      out.append(el.last().p);
    }
  }
  return out;
}

bool nearAny(QPointF p, const QVector<QPointF>& points, double radius) {
  return std::any_of(points.begin(), points.end(),
                     [&](QPointF q) { return QLineF(p, q).length() < radius; });
}

// A band edge is one cubic per element of its outline, so the mitre at a corner bends the
// elements next to it a little: a few units from a corner the edges keep within 0.03 of their
// quarter unit.
constexpr double kBandTolerance = 0.03;
constexpr double kCornerReach = 2.0;

// Where the rings of the lower tree's band meet, cut across the light fill (under path 5).
const QRectF kCrossing(188.0, 190.5, 17.0, 26.0);

}  // namespace

TEST(LSR3DVesselTables, PathsHaveTheirPaintCountsAndBounds) {
  struct Row {
    VesselPaint paint;
    int moves, lines, curves, closes;
    double x0, y0, x1, y1;
  };
  const VesselPaint L = VesselPaint::Light, D = VesselPaint::Dark;
  const Row rows[] = {
      {L, 1, 4, 9, 1, 376.35, 22.00, 447.27, 489.13},
      {D, 2, 9, 16, 2, 376.10, 21.38, 447.52, 489.38},
      {L, 2, 29, 148, 2, 39.98, 22.00, 730.87, 423.33},
      {D, 6, 27, 271, 5, 39.72, 21.75, 731.12, 423.58},
      {VesselPaint::LightWithDarkStroke, 1, 0, 22, 0, 188.57, 140.77, 255.06, 411.46},
      {L, 1, 9, 178, 1, 37.85, 63.67, 732.71, 455.04},
      {D, 2, 12, 305, 2, 37.60, 63.42, 732.96, 455.30},
      {L, 1, 0, 13, 1, 430.64, 348.40, 458.70, 371.28},
      {D, 2, 1, 23, 2, 430.39, 348.15, 458.95, 371.53},
      {L, 1, 0, 17, 1, 427.33, 322.03, 455.71, 343.07},
      {D, 2, 2, 29, 2, 427.08, 321.78, 455.96, 343.32},
      {L, 1, 7, 0, 1, 402.44, 438.34, 443.04, 462.82},
  };
  ASSERT_EQ(vesselGeometry().vessels().size(), 12);
  kit::Path::Counts total;
  for (int n = 1; n <= 12; ++n) {
    const Row& r = rows[n - 1];
    const kit::Path& path = vessel(n);
    SCOPED_TRACE("path " + std::to_string(n) + ": " + kit::testing::describeOutline(path));
    EXPECT_EQ(vesselGeometry().vessel(n).paint, r.paint);
    EXPECT_TRUE(kit::testing::hasElementCounts(path, {r.moves, r.lines, r.curves, r.closes}));
    EXPECT_TRUE(kit::testing::hasTightBounds(path, {r.x0, r.x1, r.y0, r.y1}, 0.01 + 1e-9));
    const kit::Path::Counts c = path.counts();
    total.moves += c.moves, total.lines += c.lines, total.curves += c.curves,
        total.closes += c.closes;
  }
  EXPECT_EQ(total, (kit::Path::Counts{22, 100, 1031, 20}));
  // All paint (path 5's stroke reaching 0.25 beyond its outline) lies within one rectangle.
  QRectF paint;
  for (int n = 1; n <= 12; ++n) {
    const QRectF box = vessel(n).tightBounds();
    paint |= n == 5 ? box.adjusted(-0.25, -0.25, 0.25, 0.25) : box;
  }
  EXPECT_TRUE(QRectF(QPointF(37.60, 21.38), QPointF(732.96, 489.38))
                  .adjusted(-1e-9, -1e-9, 1e-9, 1e-9)
                  .contains(paint));
}

TEST(LSR3DVesselTables, SubpathsHaveTheirRolesDirectionsCountsAndBounds) {
  struct Row {
    int path;
    bool clockwise;  // inner edges and light outlines clockwise, outer edges and the hole not
    int lines, curves;
    bool closed;
    double x0, y0, x1, y1;
  };
  const Row rows[] = {
      {2, true, 4, 9, true, 376.60, 22.25, 447.02, 488.88},      // inner edge
      {2, false, 5, 7, true, 376.10, 21.38, 447.52, 489.38},     // outer edge
      {3, true, 25, 141, true, 39.98, 22.00, 730.87, 423.33},    // outline of the lower tree
      {3, false, 4, 7, true, 197.71, 213.64, 227.54, 279.86},    // the hole
      {4, true, 6, 50, true, 40.23, 104.81, 192.27, 423.08},     // inner edge of ring A
      {4, true, 17, 96, false, 189.08, 22.25, 730.62, 411.46},   // inner edge of ring B
      {4, true, 0, 7, true, 192.21, 141.27, 203.00, 193.31},     // inner edge of ring C
      {4, false, 1, 36, true, 39.72, 104.31, 192.83, 423.58},    // outer edge of ring A
      {4, false, 2, 76, true, 188.58, 21.75, 731.12, 411.46},    // outer edge of ring B
      {4, false, 1, 6, true, 191.70, 140.77, 203.51, 193.86},    // outer edge of ring C
      {7, true, 11, 180, true, 38.10, 63.92, 732.46, 454.80},    // inner edge
      {7, false, 1, 125, true, 37.60, 63.42, 732.96, 455.30},    // outer edge
      {9, true, 0, 13, true, 430.89, 348.65, 458.45, 371.02},    // inner edge
      {9, false, 1, 10, true, 430.39, 348.15, 458.95, 371.53},   // outer edge
      {11, true, 1, 17, true, 427.58, 322.28, 455.46, 342.82},   // inner edge
      {11, false, 1, 12, true, 427.08, 321.78, 455.96, 343.32},  // outer edge
  };
  QMap<int, int> seen;
  for (const Row& r : rows) {
    const int index = seen[r.path]++;
    const QVector<Subpath> runs = subpaths(vessel(r.path));
    ASSERT_LT(index, runs.size());
    const Subpath& s = runs[index];
    SCOPED_TRACE("path " + std::to_string(r.path) + " sub-path " + std::to_string(index + 1) +
                 ": " + kit::testing::describeOutline(s.path));
    EXPECT_EQ(s.closed, r.closed);
    EXPECT_TRUE(kit::testing::hasElementCounts(s.path, {1, r.lines, r.curves, r.closed ? 1 : 0}));
    EXPECT_TRUE(kit::testing::hasTightBounds(s.path, {r.x0, r.x1, r.y0, r.y1}, 0.01 + 1e-9));
    EXPECT_EQ(signedArea(s.path) < 0, r.clockwise) << signedArea(s.path);
  }
  for (const auto& [path, count] : seen.asKeyValueRange()) {
    EXPECT_EQ(subpaths(vessel(path)).size(), count) << "path " << path;
  }
  // Ring B's inner edge has no close: its last curve ends on its first point, the open end on
  // the outer edge's level at the loop's top.
  const Subpath ringB = subpaths(vessel(4)).at(1);
  EXPECT_EQ(ringB.path.elements().last().kind, kit::Path::Curve);
  EXPECT_EQ(ringB.path.end(), ringB.path.start());
  EXPECT_EQ(ringB.path.start(), vesselGeometry().bandSpurs().ringBOpenEnd);
  EXPECT_NEAR(ringB.path.start().y(), 411.46, 0.005);
}

TEST(LSR3DVesselTables, TheTrunkAndTheStemAreCutOffFlat) {
  // Horizontal lines of a path on height y, as x ranges merged where they touch.
  auto cutOn = [](const kit::Path& path, double y) {
    QVector<std::pair<double, double>> spans;
    QPointF from = path.start();
    for (const kit::Path::Element& e : path.elements()) {
      if (e.kind == kit::Path::Line && std::abs(from.y() - y) < 1e-9 &&
          std::abs(e.p.y() - y) < 1e-9)
        spans.append({std::min(from.x(), e.p.x()), std::max(from.x(), e.p.x())});
      if (e.kind != kit::Path::Close) from = e.p;
    }
    std::sort(spans.begin(), spans.end());
    QVector<std::pair<double, double>> merged;
    for (const auto& s : spans) {
      if (!merged.isEmpty() && s.first <= merged.last().second + 1e-9) {
        merged.last().second = std::max(merged.last().second, s.second);
      } else {
        merged.append(s);
      }
    }
    return merged;
  };
  using Spans = QVector<std::pair<double, double>>;
  EXPECT_EQ(cutOn(vessel(1), 22.00), (Spans{{376.35, 424.39}}));
  EXPECT_EQ(cutOn(vessel(1), 489.13), (Spans{{397.86, 446.52}}));
  EXPECT_EQ(cutOn(vessel(3), 22.00), (Spans{{391.72, 437.28}}));
  // The trunk's band: its outer edge comes down to y 21.38, 0.62 below the bottom edge, and
  // turns back up to the outer line of the bottom edge at 21.75.
  const Subpath outer = subpaths(vessel(2)).at(1);
  EXPECT_NEAR(vesselGeometry().bandSpurs().trunkSpurTip.y(), 21.38, 1e-9);
  EXPECT_NEAR(outer.path.tightBounds().top(), 21.38, 1e-9);
  EXPECT_TRUE(std::any_of(outer.path.elements().begin(), outer.path.elements().end(),
                          [](const kit::Path::Element& e) {
                            return e.kind == kit::Path::Line && std::abs(e.p.y() - 21.75) < 0.005;
                          }));
}

TEST(LSR3DVesselTables, EdgeBandsRunAQuarterInsideAndOutsideTheirLightOutlines) {
  const int pairs[][2] = {{1, 2}, {3, 4}, {6, 7}, {8, 9}, {10, 11}};
  for (const auto& pair : pairs) {
    const kit::Path& light = vessel(pair[0]);
    const QVector<Subpath> band = subpaths(vessel(pair[1]));
    SCOPED_TRACE("band " + std::to_string(pair[1]));
    // Inner edges first, outer edges after them: half and half.
    QVector<QVector<QPointF>> inner, outer, all;
    for (int i = 0; i < band.size(); ++i) {
      (i < band.size() / 2 ? inner : outer).append(band[i].path.sample(32));
      all.append(band[i].path.sample(32));
    }
    const QVector<QPointF> lightCorners = corners(light);
    const QVector<QPointF> bandCorners = corners(vessel(pair[1]));
    QVector<QVector<QPointF>> lightRuns;
    for (const Subpath& s : subpaths(light)) lightRuns.append(s.path.sample(32));
    int checked = 0;
    // Every point of the light outline has an inner and an outer edge 0.25 away (the rings of the
    // lower tree's band are cut across the fill where they meet).
    for (const QPointF& p : light.sample(8)) {
      if (nearAny(p, lightCorners, kCornerReach) || (pair[0] == 3 && kCrossing.contains(p)))
        continue;
      // Ring B's spur crosses the light outline.
      if (QLineF(p, vesselGeometry().bandSpurs().ringBOpenEnd).length() < 0.6) continue;
      ++checked;
      ASSERT_NEAR(distanceTo(p, inner), 0.25, kBandTolerance) << p.x() << ", " << p.y();
      ASSERT_NEAR(distanceTo(p, outer), 0.25, kBandTolerance) << p.x() << ", " << p.y();
    }
    // And every point of the band edges lies 0.25 from the light outline, apart from their
    // corners, the cuts and the two spurs.
    for (const QPointF& p : vessel(pair[1]).sample(8)) {
      if (nearAny(p, bandCorners, kCornerReach) || (pair[1] == 4 && kCrossing.contains(p)))
        continue;
      if (p.y() < 21.75 - 1e-6) continue;  // the trunk band's spur
      if (QLineF(p, vesselGeometry().bandSpurs().ringBOpenEnd).length() < 0.6) continue;
      ++checked;
      ASSERT_NEAR(distanceTo(p, lightRuns), 0.25, kBandTolerance) << p.x() << ", " << p.y();
    }
    EXPECT_GT(checked, 100);
  }
}

TEST(LSR3DVesselTables, TheLoopBranchRunsAlongTheOuterEdgeOfItsBandAndIsOpenAtItsFoot) {
  const kit::Path& loop = vessel(5);
  EXPECT_EQ(loop.start(), QPointF(245.27, 219.20));
  EXPECT_EQ(loop.end(), QPointF(225.61, 215.52));
  EXPECT_NEAR(QLineF(loop.start(), loop.end()).length(), 20.00, 0.005);
  EXPECT_FALSE(loop.isClosed());
  // Along the outer edges of the band (the rings' outer edges and, round the hole, the edge in
  // the hole), apart from the crossing, where the band is cut across.
  const QVector<Subpath> band = subpaths(vessel(4));
  QVector<QVector<QPointF>> edges;
  for (const Subpath& s : band) edges.append(s.path.sample(32));
  int checked = 0;
  for (const QPointF& p : loop.sample(8)) {
    // The two ends lie in the crotches at the foot, where the band's edge turns.
    if (kCrossing.adjusted(-1, -1, 1, 1).contains(p) || QLineF(p, loop.start()).length() < 1 ||
        QLineF(p, loop.end()).length() < 1)
      continue;
    ++checked;
    EXPECT_LE(distanceTo(p, edges), 0.02) << p.x() << ", " << p.y();
  }
  EXPECT_GT(checked, 100);
}

TEST(LSR3DVesselTables, TheHooksLeaveTheTrunkThroughItsRightEdge) {
  const QPainterPath trunk = vessel(1).toPainterPath();
  for (const int n : {8, 10}) {
    const QRectF box = vessel(n).tightBounds();
    // The flat inner end is inside the trunk, the far end beyond its right edge.
    EXPECT_TRUE(trunk.contains(QPointF(box.left() + 0.5, box.bottom() - 2))) << n;
    EXPECT_FALSE(trunk.contains(QPointF(box.right() - 0.5, box.center().y()))) << n;
  }
}

TEST(LSR3DVesselTables, TheJunctionPatchIsTheSevenCornersInsideTheTrunk) {
  const QPointF corners[] = {{404.05, 450.42}, {402.44, 445.27}, {412.59, 438.34}, {434.31, 438.98},
                             {443.04, 443.30}, {441.53, 454.46}, {421.45, 462.82}};
  const kit::Path& patch = vessel(12);
  ASSERT_EQ(patch.elements().size(), 9);
  EXPECT_EQ(patch.elements().first().p, corners[0]);
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(patch.elements().at(i).kind, kit::Path::Line);
    EXPECT_EQ(patch.elements().at(i).p, corners[i % 7]);
  }
  EXPECT_EQ(patch.elements().last().kind, kit::Path::Close);
  const QPainterPath trunk = vessel(1).toPainterPath();
  for (const QPointF& c : corners) EXPECT_TRUE(trunk.contains(c));
}
