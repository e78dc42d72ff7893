// The model side of a lesion's ellipse: clamped size, placement, label size, hit tests and the
// sector-overlap measure on the geometry of the last drawing.

#include "PSRLesionRepresentation.h"
#include "ModelTestSupport.h"
#include "PSRLesion.h"
#include "PSRSegment.h"

namespace psr::test {
namespace {

using RepresentationTest = ModelTest;

// Gives a sector a rectangular outline and hands back the same object, so each test can build
// sectors from plain rectangles that the caller still owns.
PSRSegment* rectangleSector(PSRSegment& s, const QRectF& rect) {
  QPainterPath path;
  path.addRect(rect);
  s.setPath(path);
  return &s;
}

// The view size is clamped on each side: a width of 3 is raised to 8 and a height of 120 is
// lowered to 90, while 45.5 x 30 lies inside the range and passes through unchanged.
TEST_F(RepresentationTest, ViewSizeIsClamped) {
  PSRLesion lesion;
  lesion.setPixelWidth(3);
  lesion.setPixelHeight(120);
  EXPECT_EQ(lesion.representation()->viewSize(), QSizeF(8, 90));
  lesion.setPixelWidth(45.5);
  lesion.setPixelHeight(30);
  EXPECT_EQ(lesion.representation()->viewSize(), QSizeF(45.5, 30));
}

TEST_F(RepresentationTest, DefaultPositionAndLabelSize) {
  PSRLesion lesion;
  PSRLesionRepresentation* r = lesion.representation();
  EXPECT_TRUE(r->isAtDefaultPosition());
  // An offset of only 0.0001 already counts as moved, so the default-position check is exact
  // rather than tolerant; invalidate() is what puts the ellipse back.
  r->setCenter(QPointF(0, 0.0001));
  EXPECT_FALSE(r->isAtDefaultPosition());
  r->invalidate();
  EXPECT_TRUE(r->isAtDefaultPosition());
  EXPECT_DOUBLE_EQ(r->opacity(), 0.9);

  const struct {
    double w, h;
    float size;
  } cases[] = {{12, 30, 9.2f}, {4, 4, 5}, {10, 20, 8}, {40, 15, 11}};
  for (const auto& c : cases) {
    lesion.setPixelWidth(c.w);
    lesion.setPixelHeight(c.h);
    EXPECT_FLOAT_EQ(r->labelFontSize(), c.size);
  }
}

TEST_F(RepresentationTest, DrawingGeometryAndHitTests) {
  PSRLesion lesion;
  PSRLesionRepresentation* r = lesion.representation();
  // Hit tests have no geometry until a drawn rectangle is set, so they answer false rather than
  // testing against an empty shape.
  EXPECT_FALSE(r->containsPoint(QPointF(0, 0), QTransform()));  // never drawn
  lesion.setPixelWidth(20);
  lesion.setPixelHeight(10);
  r->setCenter(QPointF(50, 40));
  // The drawing rectangle is centred on the centre: 50 - 20/2 = 40 and 40 - 10/2 = 35.
  EXPECT_EQ(r->drawingRect(), QRectF(40, 35, 20, 10));
  r->setDrawnRect(r->drawingRect());
  // Anchors are the four corners in this order: top-left, top-right, bottom-left, bottom-right.
  EXPECT_EQ(r->anchorPoints(), (QList<QPointF>{{40, 35}, {60, 35}, {40, 45}, {60, 45}}));

  // Points are given in view coordinates under a scale of 2. So (100, 80) maps back to the centre
  // (50, 40), and (81, 71) maps to (40.5, 35.5), just inside the top-left corner of the box.
  const QTransform twice = QTransform::fromScale(2, 2);
  EXPECT_TRUE(r->containsPoint(QPointF(100, 80), twice));
  EXPECT_FALSE(r->containsPoint(QPointF(81, 71), twice));  // inside the box, outside the oval
  EXPECT_TRUE(r->anchorPointsContainPoint(QPointF(80, 70), twice));
  EXPECT_TRUE(r->anchorPointsContainPoint(QPointF(80 - 3.5, 70), twice));  // within 2 units
  // 75 maps to 37.5, which is 2.5 design units from the corner at 40, so it is past the anchor
  // tolerance.
  EXPECT_FALSE(r->anchorPointsContainPoint(QPointF(80 - 5, 70), twice));
}

// The overlap is the fraction of the drawn ellipse's area that lies in the sector, from 0 to 1; it
// stays 0 until something has been drawn.
TEST_F(RepresentationTest, OverlapWithASector) {
  PSRLesion lesion;
  PSRLesionRepresentation* r = lesion.representation();
  PSRSegment big, beside, corner, empty;
  rectangleSector(big, QRectF(0, 0, 100, 100));
  rectangleSector(beside, QRectF(60, 30, 20, 20));
  // Its box overlaps the ellipse's box but the shapes do not meet.
  rectangleSector(corner, QRectF(40, 35, 1.5, 1.5));

  EXPECT_EQ(r->areaPercentageOverlapWithSegment(&big), 0.0f);  // never drawn
  r->setDrawnRect(QRectF(40, 35, 20, 10));
  EXPECT_EQ(r->areaPercentageOverlapWithSegment(&big), 1.0f);
  // The sector starts at x = 60, exactly where the ellipse ends, so touching edges contribute no
  // area.
  EXPECT_EQ(r->areaPercentageOverlapWithSegment(&beside), 0.0f);  // touching edges only
  EXPECT_EQ(r->areaPercentageOverlapWithSegment(&corner), 0.0f);
  EXPECT_EQ(r->areaPercentageOverlapWithSegment(&empty), 0.0f);
  EXPECT_EQ(r->areaPercentageOverlapWithSegment(nullptr), 0.0f);

  PSRSegment half;
  // The cut at x = 50 splits the ellipse (x 40 to 60) through its centre; the 0.03 tolerance
  // allows the measure to be approximate.
  rectangleSector(half, QRectF(50, 0, 100, 100));  // right half of the ellipse
  EXPECT_NEAR(r->areaPercentageOverlapWithSegment(&half), 0.5, 0.03);
}

}  // namespace
}  // namespace psr::test
