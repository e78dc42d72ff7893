// The nine lesion-type pictograms: their paths held against the table (counts, extents, the
// given points), their rings, their reach, and what drawing them does to a painter.

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "BSRLesion.h"
#include "BSRLesionIcons.h"
#include "BSRLesionRepresentationPainter.h"
#include "BreastTestSupport.h"
#include "kit/testing/OutlineChecks.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace bsr;
using kit::testing::RecordingPaintDevice;
using P = QPointF;

namespace {

struct Shape {
  kit::Path::Counts counts;
  std::optional<kit::testing::Extent> extent;  // x0, x1, y0, y1 where the table gives it
};

// Moves/lines/curves/closes of a path, and its tight bounds where given.
Shape shape(int moves, int lines, int curves, int closes) {
  return {{moves, lines, curves, closes}, std::nullopt};
}
Shape shape(int moves, int lines, int curves, int closes, double x0, double y0, double x1,
            double y1) {
  return {{moves, lines, curves, closes}, kit::testing::Extent{x0, x1, y0, y1}};
}

TEST(BSRLesionIcons, PathsOfEveryTypeAsInTheTable) {
  const Shape disc = shape(1, 0, 4, 1), dot = shape(1, 0, 4, 1);
  const Shape body = shape(1, 6, 4, 1);
  const std::vector<std::vector<Shape>> table = {
      // 0: three discs of radius 3.83.
      {shape(1, 0, 4, 1, 10.63, 17.94, 18.29, 25.60), shape(1, 0, 4, 1, 16.92, 7.11, 24.58, 14.77),
       shape(1, 0, 4, 1, 4.38, 7.11, 12.04, 14.77)},
      // 1: twelve dots, then body and band of the top, lower-left and lower-right fragments.
      {dot, dot, dot, dot, dot, dot, dot, dot, dot, dot, dot, dot,
       shape(1, 6, 4, 1, 11.84, 17.64, 17.13, 26.35),
       shape(2, 19, 8, 2, 11.65, 17.49, 17.32, 26.48), body,
       shape(2, 19, 8, 2, 2.80, 6.19, 12.07, 13.49), body,
       shape(2, 19, 8, 2, 16.74, 6.23, 26.03, 13.51)},
      {shape(1, 0, 4, 1, 4.38, 4.46, 24.54, 24.62)},
      {shape(1, 0, 20, 1, 4.37, 3.46, 24.62, 25.60)},
      {shape(1, 0, 24, 1, 2.50, 2.54, 26.45, 26.46)},
      {shape(1, 0, 8, 1, 4.89, 4.46, 23.97, 13.85), shape(1, 0, 30, 1, 4.43, 14.59, 24.49, 21.47)},
      {shape(1, 1, 2, 1, 4.38, 4.46, 14.46, 24.63), shape(1, 3, 2, 1, 16.98, 9.50, 22.02, 19.58)},
      {shape(2, 0, 8, 2, 4.38, 4.46, 24.54, 24.62), shape(1, 4, 0, 1, 9.06, 14.41, 13.89, 18.10),
       shape(1, 4, 0, 1, 15.02, 14.46, 21.67, 19.14), disc, disc, disc, disc, disc},
      {shape(1, 10, 0, 1, 4.85, 6.42, 24.02, 24.65)},
  };
  for (int type = 0; type < 9; ++type) {
    const QVector<kit::Path>& paths = BSRLesionIcons::pathsForType(type);
    ASSERT_EQ(paths.size(), qsizetype(table[type].size())) << "type " << type;
    for (int i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(QStringLiteral("type %1 path %2: %3")
                       .arg(type)
                       .arg(i)
                       .arg(QString::fromStdString(kit::testing::describeOutline(paths[i])))
                       .toStdString());
      EXPECT_TRUE(kit::testing::hasElementCounts(paths[i], table[type][i].counts));
      if (table[type][i].extent) {
        EXPECT_TRUE(kit::testing::hasTightBounds(paths[i], *table[type][i].extent, 0.02));
      }
      EXPECT_TRUE(paths[i].isClosed());
    }
  }
  for (qint64 none : {-1, 9, -5}) EXPECT_TRUE(BSRLesionIcons::pathsForType(none).isEmpty());
}

TEST(BSRLesionIcons, GivenPointsAndCentres) {
  auto centreOf = [](const kit::Path& p) { return p.tightBounds().center(); };
  auto near = [](P a, P b, double tolerance) {
    return std::hypot(a.x() - b.x(), a.y() - b.y()) <= tolerance;
  };
  // Type 1: the dots, in drawing order, radius 0.57.
  const P dots[12] = {{19.18, 17.27}, {22.83, 19.40}, {14.46, 9.10},  {14.49, 4.85},
                      {10.71, 8.10},  {18.15, 8.10},  {21.90, 14.56}, {18.22, 20.97},
                      {10.78, 20.97}, {7.09, 14.56},  {9.66, 17.23},  {6.01, 19.43}};
  for (int i = 0; i < 12; ++i) {
    const kit::Path& dot = BSRLesionIcons::pathsForType(1)[i];
    EXPECT_TRUE(near(centreOf(dot), dots[i], 0.005)) << i;
    EXPECT_NEAR(dot.tightBounds().width(), 1.14, 0.005) << i;
  }
  // Type 3: the lobes' tops and sides are the six discs'.
  const kit::Path& rosette = BSRLesionIcons::pathsForType(3).first();
  for (const P& lobeTip : {P(14.46, 25.60), P(24.62, 18.03), P(14.34, 3.45), P(4.37, 10.94)}) {
    EXPECT_LT(kit::testing::distanceToPolyline(lobeTip, rosette.sample(64)), 0.02);
  }
  // Type 4: the tips lie 12 from O every 30 degrees, the first straight up.
  const kit::Path& star = BSRLesionIcons::pathsForType(4).first();
  for (const P& tip : {P(14.46, 26.46), P(20.46, 24.92), P(24.79, 20.50), P(26.45, 14.54)}) {
    bool isVertex = false;
    for (const P& v : star.vertices()) isVertex |= near(v, tip, 0.02);
    EXPECT_TRUE(isVertex) << tip.x() << ", " << tip.y();
  }
  // Type 6: the half-discs' straight sides and the gap between them.
  const QVector<P> large = BSRLesionIcons::pathsForType(6)[0].vertices();
  EXPECT_TRUE(near(large[0], {4.38, 14.54}, 0.005));
  EXPECT_TRUE(near(large[1], {14.46, 4.46}, 0.005));
  EXPECT_TRUE(near(large[2], {14.46, 24.63}, 0.015));
  const QVector<P> small = BSRLesionIcons::pathsForType(6)[1].vertices();
  EXPECT_EQ(small[0], P(16.98, 19.58));
  EXPECT_EQ(small[1], P(16.98, 9.50));
  EXPECT_EQ(small[2], P(16.98, 9.50));  // the line of no length
  EXPECT_NEAR(small[1].x() - large[1].x(), 2.52, 1e-9);
  // Type 7: the hands as given, the dots' centres.
  EXPECT_EQ(
      BSRLesionIcons::pathsForType(7)[1].vertices(),
      (QVector<P>{{9.84, 18.10}, {13.89, 15.77}, {13.11, 14.41}, {9.06, 16.73}, {9.84, 18.10}}));
  const P clockDots[5] = {
      {14.46, 14.54}, {22.16, 14.54}, {6.66, 14.54}, {14.50, 22.25}, {14.33, 6.58}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(near(centreOf(BSRLesionIcons::pathsForType(7)[3 + i]), clockDots[i], 0.005)) << i;
  }
  // Type 8: the star's vertices in path order.
  EXPECT_EQ(BSRLesionIcons::pathsForType(8)[0].vertices(), (QVector<P>{{14.44, 24.65},
                                                                       {17.39, 18.65},
                                                                       {24.02, 17.69},
                                                                       {19.22, 13.02},
                                                                       {20.36, 6.42},
                                                                       {14.44, 9.53},
                                                                       {8.51, 6.42},
                                                                       {9.64, 13.02},
                                                                       {4.85, 17.69},
                                                                       {11.47, 18.65},
                                                                       {14.44, 24.65}}));
}

TEST(BSRLesionIcons, RingsAreHollowAndEverythingStaysNearTheCentre) {
  // The clock's rim: the face inside it is not filled by the rim.
  const QPainterPath rim = BSRLesionIcons::pathsForType(7)[0].toPainterPath();
  EXPECT_TRUE(rim.contains(P(14.46, 14.54 + 9.4)));
  EXPECT_FALSE(rim.contains(P(14.46, 14.54 + 8.0)));
  EXPECT_FALSE(rim.contains(P(17.0, 12.0)));
  // A fragment's band: filled along the body's edge, not over the body's middle.
  const QPainterPath body = BSRLesionIcons::pathsForType(1)[12].toPainterPath();
  const QPainterPath band = BSRLesionIcons::pathsForType(1)[13].toPainterPath();
  const P stem(14.485, 19.5);
  EXPECT_TRUE(body.contains(stem));
  EXPECT_FALSE(band.contains(stem));
  EXPECT_TRUE(band.contains(stem + P(0.375, 0)));
  // The distortion's two regions leave the strip between them and the cap above empty.
  const QPainterPath lower = BSRLesionIcons::pathsForType(5)[0].toPainterPath();
  const QPainterPath upper = BSRLesionIcons::pathsForType(5)[1].toPainterPath();
  EXPECT_TRUE(lower.contains(P(14.5, 8)));
  EXPECT_TRUE(upper.contains(P(14.5, 16)));
  for (const P& empty : {P(14.5, 12.5), P(14.5, 23)}) {
    EXPECT_FALSE(lower.contains(empty) || upper.contains(empty)) << empty.y();
  }
  // Every pictogram stays well inside the marker's disc of radius 14.5: within 12.2 of the
  // artboard's centre, the fragments' tips within the 12.3 their given extents put them at.
  for (int type = 0; type < 9; ++type) {
    double reach = 0;
    for (const kit::Path& path : BSRLesionIcons::pathsForType(type)) {
      for (const P& p : path.sample(32))
        reach = std::max(reach, std::hypot(p.x() - 14.5, p.y() - 14.5));
    }
    EXPECT_LE(reach, type == 1 ? 12.3 : 12.2) << "type " << type;
  }
}

class BSRLesionIconsDrawing : public test::BreastTest {
 protected:
  void SetUp() override {
    test::guiApplication();
    BreastTest::SetUp();
  }
};

TEST_F(BSRLesionIconsDrawing, FillsEachPathOnceInTheIconColourAndNothingOutsideTheTypes) {
  for (qint64 type : {-1, 0, 1, 4, 7, 9}) {
    RecordingPaintDevice device(QSizeF(29, 29));
    QPainter painter(&device);
    painter.translate(3, 4);
    const QTransform before = painter.transform();
    BSRLesionIcons::drawIconForType(painter, type, n2::Color::rgba(0.2, 0.4, 0.6, 1));
    EXPECT_EQ(painter.transform(), before);
    painter.end();
    SCOPED_TRACE(type);
    ASSERT_EQ(device.ops().size(), BSRLesionIcons::pathsForType(type).size());
    for (const RecordingPaintDevice::Op& op : device.ops()) {
      EXPECT_TRUE(op.fill);
      EXPECT_EQ(op.brush.color(), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1));
      EXPECT_EQ(op.path.fillRule(), Qt::WindingFill);
    }
  }
}

TEST_F(BSRLesionIconsDrawing, RoundMassFillsTheMarkersMiddle) {
  // Type 2 in a 20 x 20 marker: a disc of diameter 20.16 * 20 / 29 about the marker's centre.
  auto lesion = BSRLesion::lesionWithType(2);
  RecordingPaintDevice device(QSizeF(40, 40));
  QPainter painter(&device);
  BSRLesionRepresentationPainter::drawInRect(painter, *lesion->obliqueRepresentation(),
                                             QRectF(10, 10, 20, 20));
  painter.end();
  const RecordingPaintDevice::Op* icon = nullptr;
  for (const RecordingPaintDevice::Op& op : device.ops())
    if (op.fill && op.brush.color() == QColor(Qt::white)) icon = &op;
  ASSERT_NE(icon, nullptr);
  const QRectF disc = icon->path.boundingRect();
  EXPECT_NEAR(disc.width(), 20.16 * 20 / 29, 0.01);
  EXPECT_NEAR(disc.height(), 20.16 * 20 / 29, 0.01);
  EXPECT_NEAR(disc.center().x(), 20, 0.03);
  EXPECT_NEAR(disc.center().y(), 20, 0.03);
}

}  // namespace
