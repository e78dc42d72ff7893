// The offset generator of the vessels' edge bands: sides, mitres at corners (lengthened on the
// outside of a turn, cut back on the inside), curves within the fit's tolerance, closed runs.

#include <gtest/gtest.h>

#include <QLineF>
#include <cmath>

#include "LSR3DEdgeBand.h"
#include "kit/testing/OutlineChecks.h"

using lsr::LSR3DEdgeBand;

TEST(LSR3DEdgeBand, PolygonsGetExactMitres) {
  // A clockwise square (y upwards): its interior lies to the right of every side.
  const kit::Path square = kit::Path::polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  struct Case {
    double distance;
    QRectF expected;
  };
  const Case cases[] = {
      {-0.25, QRectF(QPointF(0.25, 0.25), QPointF(9.75, 9.75))},     // to the right: inside
      {0.25, QRectF(QPointF(-0.25, -0.25), QPointF(10.25, 10.25))},  // to the left: outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const kit::Path offset = LSR3DEdgeBand::offsetRun(square, c.distance, true);
    ASSERT_EQ(offset.counts(), (kit::Path::Counts{0, 4, 0, 0}));
    const QVector<QPointF> v = offset.vertices();
    EXPECT_EQ(v.first(), v.last());  // a closed run ends where it starts
    for (const QPointF& p : v) {
      EXPECT_TRUE(std::abs(p.x() - c.expected.left()) < 1e-9 ||
                  std::abs(p.x() - c.expected.right()) < 1e-9);
      EXPECT_TRUE(std::abs(p.y() - c.expected.top()) < 1e-9 ||
                  std::abs(p.y() - c.expected.bottom()) < 1e-9);
    }
  }
  // An open run keeps its ends square: they move sideways only.
  const kit::Path open =
      LSR3DEdgeBand::offsetRun(kit::Path::polyline({{0, 0}, {0, 10}, {10, 10}}), 1, false);
  EXPECT_EQ(open.start(), QPointF(-1, 0));
  EXPECT_EQ(open.vertices().at(1), QPointF(-1, 11));
  EXPECT_EQ(open.end(), QPointF(10, 11));
}

TEST(LSR3DEdgeBand, CurvesFollowTheirTrueOffsetWithTheElementCountKept) {
  // A circle of radius 10 in four quarter curves, and a tighter S-bend.
  const double k = 10 * 0.5523;
  kit::Path circle;
  circle = kit::Path::curve({10, 0}, {10, -k}, {k, -10}, {0, -10})
               .then(kit::Path::curve({0, -10}, {-k, -10}, {-10, -k}, {-10, 0}))
               .then(kit::Path::curve({-10, 0}, {-10, k}, {-k, 10}, {0, 10}))
               .then(kit::Path::curve({0, 10}, {k, 10}, {10, k}, {10, 0}));
  const kit::Path bend = kit::Path::smooth({{0, 0}, {6, 4}, {8, 12}, {16, 14}});
  for (const double d : {-0.25, 0.25}) {
    const kit::Path c = LSR3DEdgeBand::offsetRun(circle, d, true);
    EXPECT_EQ(c.counts().curves, 4);
    EXPECT_LE(LSR3DEdgeBand::offsetError(circle, c, d), 0.01);
    // Clockwise: to the left is outwards.
    for (const QPointF& p : c.sample(16)) EXPECT_NEAR(QLineF(QPointF(), p).length(), 10 + d, 0.01);
    const kit::Path b = LSR3DEdgeBand::offsetRun(bend, d, false);
    EXPECT_LE(LSR3DEdgeBand::offsetError(bend, b, d), 0.01);
  }
}

TEST(LSR3DEdgeBand, CornersBetweenCurvesMeetAtTheirMitre) {
  // A curve meeting a line at a right angle: on the outside of the turn both are lengthened to
  // the mitre, on the inside both are cut back to it.
  const kit::Path run =
      kit::Path::curve({0, 0}, {4, 2}, {8, 6}, {10, 10}).then(kit::Path::line({10, 10}, {20, 0}));
  for (const double d : {-0.25, 0.25}) {
    const kit::Path offset = LSR3DEdgeBand::offsetRun(run, d, false);
    const QPointF corner = offset.vertices().at(1);
    // The mitre lies on the line's offset, d from the line.
    EXPECT_NEAR(std::abs((corner.x() + corner.y() - 20) / std::sqrt(2.0)), std::abs(d), 1e-6);
    // Away from the corner the offset keeps its distance.
    const QVector<QPointF> original = run.sample(64);
    for (const QPointF& p : offset.sample(16)) {
      if (QLineF(p, corner).length() < 1.5) continue;
      EXPECT_NEAR(kit::testing::distanceToPolyline(p, original), std::abs(d), 0.03);
    }
  }
}
