// The fixed drawing of the map: the two passes, the style of every shape, the geometry the
// shapes share with the sectors, their extents, mirror symmetry, and what lands on the pixels.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "MapRendering.h"
#include "kit/testing/OutlineChecks.h"

using namespace psr;
using namespace psr::testing;
using kit::testing::distanceToPolyline;
using kit::testing::mirrorDistance;

namespace {

// Builds one QGuiApplication on first call and returns it on every later call; it is never
// deleted. argc and argv are static because Qt requires them to stay valid for the whole life of
// the application object.
QGuiApplication* app() {
  static int argc = 1;
  static char name[] = "prostate_geometry_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  return instance;
}

class PSRGeometryArtwork : public ::testing::Test {
 protected:
  // Runs once before this suite's tests, so an application object exists before anything is
  // painted or text is laid out.
  static void SetUpTestSuite() { app(); }
};

// Which shape a recorded path is, matched by its first point and bounds, among the shapes
// that fill (or stroke).
int shapeOf(const QPainterPath& recorded, bool fill) {
  // Tries only the shapes the pass draws, in ascending number, and returns the first match. Two
  // identical candidates would therefore both report the lower number.
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  for (int n = 1; n <= PSRMapGeometry::kShapeCount; ++n) {
    const PSRMapGeometry::ShapeStyle style = PSRMapGeometry::shapeStyle(n);
    // In the fill pass, shapes with NoFill are skipped; in the stroke pass, shapes with NoStroke
    // are skipped.
    if (fill ? style.fill == PSRMapGeometry::NoFill : style.stroke == PSRMapGeometry::NoStroke) {
      continue;
    }
    const QPainterPath path = g.shape(n).toPainterPath();
    // The match needs exact equality of the element count, the first point and the bounding rect.
    // A path that differs by rounding is not matched.
    if (path.elementCount() == recorded.elementCount() &&
        QPointF(path.elementAt(0)) == QPointF(recorded.elementAt(0)) &&
        path.boundingRect() == recorded.boundingRect()) {
      return n;
    }
  }
  // 0 means no drawn shape matched, since shape numbers start at 1.
  return 0;
}

}  // namespace

TEST_F(PSRGeometryArtwork, NothingIsDrawnWithBothFlagsOff) {
  EXPECT_TRUE(recordPass(PSRMapColors::light(), false, false).isEmpty());
}

// Each recorded op must be a fill of a distinct shape, in ascending shape order. Shapes whose
// brush alpha is 0 are still filled, but invisibly, so only 13 of the 21 count as visible.
TEST_F(PSRGeometryArtwork, FillPassFillsTheTwentyOneZoneShapes) {
  const auto ops = recordPass(PSRMapColors::light(), false, true);
  ASSERT_EQ(ops.size(), 21);
  QVector<int> filled, visible;
  for (const auto& op : ops) {
    EXPECT_TRUE(op.fill);
    const int n = shapeOf(op.path, true);
    filled.append(n);
    if (op.brush.color().alpha() > 0) visible.append(n);
  }
  EXPECT_EQ(filled, (QVector<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                  12, 13, 14, 15, 21, 27, 29, 30, 46, 47}));
  EXPECT_EQ(visible, (QVector<int>{1, 3, 5, 8, 9, 10, 11, 12, 14, 29, 30, 46, 47}));
}

TEST_F(PSRGeometryArtwork, StrokePassStrokesSeventySixShapesInTheirStyles) {
  const PSRMapColors colors = PSRMapColors::dark();
  const auto ops = recordPass(colors, true, false);
  // The 76 ops must hit 76 different shapes (checked by seen below), so no shape is stroked twice.
  ASSERT_EQ(ops.size(), 76);
  QVector<int> dashed, round;
  QSet<int> seen;
  for (const auto& op : ops) {
    ASSERT_FALSE(op.fill);
    const int n = shapeOf(op.path, false);
    // On a miss, the element count and first point are printed so the unmatched path can be found.
    ASSERT_NE(n, 0) << op.path.elementCount() << " elements from " << op.path.elementAt(0).x << ", "
                    << op.path.elementAt(0).y;
    seen.insert(n);
    EXPECT_DOUBLE_EQ(op.pen.widthF(), 0.5) << n;
    EXPECT_DOUBLE_EQ(op.pen.miterLimit(), 10) << n;
    if (op.pen.style() == Qt::CustomDashLine) {
      dashed.append(n);
      // 2, 2, 2, 2 design units at width 0.5, phase 0.
      EXPECT_EQ(op.pen.dashPattern(), (QVector<qreal>{4, 4, 4, 4})) << n;
      EXPECT_EQ(op.pen.dashOffset(), 0) << n;
    }
    if (op.pen.capStyle() == Qt::RoundCap) {
      EXPECT_EQ(op.pen.joinStyle(), Qt::RoundJoin) << n;
      round.append(n);
    } else {
      EXPECT_EQ(op.pen.capStyle(), Qt::FlatCap) << n;
      EXPECT_EQ(op.pen.joinStyle(), Qt::MiterJoin) << n;
    }
    const QColor c = op.pen.color();
    // The colours are greys, so only the red channel is compared.
    const double grey = c.redF();
    if (n == 30 || n == 46 || n == 47) {
      EXPECT_NEAR(grey, 100 / 255.0, 1e-3) << n;  // transition colour, dark set
    } else if ((n >= 31 && n <= 35) || (n >= 48 && n <= 71)) {
      EXPECT_NEAR(grey, 100 / 255.0, 1e-3) << n;  // secondary
    } else {
      EXPECT_NEAR(grey, 210 / 255.0, 1e-3) << n;  // primary
    }
  }
  EXPECT_EQ(seen.size(), 76);
  // Shapes 15, 21 and 29 are filled (see the fill test) but never stroked.
  EXPECT_FALSE(seen.contains(15) || seen.contains(21) || seen.contains(29));
  EXPECT_EQ(dashed, (QVector<int>{37, 38, 39, 78, 79}));
  EXPECT_EQ(round, (QVector<int>{31, 32, 33, 34, 35, 46, 47, 52, 53, 54, 64, 65, 66}));
}

TEST_F(PSRGeometryArtwork, VesiclesAndCircleAreTheSectorOutlines) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  // Shapes and sectors compare equal element for element, so the vesicles and the circle share
  // their geometry with sectors 39 to 41.
  EXPECT_EQ(g.shape(15), g.sector(39));
  EXPECT_EQ(g.shape(16), g.sector(39));
  EXPECT_EQ(g.shape(21), g.sector(40));
  EXPECT_EQ(g.shape(22), g.sector(40));
  EXPECT_EQ(g.shape(27), g.sector(41));
  // The left vesicle mirrors the right one in x = 77.47, point for point.
  EXPECT_LT(mirrorDistance(g.shape(15), 77.47, g.shape(21)), 0.011);
  for (int n = 17; n <= 20; ++n) {
    EXPECT_LT(mirrorDistance(g.shape(n), 77.47, g.shape(n + 6)), 0.011) << n;
  }
  // The detail strokes lie on the outline along their lobe.
  const QVector<QPointF> outline = g.shape(15).sample(64);
  for (int n : {17, 18, 20}) {
    const kit::Path& s = g.shape(n);
    // Builds a path from the start point and the first two curve elements of the detail stroke.
    // Each of its 16 samples must lie within 0.011 of the sampled outline of shape 15.
    kit::Path lobe;
    lobe.moveTo(s.elements()[0].p);
    lobe.curveTo(s.elements()[1].c1, s.elements()[1].c2, s.elements()[1].p);
    lobe.curveTo(s.elements()[2].c1, s.elements()[2].c2, s.elements()[2].p);
    for (const QPointF& p : lobe.sample(16)) EXPECT_LT(distanceToPolyline(p, outline), 0.011) << n;
  }
}

TEST_F(PSRGeometryArtwork, StartPointsAndDirections) {
  // Start point and winding (+1 anticlockwise, -1 clockwise, y upwards) of the closed outlines.
  struct Row {
    int n;
    double x, y;
    int winding;
  };
  // A winding of 0 means only the start point is checked, either because the shape is open or
  // because its direction is not pinned.
  const Row rows[] = {
      {1, 72.19, 148.35, 1},   {2, 115.32, 143.97, 1},   {3, 83.23, 148.35, -1},
      {4, 83.55, 118.92, 1},   {5, 122.06, 130.06, 1},   {6, 119.8, 220.46, 1},
      {7, 77.66, 242.09, 1},   {8, 121.97, 206.71, 1},   {9, 109.31, 217.24, 1},
      {10, 69.86, 78.81, 1},   {11, 85.29, 78.81, -1},   {12, 77.6, 59.25, 1},
      {13, 92.33, 54.21, 1},   {14, 108.56, 69.09, 1},   {15, 75.56, 264, 1},
      {21, 79.38, 264, -1},    {27, 85.79, 22.21, -1},   {28, 82.67, 19.09, -1},
      {29, 179.62, 161.29, 0}, {30, 191.32, 229.78, -1}, {36, 150.61, 211.88, 0},
      {46, 224.76, 56.3, 0},   {47, 151.76, 56.3, 0},    {72, 194.6, 16.76, 0},
      {75, 181.93, 16.76, 0},
  };
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  for (const Row& r : rows) {
    const kit::Path& s = g.shape(r.n);
    EXPECT_NEAR(s.start().x(), r.x, 0.025) << r.n;
    EXPECT_NEAR(s.start().y(), r.y, 0.025) << r.n;
    if (r.winding == 0) continue;
    // Signed area of the first sub-path.
    double area = 0;
    kit::Path first;
    for (const kit::Path::Element& e : s.elements()) {
      // Only the elements before the first Close count, so the holes of multi-part shapes do not
      // flip the sign.
      if (e.kind == kit::Path::Close) break;
      if (e.kind == kit::Path::Move) first.moveTo(e.p);
      if (e.kind == kit::Path::Line) first.lineTo(e.p);
      if (e.kind == kit::Path::Curve) first.curveTo(e.c1, e.c2, e.p);
    }
    const QVector<QPointF> pts = first.sample(16);
    for (int i = 0; i < pts.size(); ++i) {
      // The modulo pairs the last sample with the first, which closes the polygon.
      const QPointF a = pts[i], b = pts[(i + 1) % pts.size()];
      area += a.x() * b.y() - b.x() * a.y();
    }
    EXPECT_EQ(area > 0 ? 1 : -1, r.winding) << r.n;
  }
}

TEST_F(PSRGeometryArtwork, SectionsAndViewsAreMirrorSymmetric) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  // Pairs mirrored in an axis, and shapes symmetric in themselves.
  struct Pair {
    int a, b;
    double axis, tol;
  };
  // Pairs with a == b must be symmetric in themselves. Each section has its own axis and
  // tolerance.
  const Pair pairs[] = {
      {1, 3, 77.71, 0.05},     {2, 2, 77.71, 0.05},     {4, 4, 77.71, 0.05},
      {5, 5, 77.71, 0.05},     {6, 6, 77.66, 0.03},     {7, 7, 77.66, 0.03},
      {8, 8, 77.66, 0.03},     {9, 9, 77.66, 0.03},     {10, 11, 77.575, 0.01},
      {12, 12, 77.575, 0.01},  {13, 13, 77.575, 0.01},  {14, 14, 77.575, 0.01},
      {46, 47, 188.26, 0.011}, {48, 60, 188.26, 0.011}, {49, 61, 188.26, 0.011},
      {52, 64, 188.26, 0.011}, {53, 65, 188.26, 0.011}, {54, 66, 188.26, 0.011},
      {55, 67, 188.26, 0.011}, {56, 68, 188.26, 0.011}, {57, 69, 188.26, 0.011},
      {58, 70, 188.26, 0.011}, {59, 71, 188.26, 0.011}, {72, 75, 188.26, 0.011},
      {73, 76, 188.26, 0.011}, {74, 77, 188.26, 0.011},
  };
  for (const Pair& p : pairs) {
    EXPECT_LT(mirrorDistance(g.shape(p.a), p.axis, g.shape(p.b)), p.tol) << p.a << " / " << p.b;
  }
}

TEST_F(PSRGeometryArtwork, SectionShapesRunAlongTheSectorOutlines) {
  // Every point of a zone shape's outline lies on the outline of some sector of its level.
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  struct Group {
    QVector<int> shapes;
    int firstSector, lastSector;
  };
  // (The base's anterior stroma is left out: the slot that holds the strip is artwork only.)
  const Group groups[] = {{{8, 9}, 1, 14}, {{1, 2, 3}, 15, 26}, {{10, 11}, 27, 38}};
  for (const Group& grp : groups) {
    QVector<QVector<QPointF>> sectors;
    for (int s = grp.firstSector; s <= grp.lastSector; ++s) sectors.append(g.sector(s).sample(64));
    for (int n : grp.shapes) {
      double worst = 0;
      // For every sample, the nearest sector outline is found. The worst of these nearest
      // distances over the shape must stay under 0.06.
      for (const QPointF& p : g.shape(n).sample(8)) {
        double best = 1e300;
        for (const QVector<QPointF>& s : sectors) best = std::min(best, distanceToPolyline(p, s));
        worst = std::max(worst, best);
      }
      EXPECT_LT(worst, 0.06) << "shape " << n;
    }
  }
}

TEST_F(PSRGeometryArtwork, ContainmentInTheSections) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  // contains() applies the converted path's fill rule, so the holes inside a shape test as
  // outside.
  auto in = [&](int n, QPointF p) { return g.shape(n).toPainterPath().contains(p); };
  // Mid: the ovals are holes of the peripheral zone.
  EXPECT_FALSE(in(5, {75.97, 119.25}));
  EXPECT_FALSE(in(5, {79.45, 119.25}));
  EXPECT_TRUE(in(5, {77.71, 110}));
  // Base.
  for (QPointF p : {QPointF(65, 190), QPointF(40, 215), QPointF(115.32, 215)})
    EXPECT_TRUE(in(8, p));
  for (QPointF p : {QPointF(60, 205), QPointF(60, 220), QPointF(95.32, 220)}) EXPECT_TRUE(in(9, p));
  EXPECT_TRUE(in(6, {60, 240}));
  EXPECT_TRUE(in(7, {77.66, 225}));
  // The midline point belongs to shape 7 only, not to the neighbouring 6 or 9.
  EXPECT_FALSE(in(6, {77.66, 225}) || in(9, {77.66, 225}));
  for (QPointF p : {QPointF(77.66, 243.5), QPointF(35, 226), QPointF(120, 226)}) {
    for (int n = 6; n <= 9; ++n) EXPECT_FALSE(in(n, p)) << n;
  }
  // Apex: the opening under the arch is painted by no shape.
  for (QPointF p : {QPointF(73, 50), QPointF(77.57, 53.5)}) {
    for (int n = 10; n <= 14; ++n) EXPECT_FALSE(in(n, p)) << n;
  }
  EXPECT_TRUE(in(12, {69, 49.6}));
  EXPECT_TRUE(in(12, {77.57, 57.5}));
  EXPECT_TRUE(in(14, {77.57, 49}));
  EXPECT_TRUE(in(10, {66, 65}));
  EXPECT_TRUE(in(11, {89.15, 65}));
}

TEST_F(PSRGeometryArtwork, FillPassPaintsTheZoneGreys) {
  struct Probe {
    QPointF p;
    int light, dark;  // grey level 0-255
  };
  const Probe probes[] = {
      {{60, 140}, 200, 100},       // mid transition zone
      {{77.71, 105}, 240, 140},    // mid peripheral zone
      {{75.97, 119.25}, 255, 0},   // an oval hole
      {{77.71, 155}, 255, 0},      // anterior stroma: clear
      {{65, 190}, 240, 140},       // base central zone, painted with the peripheral zone
      {{60, 220}, 200, 100},       // base transition zone
      {{77.66, 225}, 255, 0},      // midline strip
      {{77.57, 53.5}, 255, 0},     // apex opening
      {{77.57, 57.5}, 240, 140},   // apex arch
      {{50, 265}, 255, 0},         // vesicle: clear
      {{78.25, 14.67}, 255, 0},    // circle mark: clear
      {{168, 212}, 200, 100},      // sagittal ellipse
      {{205, 182}, 240, 140},      // sagittal peripheral band
      {{209.68, 56.3}, 200, 100},  // coronal lobe
      {{188.26, 90}, 255, 0},      // coronal channel
  };
  // Only the fill pass is drawn, so the strokes and texts cannot change the probed pixels.
  RenderOptions fillOnly;
  fillOnly.sectors = fillOnly.strokes = fillOnly.texts = false;
  for (bool dark : {false, true}) {
    const PSRMapColors colors = PSRMapColors::forAppearance(dark);
    const QImage image = renderImage(colors, 4, fillOnly);
    for (const Probe& probe : probes) {
      // At scale 4 a design point maps to column x*4 and row (290 - y)*4, because the image has y
      // down. For example, (60, 140) reads pixel (240, 600). The 290 here must equal the design
      // height the transform flips about.
      const QColor c = image.pixelColor(int(probe.p.x() * 4), int((290 - probe.p.y()) * 4));
      // The expected values compare the red channel only. 255 and 0 are the light and dark
      // backgrounds showing through unpainted areas.
      EXPECT_EQ(c.red(), dark ? probe.dark : probe.light)
          << (dark ? "dark " : "light ") << probe.p.x() << ", " << probe.p.y();
    }
  }
}

TEST_F(PSRGeometryArtwork, DashedLinesStartWithADash) {
  // Line 79 from (146.1, 67.49): painted 0-2 units along, clear 2-4, painted 4-6.
  RenderOptions strokesOnly;
  // With strokes alone, the probed pixels show either line ink or the background.
  strokesOnly.fill = strokesOnly.sectors = strokesOnly.texts = false;
  const QImage image = renderImage(PSRMapColors::light(), 20, strokesOnly);
  auto greyAt = [&](double x, double y) {
    return image.pixelColor(int(x * 20), int((290 - y) * 20)).red();
  };
  EXPECT_EQ(greyAt(146.1 + 1, 67.49), 100);
  EXPECT_EQ(greyAt(146.1 + 3, 67.49), 255);
  EXPECT_EQ(greyAt(146.1 + 5, 67.49), 100);
  const kit::Path& l37 = PSRMapGeometry::shared().shape(37);
  EXPECT_EQ(l37.elements()[0].p, QPointF(189.64, 237.92));
  EXPECT_EQ(l37.elements()[1].p, QPointF(171.01, 169.5));
}

TEST_F(PSRGeometryArtwork, SvgHoldsExactlyFiveDashedStrokes) {
  const QString svg = QString::fromUtf8(renderSvg(PSRMapColors::light()));
  // Captures every stroke-dasharray value, including the "none" written for solid strokes, which
  // is skipped.
  const QRegularExpression dash("stroke-dasharray=\"([^\"]*)\"");
  int dashed = 0;
  for (auto it = dash.globalMatch(svg); it.hasNext();) {
    const QString pattern = it.next().captured(1);
    if (pattern == "none") continue;
    // SVG writes dashes in absolute units, 2 each, unlike the pen's width-relative 4.
    EXPECT_EQ(pattern, "2,2,2,2");
    ++dashed;
  }
  // Five matches the dashed shapes 37, 38, 39, 78 and 79 in the stroke test.
  EXPECT_EQ(dashed, 5);
}
