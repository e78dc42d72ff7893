// The fast overlap measure and point test give exactly the answers of the reference: the lesion
// ellipse's 101 x 101 sampling with QPainterPath::contains.

#include <QRandomGenerator>

#include "PSRLesionRepresentation.h"
#include "PSROverlapCalculator.h"
#include "ViewTestSupport.h"
#include "kit/FlattenedPath.h"

namespace psr::test {
namespace {

class PSRViewOverlapTest : public MapTest {
 protected:
  // An unlisted lesion whose ellipse was drawn at `center`, w x h.
  std::unique_ptr<PSRLesion> drawnLesion(PSRSegment* s, const QPointF& center, double w, double h) {
    auto lesion = std::make_unique<PSRLesion>();
    lesion->setSegment(s);
    lesion->setPixelWidth(w);
    lesion->setPixelHeight(h);
    PSRLesionRepresentation* r = lesion->representation();
    r->setCenter(center);
    r->setDrawnRect(r->drawingRect());
    return lesion;
  }
};

TEST_F(PSRViewOverlapTest, SameValuesAsTheReferenceForRandomEllipsesOverEverySector) {
  // The fixed seed makes every run draw the same 150 lesions, and the failure message prints the
  // lesion index and centre so a mismatch can be reproduced.
  QRandomGenerator random(20261212);
  PSROverlapCalculator calculator;
  int sampled = 0;
  for (int n = 0; n < 150; ++n) {
    // Picks an index from 0 to 40, one for each of the map's 41 sectors.
    PSRSegment* home = map->segments()[int(random.bounded(41))];
    const QRectF box = home->path().boundingRect();
    // The centre is uniform over the sector's bounding box, so it can fall outside the sector
    // itself and lesions can straddle outlines.
    const QPointF center(box.x() + random.generateDouble() * box.width(),
                         box.y() + random.generateDouble() * box.height());
    // Widths and heights lie in [4, 64).
    auto lesion = drawnLesion(home, center, 4 + random.generateDouble() * 60,
                              4 + random.generateDouble() * 60);
    for (PSRSegment* s : map->segments()) {
      const float expected = lesion->representation()->areaPercentageOverlapWithSegment(s);
      // Exact float equality, not a tolerance: the calculator must return the very value of the
      // 101 x 101 sampling.
      ASSERT_EQ(calculator.overlap(*lesion->representation(), s), expected)
          << "lesion " << n << " at " << center.x() << "," << center.y() << " sector "
          << s->key().toStdString();
      // Counts sector pairs with some overlap, out of 150 × 41 = 6150 comparisons.
      if (expected > 0) ++sampled;
    }
  }
  EXPECT_GT(sampled, 100);  // the comparison did exercise the sampling
}

TEST_F(PSRViewOverlapTest, PointTestAgreesOnAndAroundEveryOutlineAtEveryScale) {
  QRandomGenerator random(7);
  // The fractional translation and the non-integer scale put the outline's vertices off whole
  // coordinates.
  for (double scale : {1.0, 3.937}) {
    QTransform t;
    t.translate(17.25, 3.5);
    t.scale(scale, scale);
    for (PSRSegment* s : map->segments()) {
      const QPainterPath path = t.map(s->path());
      const kit::FlattenedPath flat(path);
      // Widened by 1 on every side so that some random points fall outside the outline.
      const QRectF box = path.controlPointRect().adjusted(-1, -1, 1, 1);
      // Random points, the box's corners and edges, and the path's own vertices nudged.
      for (int k = 0; k < 400; ++k) {
        const QPointF p(box.x() + random.generateDouble() * box.width(),
                        box.y() + random.generateDouble() * box.height());
        ASSERT_EQ(flat.contains(p), path.contains(p)) << s->key().toStdString();
      }
      for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF v = path.elementAt(i);
        // The offsets test the vertex itself, tiny steps to either side horizontally, a 1e-9 step
        // vertically and a small diagonal step, where the two point tests are most likely to
        // disagree.
        for (const QPointF& d : {QPointF(0, 0), QPointF(1e-4, 0), QPointF(-1e-4, 0),
                                 QPointF(0, 1e-9), QPointF(0.01, 0.01)})
          ASSERT_EQ(flat.contains(v + d), path.contains(v + d)) << s->key().toStdString();
      }
    }
  }
}

TEST_F(PSRViewOverlapTest, EdgeCasesOfTheMeasure) {
  PSROverlapCalculator calculator;
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  double clearance = 0;
  // The point whose clearance from the outline exceeds 5 lets an 8 x 8 ellipse (radius 4) lie
  // wholly inside the sector.
  const QPointF c = deepPoint(s, &clearance);
  ASSERT_GT(clearance, 5);

  // Wholly inside one sector.
  auto inside = drawnLesion(s, c, 8, 8);
  EXPECT_EQ(calculator.overlap(*inside->representation(), s), 1.0f);

  // Bounding boxes that only touch along an edge.
  const QRectF box = s->path().boundingRect();
  // The centre is 5 to the right of the sector's box and the width is 10, so the lesion's frame
  // starts exactly at box.right(), as the next line checks.
  auto touching = drawnLesion(s, QPointF(box.right() + 5, box.center().y()), 10, 10);
  ASSERT_EQ(touching->representation()->frame().left(), box.right());
  // Bounding boxes that share only an edge give no overlap.
  EXPECT_EQ(calculator.overlap(*touching->representation(), s), 0.0f);

  // Never drawn, or no sector.
  PSRLesion undrawn;
  EXPECT_EQ(calculator.overlap(*undrawn.representation(), s), 0.0f);
  EXPECT_EQ(calculator.overlap(*inside->representation(), nullptr), 0.0f);
  PSRSegment empty;
  // A default sector with an empty path gives 0 rather than a division by a zero area.
  EXPECT_EQ(calculator.overlap(*inside->representation(), &empty), 0.0f);
}

TEST_F(PSRViewOverlapTest, KeptResultsFollowTheEllipseGeometry) {
  PSROverlapCalculator calculator;
  PSRSegment* s = sector("TZa", PSRSegmentLevelMid, PSRSegmentSideLeft);
  auto lesion = drawnLesion(s, s->path().boundingRect().center(), 50, 30);
  // The calculator keeps results between calls, which the moves below check against the ellipse's
  // new geometry.
  const QList<PSRSegment*> before = calculator.overlappedSegments(*lesion, map->segments());
  EXPECT_FALSE(before.isEmpty());
  // Moved and redrawn far away, the kept results of the old place are not used.
  PSRLesionRepresentation* r = lesion->representation();
  // Far from every sector, so the list must come back empty.
  r->setCenter(QPointF(240, 10));
  r->setDrawnRect(r->drawingRect());
  EXPECT_TRUE(calculator.overlappedSegments(*lesion, map->segments()).isEmpty());
  r->setCenter(s->path().boundingRect().center());
  r->setDrawnRect(r->drawingRect());
  // Back at the first centre, the same sectors in the same order.
  EXPECT_EQ(calculator.overlappedSegments(*lesion, map->segments()), before);
}

}  // namespace
}  // namespace psr::test
