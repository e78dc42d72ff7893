// The 2D liver diagram's gestures: creating, sizing, moving and deleting lesions, the segments lit
// here and in the 3D view, the topmost icon, the cap, and the two gestures the diagram mends (a
// click that only selects, a release lost to the cap's alert).

#include <QPainterPath>
#include <QRandomGenerator>

#include "ViewTestSupport.h"

namespace lsr::test {
namespace {

class LSRDiagramControllerTest : public DiagramTest {
 protected:
  Recording3DView view3D;
};

// The Part's edge cases of creating and moving, one row each: a gesture from `press` through
// `drags` to the release at the last drag (or the press).
TEST_F(LSRDiagramControllerTest, CreatingSizingAndMovingFollowThePointerAsGiven) {
  struct Case {
    const char* what;
    bool onPlacedIcon;  // the press lands on a placed lesion's icon in "4b"
    QPointF press;
    QList<QPointF> drags;
    int count;            // lesions listed after the release
    const char* segment;  // the gesture's lesion's segment after it ("": removed)
    double iconSize;      // its icon size after it
  };
  const QPointF in5 = pointIn("5"), in4b = pointIn("4b"), in7 = pointIn("7");
  const Case cases[] = {
      {"click in 5", false, in5, {}, 1, "5", 25},
      {"drag (30, -70)", false, in5, {in5 + QPointF(30, -70)}, 1, "5", 70},
      {"drag (150, 20)", false, in5, {in5 + QPointF(150, 20)}, 1, "5", 100},
      {"drag out and back", false, in5, {in5 + QPointF(40, 10), in5}, 1, "5", 0},
      {"click beside the liver", false, kOutsideLiver, {}, 0, "", 0},
      {"click in the margin", false, kCorner, {}, 0, "", 0},
      {"new lesion released over 7", false, in5, {in7}, 1, "5", 100},
      {"new lesion released outside", false, in5, {kOutsideLiver}, 1, "5", 100},
      {"sliver: new lesion", false, kSliver, {}, 1, "8", 25},
      {"placed icon moved to 5", true, in4b, {in5}, 1, "5", 25},
      {"placed icon dropped in the sliver", true, in4b, {kSliver}, 1, "8", 25},
      {"placed icon dragged out", true, in4b, {kOutsideLiver}, 0, "", 0},
      {"placed icon dragged out and back", true, in4b, {kOutsideLiver, in7}, 1, "7", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lesions.removeAllObjects();
    if (c.onPlacedIcon) {
      place("4b", in4b);
      paint();
    }
    diagram.mouseDown(c.press);
    LSRLesion* lesion = diagram.selectedLesionRepresentation()
                            ? diagram.selectedLesionRepresentation()->lesion()
                            : nullptr;
    ASSERT_NE(lesion, nullptr);
    QPointer<LSRLesion> guard(lesion);
    for (const QPointF& p : c.drags) diagram.mouseDragged(p);
    diagram.mouseUp(c.drags.isEmpty() ? c.press : c.drags.last());
    EXPECT_EQ(lesions.count(), c.count);
    if (QString(c.segment).isEmpty()) {
      EXPECT_TRUE(guard.isNull());
      EXPECT_EQ(diagram.selectedLesionRepresentation(), nullptr);
      continue;
    }
    ASSERT_FALSE(guard.isNull());
    ASSERT_NE(lesion->segment(), nullptr);
    EXPECT_EQ(lesion->segment()->name(), QString(c.segment));
    EXPECT_EQ(lesion->iconSize(), float(c.iconSize));
    // A new icon stays centred on its press; a moved one where the drag left it.
    const QPointF expected = c.onPlacedIcon ? c.drags.last() : c.press;
    EXPECT_EQ(lesion->representation()->center(), expected);
    EXPECT_EQ(diagram.selectedLesionRepresentation(), lesion->representation());
    EXPECT_TRUE(lesion->representation()->selected());
  }
}

TEST_F(LSRDiagramControllerTest, TheOutsideMarkFollowsThePointerOfAPlacedIcon) {
  LSRLesion* lesion = place("7", pointIn("7"));
  paint();
  diagram.mouseDown(pointIn("7"));
  diagram.mouseDragged(kOutsideLiver);
  EXPECT_TRUE(lesion->representation()->outside());
  EXPECT_TRUE(lit().isEmpty());
  EXPECT_EQ(view3D.last(), QStringLiteral("7"));  // the 3D view keeps the last one it got
  diagram.mouseDragged(pointIn("6"));
  EXPECT_FALSE(lesion->representation()->outside());
  EXPECT_EQ(lit(), QStringList{"6"});
  diagram.mouseUp(pointIn("6"));
  EXPECT_EQ(lesion->segment(), segment("6"));
  // A new lesion sized outside the liver is never marked: it has no segment yet.
  diagram.mouseDown(pointIn("5"));
  LSRLesion* created = diagram.createdLesionRepresentation()->lesion();
  diagram.mouseDragged(kOutsideLiver);
  EXPECT_FALSE(created->representation()->outside());
  diagram.mouseUp(kOutsideLiver);
}

TEST_F(LSRDiagramControllerTest, SegmentsLightUnderThePressAndTheDragAndNothingAfterTheRelease) {
  // The press lights every segment under it; the 3D view ends on the later one, "1".
  diagram.mouseDown(kSliver);
  EXPECT_EQ(lit(), (QStringList{"8", "1"}));
  EXPECT_EQ(view3D.names, (QStringList{"8", "1"}));
  // Sizing leaves the press's segments lit.
  diagram.mouseDragged(kSliver + QPointF(10, 0));
  EXPECT_EQ(lit(), (QStringList{"8", "1"}));
  diagram.mouseUp(kSliver + QPointF(10, 0));
  EXPECT_TRUE(lit().isEmpty());
  EXPECT_EQ(view3D.last(), QStringLiteral(""));

  // A moving drag lights only the first segment under the pointer.
  place("4a", pointIn("4a"));
  paint();
  diagram.mouseDown(pointIn("4a"));
  EXPECT_EQ(lit(), QStringList{"4a"});
  diagram.mouseDragged(kSliver);
  EXPECT_EQ(lit(), QStringList{"8"});
  EXPECT_EQ(view3D.last(), QStringLiteral("8"));
  diagram.mouseUp(kSliver);
  EXPECT_TRUE(lit().isEmpty());
  EXPECT_EQ(view3D.last(), QStringLiteral(""));

  // A release with nothing held clears the 3D view too.
  view3D.names.clear();
  diagram.mouseUp(kOutsideLiver);
  EXPECT_EQ(view3D.names, QStringList{""});
}

TEST_F(LSRDiagramControllerTest, APressTakesTheTopmostIcon) {
  const QPointF p = pointIn("6");
  LSRLesion* first = place("6", p);
  LSRLesion* second = place("6", p + QPointF(5, 0));
  LSRLesion* third = place("6", p + QPointF(10, 0));
  lesions.setSelectedObjects({first});
  paint();
  // Selected icons lie above: the first one, though listed before the others.
  diagram.mouseDown(p + QPointF(5, 0));
  EXPECT_EQ(diagram.selectedLesionRepresentation(), first->representation());
  diagram.mouseUp(p + QPointF(5, 0));
  // Among unselected icons the later one in the list.
  lesions.setSelectedObjects({});
  paint();
  diagram.mouseDown(p + QPointF(5, 0));
  EXPECT_EQ(diagram.selectedLesionRepresentation(), third->representation());
  EXPECT_EQ(lesions.selectedObjects(), QList<LSRLesion*>{third});
  EXPECT_FALSE(second->representation()->selected());
  diagram.mouseUp(p + QPointF(5, 0));
  EXPECT_EQ(lesions.count(), 3);
}

TEST_F(LSRDiagramControllerTest, AClickOnAPlacedIconOnlySelectsIt) {
  // An icon near the edge of "6", part of it over no segment: a click on that part must not
  // delete the lesion.
  const QRectF box = segment("6")->path().boundingRect();
  QPointF center, outside;
  for (double x = box.left(); x < box.right() && outside.isNull(); x += 5) {
    for (double y = box.top(); y < box.bottom() && outside.isNull(); y += 5) {
      if (diagram.segmentAtPoint({x, y}) == segment("6") && !diagram.segmentAtPoint({x, y - 20})) {
        center = QPointF(x, y);
        outside = QPointF(x, y - 20);
      }
    }
  }
  ASSERT_FALSE(outside.isNull());
  LSRLesion* lesion = place("6", center);
  paint();
  ASSERT_EQ(diagram.lesionAtPoint(outside), lesion);
  click(outside);
  EXPECT_EQ(lesions.count(), 1);
  EXPECT_EQ(lesion->segment(), segment("6"));
  EXPECT_EQ(diagram.selectedLesionRepresentation(), lesion->representation());
  EXPECT_EQ(lesions.selectedObjects(), QList<LSRLesion*>{lesion});

  // Nor a click on a part of an icon of "1" that lies over another segment move it there.
  LSRLesion* inOne = place("1", LSRLiverGeometry::ellipseRect().center(), 60);
  paint();
  const QRectF disc = inOne->representation()->frame();
  QPointF over;
  for (double x = disc.left(); x < disc.right() && over.isNull(); x += 2)
    for (double y = disc.top(); y < disc.bottom() && over.isNull(); y += 2) {
      const LSRSegment* s = diagram.segmentAtPoint({x, y});
      if (s && s != segment("1") && diagram.lesionAtPoint({x, y}) == inOne) over = QPointF(x, y);
    }
  ASSERT_FALSE(over.isNull());
  click(over);
  EXPECT_EQ(inOne->segment(), segment("1"));
  lesions.removeObject(inOne);
  // The same click with a drag, even back to where it started, deletes it.
  diagram.mouseDown(outside);
  diagram.mouseDragged(outside + QPointF(1, 0));
  diagram.mouseDragged(outside);
  diagram.mouseUp(outside);
  EXPECT_EQ(lesions.count(), 0);
  EXPECT_EQ(diagram.selectedLesionRepresentation(), nullptr);
}

TEST_F(LSRDiagramControllerTest, WithNinetyNineLesionsAPressShowsTheAlertAndHoldsNothing) {
  QRandomGenerator random(7);
  for (int i = 0; i < LSRMaxLesionCount; ++i) {
    std::unique_ptr<LSRLesion> refused;
    lesions.addRandom(diagram.segments(), refused, &random);
  }
  lesions.setSelectedObjects({lesions.arrangedObjects().first()});
  paint();
  const QPointF empty = kOutsideLiver;  // no icon there
  ASSERT_EQ(diagram.lesionAtPoint(empty), nullptr);
  diagram.mouseDown(empty);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Limited to 99 lesions"));
  EXPECT_EQ(diagram.selectedLesionRepresentation(), nullptr);
  EXPECT_EQ(diagram.createdLesionRepresentation(), nullptr);
  for (LSRLesion* lesion : lesions.arrangedObjects())
    EXPECT_FALSE(lesion->representation()->selected());
  diagram.mouseDragged(empty + QPointF(20, 20));
  diagram.mouseUp(empty + QPointF(20, 20));
  EXPECT_EQ(lesions.count(), 99);
  EXPECT_EQ(view3D.last(), QStringLiteral(""));
}

TEST_F(LSRDiagramControllerTest, AReleaseLostToTheAlertIsMadeUpAtTheNextPress) {
  place("7", pointIn("7"));
  paint();
  diagram.mouseDown(pointIn("7"));
  diagram.mouseDragged(pointIn("6"));
  EXPECT_TRUE(diagram.isGestureInProgress());
  // The release went elsewhere; the next press ends the gesture where the pointer was last.
  view3D.names.clear();
  diagram.mouseDown(pointIn("5"));
  EXPECT_EQ(lesions.arrangedObjects().first()->segment(), segment("6"));
  EXPECT_EQ(view3D.names.first(), QStringLiteral(""));
  diagram.mouseUp(pointIn("5"));
  EXPECT_EQ(lesions.count(), 2);
}

TEST_F(LSRDiagramControllerTest, AHeldLesionThatLeavesTheListIsLetGo) {
  LSRLesion* lesion = place("3", pointIn("3"));
  paint();
  diagram.mouseDown(pointIn("3"));
  diagram.mouseDragged(pointIn("3") + QPointF(4, 4));
  lesions.removeObject(lesion);  // the Delete key, while the mouse is held
  EXPECT_EQ(diagram.selectedLesionRepresentation(), nullptr);
  diagram.mouseDragged(pointIn("2"));
  diagram.mouseUp(pointIn("2"));
  EXPECT_EQ(lesions.count(), 0);
}

TEST_F(LSRDiagramControllerTest, ResetPutsTheSegmentsBackAndLeavesTheLesions) {
  LSRLesion* lesion = place("8", pointIn("8"));
  segment("8")->setState(LSRSegmentStateHighlighted);
  segment("1")->setState(LSRSegmentStateHighlighted);
  diagram.reset();
  EXPECT_TRUE(lit().isEmpty());
  EXPECT_EQ(lesions.count(), 1);
  EXPECT_EQ(lesion->segment(), segment("8"));
}

// The hit test takes each icon as a disc in design space; it gives the answer of the icon's own
// contour mapped into the view, for any fit.
TEST_F(LSRDiagramControllerTest, TheDiscTestAgreesWithTheMappedContour) {
  LSRLesion* lesion = place("6", pointIn("6"), 40);
  paint();
  LSRLesionRepresentation* icon = lesion->representation();
  const QRectF frame = icon->frame();
  QRandomGenerator random(3);
  for (const double scale : {0.37, 1.0, 2.0}) {
    QTransform fit;
    fit.translate(13.5, 27.25);
    fit.scale(scale, scale);
    for (int i = 0; i < 2000; ++i) {
      const QPointF p(frame.left() - 5 + random.bounded(frame.width() + 10),
                      frame.top() - 5 + random.bounded(frame.height() + 10));
      const double d = QLineF(p, frame.center()).length() - frame.width() / 2;
      if (std::abs(d) < 0.05) continue;  // the contour's curves stray from the circle here
      EXPECT_EQ(LSRDiagramController::iconContainsPoint(*icon, p),
                icon->containsPoint(fit.map(p), fit))
          << p.x() << ", " << p.y();
    }
  }
}

}  // namespace
}  // namespace lsr::test
