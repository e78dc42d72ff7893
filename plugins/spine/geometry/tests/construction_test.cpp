// The construction polygon from a length line, an open polygon or stored planes, and the planes
// computed from it.

#include <gtest/gtest.h>

#include <cmath>

#include "Construction.h"
#include "GeometryTestSupport.h"
#include "PixelGeometry.h"

namespace vertalign {
namespace {

using testing::onSagittal;
using testing::sagittal;

// A line from the top (z = 100) down to z = -75 on the spine: 175 mm.
const QPointF kTop = onSagittal(30, 100), kBottom = onSagittal(30, -75);

DrawnInput finished(QList<QPointF> points) {
  return {std::move(points), false, 0};
}

// The fractions of the way from the top at which the points stand.
QList<double> fractions(const QList<QPointF>& points) {
  QList<double> f;
  for (const QPointF& p : points) f << (p.y() - kTop.y()) / (kBottom.y() - kTop.y());
  return f;
}

void expectFractions(const QList<QPointF>& points, const QList<double>& expected) {
  ASSERT_EQ(points.size(), expected.size());
  const QList<double> f = fractions(points);
  for (qsizetype i = 0; i < f.size(); ++i) {
    EXPECT_NEAR(f[i], expected[i], 1e-6) << i;
    EXPECT_DOUBLE_EQ(points[i].x(), kTop.x()) << i;
  }
}

QList<double> steps(std::initializer_list<int> k, int of) {
  QList<double> f;
  for (int i : k) f << double(i) / of;
  return f;
}

TEST(ConstructionTest, FinishedLinesStartAtTheUpperEndInEqualSteps) {
  const struct {
    qint64 region;
    bool additional;
    QList<double> expected;
  } cases[] = {
      {SpineRegionLumbar, false, steps({0, 1, 2, 3, 4, 5}, 5)},
      {SpineRegionLumbar, true, steps({0, 1, 2, 3, 4, 5, 6}, 6)},
      {SpineRegionCervical, false, steps({0, 2, 3, 4, 5, 6, 7}, 7)},  // "C1-C2" spans two steps
      {SpineRegionCervical, true, steps({0, 2, 3, 4, 5, 6, 7, 8}, 8)},
      {SpineRegionThoracic, false, steps({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12)},
      {SpineRegionUnknown, false, steps({0, 1}, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.region << " " << c.additional);
    const RegionTables tables = RegionTables::forRegion(c.region, c.additional);
    const QList<QPointF> down = constructionFromLine(finished({kTop, kBottom}), sagittal(), tables);
    expectFractions(down, c.expected);
    // Drawn from the feet upward: the same points.
    EXPECT_EQ(constructionFromLine(finished({kBottom, kTop}), sagittal(), tables), down);
    // The planes take the region's names, one per point while names last (the unknown region
    // has two points and one name), pointing toward the feet.
    const IntervertebralPlanes planes =
        computeIntervertebralPlanes(down, sagittal(), tables.planeNames);
    ASSERT_EQ(planes.size(), std::min(down.size(), tables.planeNames.size()));
    for (qsizetype i = 0; i < planes.size(); ++i) {
      EXPECT_EQ(planes[i].name, tables.planeNames[i]);
      testing::expectNear(planes[i].vector, {0, 0, -1});
    }
  }
  // Lumbar planes stand 35 mm apart from the upper end down.
  const IntervertebralPlanes lumbar = computeIntervertebralPlanes(
      constructionFromLine(finished({kBottom, kTop}), sagittal(),
                           RegionTables::forRegion(SpineRegionLumbar, false)),
      sagittal(), RegionTables::forRegion(SpineRegionLumbar, false).planeNames);
  testing::expectNear(lumbar.first().point, {0, 30, 100});
  testing::expectNear(lumbar.last().point, {0, 30, -75});
  EXPECT_EQ(lumbar.last().name, QStringLiteral("L5-S1"));
}

TEST(ConstructionTest, PreviewsCountTheVertebraeTheDrawnLengthHolds) {
  const RegionTables thoracic = RegionTables::forRegion(SpineRegionThoracic, false);
  // A thoracic line of 10 cm being drawn: min(10 / 2.0, 12) = 5 vertebrae over the whole line.
  const QPointF end = onSagittal(30, 0);
  const QList<QPointF> preview =
      constructionFromLine({{kTop, end}, true, 10.0}, sagittal(), thoracic);
  ASSERT_EQ(preview.size(), 6);
  EXPECT_EQ(preview.last(), end);
  const IntervertebralPlanes planes =
      computeIntervertebralPlanes(preview, sagittal(), thoracic.planeNames);
  ASSERT_EQ(planes.size(), 6);
  EXPECT_EQ(planes.first().name, QStringLiteral("C7-T1"));
  EXPECT_EQ(planes.last().name, QStringLiteral("T5-T6"));

  // While drawing, the drawing direction holds, and halves round away from zero.
  const RegionTables lumbar = RegionTables::forRegion(SpineRegionLumbar, false);
  const QList<QPointF> upward = constructionFromLine({{end, kTop}, true, 10.5}, sagittal(), lumbar);
  ASSERT_EQ(upward.size(), 5);  // 10.5 / 3 = 3.5 -> 4 vertebrae
  EXPECT_EQ(upward.first(), end);
  EXPECT_EQ(constructionFromLine({{end, kTop}, true, 40}, sagittal(), lumbar).size(), 6);
  EXPECT_EQ(constructionFromLine({{end, kTop}, true, 1.4}, sagittal(), lumbar),
            QList<QPointF>{end});

  // Cervical, drawn upward: the double step at the upper end, only at full length.
  const RegionTables cervical = RegionTables::forRegion(SpineRegionCervical, false);
  const QPointF low = onSagittal(30, -5), high = onSagittal(30, 100);  // 10.5 cm
  const auto along = [&](const QList<QPointF>& points) {
    QList<double> f;
    for (const QPointF& p : points) f << (p.y() - low.y()) / (high.y() - low.y());
    return f;
  };
  const QList<double> full =
      along(constructionFromLine({{low, high}, true, 10.5}, sagittal(), cervical));
  const QList<double> expectedFull = steps({0, 1, 2, 3, 4, 5, 7}, 7);
  ASSERT_EQ(full.size(), expectedFull.size());
  for (qsizetype i = 0; i < full.size(); ++i) EXPECT_NEAR(full[i], expectedFull[i], 1e-6) << i;
  const QList<double> shorter =
      along(constructionFromLine({{low, high}, true, 6.0}, sagittal(), cervical));
  const QList<double> expectedShorter = steps({0, 1, 2, 3, 4}, 5);  // one step short of the pointer
  ASSERT_EQ(shorter.size(), expectedShorter.size());
  for (qsizetype i = 0; i < shorter.size(); ++i)
    EXPECT_NEAR(shorter[i], expectedShorter[i], 1e-6) << i;
}

TEST(ConstructionTest, PolygonsKeepOrResampleTheirPointsAndRunDownward) {
  const RegionTables lumbar = RegionTables::forRegion(SpineRegionLumbar, false);
  // Six points, one per plane: kept; drawn upward: reversed.
  QList<QPointF> six;
  for (int i = 0; i < 6; ++i) six << onSagittal(30 + (i % 2) * 4, 80 - 33 * i);
  EXPECT_EQ(constructionFromPolygon(finished(six), sagittal(), lumbar), six);
  QList<QPointF> upward(six.crbegin(), six.crend());
  EXPECT_EQ(constructionFromPolygon(finished(upward), sagittal(), lumbar), six);
  // While drawn, the points as they are, in any count.
  EXPECT_EQ(constructionFromPolygon({upward.mid(0, 3), true, 9}, sagittal(), lumbar),
            upward.mid(0, 3));

  // Three points along a straight spine: six points evenly along it, the ends kept.
  const QList<QPointF> three{onSagittal(30, -80), onSagittal(30, 20), onSagittal(30, 70)};
  const QList<QPointF> spread = constructionFromPolygon(finished(three), sagittal(), lumbar);
  ASSERT_EQ(spread.size(), 6);
  EXPECT_EQ(spread.first(), three.last());  // drawn upward: reversed
  EXPECT_EQ(spread.last(), three.first());
  for (qsizetype i = 1; i < spread.size(); ++i) {
    EXPECT_NEAR(spread[i].y() - spread[i - 1].y(), 30, 1e-6);
    EXPECT_NEAR(spread[i].x(), three[0].x(), 1e-9);
  }
}

TEST(ConstructionTest, RegionsWithoutTablesBuildNothing) {
  const RegionTables none = RegionTables::forRegion(7, false);
  EXPECT_TRUE(constructionFromLine(finished({kTop, kBottom}), sagittal(), none).isEmpty());
  EXPECT_TRUE(constructionFromPolygon(finished({kTop, kBottom}), sagittal(), none).isEmpty());
  EXPECT_TRUE(constructionFromPolygon({{kTop, kBottom}, true, 20}, sagittal(), none).isEmpty());
  EXPECT_TRUE(computeIntervertebralPlanes({kTop, kBottom}, sagittal(), none.planeNames).isEmpty());
  EXPECT_TRUE(constructionFromLine(finished({kTop}), sagittal(),
                                   RegionTables::forRegion(SpineRegionLumbar, false))
                  .isEmpty());
}

TEST(PlanesTest, ChordsFromTwoOrThreePointsTangentsFromFour) {
  const QStringList names = RegionTables::forRegion(SpineRegionLumbar, false).planeNames;
  // Three points: each plane the chord to the next; the last from the second to the third.
  const QList<QPointF> three{onSagittal(30, 70), onSagittal(40, 40), onSagittal(40, 0)};
  const IntervertebralPlanes chords = computeIntervertebralPlanes(three, sagittal(), names);
  ASSERT_EQ(chords.size(), 3);
  testing::expectNear(chords[0].vector, {0, 10 / std::sqrt(1000.0f), -30 / std::sqrt(1000.0f)});
  testing::expectNear(chords[1].vector, {0, 0, -1});
  testing::expectNear(chords[2].vector, {0, 0, -1});
  testing::expectNear(chords[1].point, {0, 40, 40});

  // Points on a circle about (y, z) = (0, 0): from four points on, the tangent of the curve,
  // square to the radius at every inner point.
  QList<QPointF> arc;
  for (int i = 0; i < 6; ++i) {
    const double a = M_PI * (0.2 + 0.12 * i);
    arc << onSagittal(90 * std::cos(a), 90 * std::sin(a));
  }
  const IntervertebralPlanes tangents = computeIntervertebralPlanes(arc, sagittal(), names);
  ASSERT_EQ(tangents.size(), 6);
  for (qsizetype i = 1; i + 1 < tangents.size(); ++i) {
    const Point3D& p = tangents[i].point;
    const Point3D& v = tangents[i].vector;
    EXPECT_NEAR((p.y * v.y + p.z * v.z) / 90, 0, 0.02) << i;  // cos of the angle to the radius
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1, 1e-6);
    // Toward the next point.
    const Point3D ahead = tangents[i + 1].point - p;
    EXPECT_GT(ahead.y * v.y + ahead.z * v.z, 0) << i;
  }
  // The plane count is limited by the names.
  EXPECT_EQ(computeIntervertebralPlanes(arc, sagittal(), names.mid(0, 4)).size(), 4);
}

TEST(PlanesTest, DegeneratePolygons) {
  const QStringList names = RegionTables::forRegion(SpineRegionLumbar, false).planeNames;
  // One control point: no direction, no plane.
  EXPECT_TRUE(computeIntervertebralPlanes({onSagittal(30, 70)}, sagittal(), names).isEmpty());
  EXPECT_TRUE(computeIntervertebralPlanes({}, sagittal(), names).isEmpty());
  // All at one place: no planes.
  const QPointF p = onSagittal(30, 70);
  EXPECT_TRUE(computeIntervertebralPlanes({p, p, p}, sagittal(), names).isEmpty());
  EXPECT_TRUE(computeIntervertebralPlanes({p, p, p, p, p}, sagittal(), names).isEmpty());
  // Coincident neighbours: the chord to the nearest distinct point, still toward the feet.
  for (const QList<QPointF>& points :
       {QList<QPointF>{p, p, onSagittal(30, 40)}, QList<QPointF>{onSagittal(30, 100), p, p},
        QList<QPointF>{onSagittal(30, 100), p, p, p, onSagittal(30, 0)}}) {
    const IntervertebralPlanes planes = computeIntervertebralPlanes(points, sagittal(), names);
    ASSERT_EQ(planes.size(), points.size());
    for (const IntervertebralPlane& plane : planes) {
      EXPECT_NEAR(plane.vector.z, -1, 1e-5);
      EXPECT_FALSE(std::isnan(plane.vector.y));
    }
  }
}

TEST(PlanesTest, RebuildingFromPlanesDoesNotDrift) {
  const RegionTables thoracic = RegionTables::forRegion(SpineRegionThoracic, true);
  QList<QPointF> curved;
  for (int i = 0; i < 14; ++i)
    curved << onSagittal(30 + 12 * std::sin(i * 0.45) + 0.37, 110 - 16.5 * i + 0.13);
  IntervertebralPlanes planes =
      computeIntervertebralPlanes(curved, sagittal(), thoracic.planeNames);
  ASSERT_EQ(planes.size(), 14);
  for (int round = 0; round < 5; ++round) {
    const IntervertebralPlanes again = computeIntervertebralPlanes(
        constructionFromPlanes(planes, sagittal()), sagittal(), thoracic.planeNames);
    ASSERT_EQ(again.size(), planes.size());
    for (qsizetype i = 0; i < planes.size(); ++i) {
      testing::expectNear(again[i].point, planes[i].point, 2e-5f);
      // The curve's sampling may shift by one step: directions agree to a small angle.
      testing::expectNear(again[i].vector, planes[i].vector, 2e-4f);
    }
    planes = again;
  }
  // On a parallel slice, the polygon takes the projections of the points.
  const QList<QPointF> onOther = constructionFromPlanes(planes, sagittal(-8));
  for (qsizetype i = 0; i < onOther.size(); ++i)
    testing::expectNear(Point3DFromNSPoint(sagittal(-8), onOther[i]),
                        {-8, planes[i].point.y, planes[i].point.z}, 2e-5f);
}

}  // namespace
}  // namespace vertalign
