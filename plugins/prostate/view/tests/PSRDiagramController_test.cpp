// Mouse gestures on the prostate map: creating, moving, resizing and deleting lesions, the hit
// order, the lesion cap, and the location views.

#include <QSignalSpy>

#include "PSRLesionRepresentation.h"
#include "ViewTestSupport.h"

namespace psr::test {
namespace {

class PSRViewGestureTest : public MapTest {
 protected:
  // A listed lesion placed in `s` at `center`, w x h, drawn once so that its ellipse has geometry.
  PSRLesion* placedLesion(PSRSegment* s, const QPointF& center, double w, double h) {
    std::unique_ptr<PSRLesion> refused;
    PSRLesion* lesion = lesions->addLesion(refused);
    lesion->setSegment(s);
    lesion->setPixelWidth(w);
    lesion->setPixelHeight(h);
    lesion->representation()->setCenter(center);
    return lesion;
  }
};

TEST_F(PSRViewGestureTest, PressAndDragOnEmptySpaceCreatesOneLesionSizedByTheDrag) {
  struct Case {
    QPointF drag;
    Qt::KeyboardModifiers modifiers;
    double width, height;
  };
  const Case cases[] = {
      {{10, 5}, {}, 20, 10},
      {{-10, -5}, {}, 20, 10},  // absolute distances
      {{10, 5}, Qt::ShiftModifier, 20, 20},
      {{4, 9}, Qt::ShiftModifier, 18, 18},
  };
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  ASSERT_NE(s, nullptr);
  const QPointF press = deepPoint(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 1000 + c.height);
    lesions->removeAllObjects();
    QSignalSpy changes(map.get(), &PSRDiagramController::lesionDidChange);
    // Several drag events: the size follows the distance from the press, not the sum of steps.
    gesture(press, c.drag, c.modifiers, 3);
    ASSERT_EQ(lesions->count(), 1);
    PSRLesion* lesion = lesions->arrangedObjects().first();
    EXPECT_EQ(lesion->segment(), s);
    EXPECT_EQ(lesion->representation()->center(), press);
    EXPECT_DOUBLE_EQ(lesion->pixelWidth(), c.width);
    EXPECT_DOUBLE_EQ(lesion->pixelHeight(), c.height);
    EXPECT_EQ(lesions->selectedObjects(), QList<PSRLesion*>{lesion});
    EXPECT_EQ(map->createdLesionRepresentation(), nullptr);
    EXPECT_EQ(map->selectedLesionRepresentation(), lesion->representation());
    EXPECT_GE(changes.count(), 2);  // at the press and at the release
    for (PSRSegment* any : map->segments()) EXPECT_EQ(any->state(), PSRSegmentStateNormal);
  }
}

TEST_F(PSRViewGestureTest, GesturesThatCreateNothing) {
  const QPointF inside = deepPoint(sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft));
  const QPointF outside(5, 5);  // the lower left corner holds no sector
  ASSERT_TRUE(map->sectorsAtViewPoint(outside).isEmpty());

  // A click (press and release without moving) on empty space.
  map->mouseDown(inside);
  EXPECT_EQ(lesions->count(), 1);  // listed from the press on
  map->mouseUp(inside);
  EXPECT_EQ(lesions->count(), 0);

  // A drag event that does not move (zero delta) does not count as moving.
  map->mouseDown(inside);
  map->mouseDragged(inside + QPointF(6, 6), QPointF(0, 0), {});
  map->mouseUp(inside + QPointF(6, 6));
  EXPECT_EQ(lesions->count(), 0);

  // A press outside every sector, whatever the drag.
  gesture(outside, QPointF(10, 5));
  EXPECT_EQ(lesions->count(), 0);
  EXPECT_FALSE(map->isGestureInProgress());
}

TEST_F(PSRViewGestureTest, MovingALesionFollowsTheSectorUnderItsCentreAndDeletesItOutside) {
  PSRSegment* from = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  PSRSegment* to = sector("PZpm", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF a = deepPoint(from), b = deepPoint(to);
  PSRLesion* lesion = placedLesion(from, a, 10, 10);
  draw();
  QPointer<PSRLesion> guard(lesion);

  // Into the neighbouring sector: the sector changes during the drag and stays.
  const QPointF grab = a + QPointF(1, 1);
  map->mouseDown(grab);
  map->mouseDragged(grab + (b - a), b - a, {});
  EXPECT_EQ(lesion->segment(), to);
  EXPECT_EQ(to->state(), PSRSegmentStateHighlighted);
  map->mouseUp(grab + (b - a));
  EXPECT_EQ(lesion->segment(), to);
  EXPECT_EQ(lesion->representation()->center(), b);
  EXPECT_EQ(lesion->pixelWidth(), 10);  // a move does not resize

  // Out of every sector: the badge shows, the lesion keeps its last sector; back in: no badge.
  draw();
  const QPointF outside(5, 5);
  map->mouseDown(b);
  map->mouseDragged(outside, outside - b, {});
  EXPECT_TRUE(lesion->representation()->outside());
  EXPECT_EQ(lesion->segment(), to);
  map->mouseDragged(b, b - outside, {});
  EXPECT_FALSE(lesion->representation()->outside());
  // Released outside: deleted from the list.
  map->mouseDragged(outside, outside - b, {});
  map->mouseUp(outside);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(lesions->count(), 0);
  EXPECT_EQ(map->selectedLesionRepresentation(), nullptr);
}

TEST_F(PSRViewGestureTest, TheTopmostEllipseTakesThePress) {
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  PSRLesion* a = placedLesion(s, c, 12, 12);
  PSRLesion* b = placedLesion(s, c + QPointF(2, 0), 12, 12);

  lesions->setSelectedObjects({a});
  EXPECT_EQ(map->sortedLesions(), (QList<PSRLesion*>{b, a}));
  draw();
  map->mouseDown(c + QPointF(1, 0));
  EXPECT_EQ(map->selectedLesionRepresentation(), a->representation());
  map->mouseUp(c + QPointF(1, 0));

  lesions->setSelectedObjects({});
  EXPECT_EQ(map->sortedLesions(), (QList<PSRLesion*>{a, b}));
  draw();
  map->mouseDown(c + QPointF(1, 0));
  EXPECT_EQ(map->selectedLesionRepresentation(), b->representation());
  map->mouseUp(c + QPointF(1, 0));

  // A click selects without moving or resizing, and leaves no sector highlighted.
  EXPECT_EQ(lesions->selectedObjects(), QList<PSRLesion*>{b});
  EXPECT_EQ(b->representation()->center(), c + QPointF(2, 0));
  EXPECT_EQ(b->pixelWidth(), 12);
  EXPECT_EQ(lesions->count(), 2);
  for (PSRSegment* any : map->segments()) EXPECT_EQ(any->state(), PSRSegmentStateNormal);
}

TEST_F(PSRViewGestureTest, APressNearACornerResizesAboutTheCentre) {
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  PSRLesion* lesion = placedLesion(s, c, 10, 6);
  lesions->setSelectedObjects({});  // anchors not shown: still resizable
  draw();
  const QPointF corner = c + QPointF(5, 3) + QPointF(1.5, 1.5);  // beside the corner
  ASSERT_FALSE(lesion->representation()->containsPoint(corner, QTransform()));
  map->mouseDown(corner);
  EXPECT_TRUE(lesion->representation()->isResizing());
  map->mouseDragged(c + QPointF(7, 4), QPointF(0.5, -0.5), {});
  map->mouseUp(c + QPointF(7, 4));
  EXPECT_DOUBLE_EQ(lesion->pixelWidth(), 14);
  EXPECT_DOUBLE_EQ(lesion->pixelHeight(), 8);
  EXPECT_EQ(lesion->representation()->center(), c);
  EXPECT_EQ(lesion->segment(), s);
}

TEST_F(PSRViewGestureTest, TheCapAlertEndsThePressAndLeavesNothingOnTheMap) {
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  for (int i = 0; i < PSRMaxLesionCount; ++i) lesions->add();
  ASSERT_EQ(lesions->count(), 26);
  const QPointF empty = c + QPointF(0.5, 0.5);

  // The alert's modal loop may take the release: nothing may wait for it.
  map->mouseDown(empty);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Limited to 26 lesions"));
  EXPECT_FALSE(map->isGestureInProgress());
  EXPECT_EQ(map->createdLesionRepresentation(), nullptr);
  EXPECT_EQ(map->selectedLesionRepresentation(), nullptr);
  for (PSRSegment* sector : map->segments())
    EXPECT_NE(sector->state(), PSRSegmentStateHighlighted) << sector->key().toStdString();
  // A drag and a release that do arrive change nothing.
  map->mouseDragged(empty + QPointF(4, 3), QPointF(4, 3), {});
  map->mouseUp(empty + QPointF(4, 3));
  EXPECT_EQ(lesions->count(), 26);
  EXPECT_EQ(map->createdLesionRepresentation(), nullptr);
  draw();

  // The next press brings the alert again, and again nothing stays.
  map->mouseDown(c + QPointF(3, 3));
  EXPECT_EQ(ui.alerts.size(), 2u);
  EXPECT_FALSE(map->isGestureInProgress());
  EXPECT_EQ(lesions->count(), 26);
}

TEST_F(PSRViewGestureTest, ALesionDeletedElsewhereDuringAGestureIsLetGo) {
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  PSRLesion* lesion = placedLesion(s, c, 10, 10);
  draw();
  map->mouseDown(c);
  lesions->removeObject(lesion);
  map->mouseDragged(c + QPointF(1, 0), QPointF(1, 0), {});
  map->mouseUp(c + QPointF(1, 0));
  EXPECT_EQ(map->selectedLesionRepresentation(), nullptr);
}

// ===== Location views =====

class PSRViewLocationViewsTest : public MapTest {
 protected:
  QList<int> lit() const {
    QList<int> numbers;
    for (qsizetype i = 0; i < map->segmentsLocation().size(); ++i)
      if (map->segmentsLocation()[i]->state() == PSRSegmentStateHighlighted)
        numbers.append(int(i) + 1);
    return numbers;
  }
};

TEST_F(PSRViewLocationViewsTest, HoverLightsTheLevelAndSideAndTheLevelAndHalf) {
  struct Case {
    const char* key;
    quint64 level, side;
    QList<int> lit;
  };
  const Case cases[] = {
      {"TZa", PSRSegmentLevelBase, PSRSegmentSideLeft, {4, 14}},
      {"PZpl", PSRSegmentLevelMid, PSRSegmentSideRight, {3, 12}},
      {"AS", PSRSegmentLevelApex, PSRSegmentSideRight, {2, 13}},
      {"SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideRight, {7, 9}},
      {"SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft, {8, 9}},
      {"Urethra", PSRSegmentLevelUrethra, PSRSegmentSideNone, {}},
  };
  ASSERT_EQ(map->segmentsLocation().size(), 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    PSRSegment* s = sector(c.key, c.level, c.side);
    ASSERT_NE(s, nullptr);
    map->resetSegmentsLocation();
    map->mouseMoved(deepPoint(s));
    EXPECT_EQ(lit(), c.lit);
    // The same place again changes nothing.
    EXPECT_FALSE(map->highlightMouseInSegmentsLocation(deepPoint(s)));
  }
}

TEST_F(PSRViewLocationViewsTest, LeavingEverySectorResetsOnce) {
  PSRSegment* s = sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  map->mouseMoved(deepPoint(s));
  QSignalSpy redraws(map.get(), &PSRDiagramController::needsDisplay);
  EXPECT_TRUE(map->highlightMouseInSegmentsLocation(QPointF(5, 5)));
  EXPECT_TRUE(lit().isEmpty());
  EXPECT_FALSE(map->highlightMouseInSegmentsLocation(QPointF(5, 5)));
  map->mouseMoved(QPointF(6, 6));
  EXPECT_EQ(redraws.count(), 0);
}

TEST_F(PSRViewLocationViewsTest, HoverWorksInViewCoordinatesOfAScaledFit) {
  QTransform fit;
  fit.translate(12, 30);
  fit.scale(3.5, 3.5);
  map->setTransform(fit);
  PSRSegment* s = sector("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft);
  map->mouseMoved(deepPoint(s));
  EXPECT_EQ(lit(), (QList<int>{8, 9}));
}

TEST_F(PSRViewLocationViewsTest, HoveringASelectedLesionMarksItAndLeavesTheViewsAlone) {
  PSRSegment* s = sector("PZa", PSRSegmentLevelApex, PSRSegmentSideLeft);
  PSRSegment* other = sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = lesions->addLesion(refused);  // added lesions are selected
  lesion->setSegment(s);
  lesion->setPixelWidth(8);
  lesion->setPixelHeight(8);
  lesion->representation()->setCenter(c);
  draw();
  map->mouseMoved(deepPoint(other));
  ASSERT_EQ(lit(), (QList<int>{4, 14}));
  QSignalSpy redraws(map.get(), &PSRDiagramController::needsDisplay);
  map->mouseMoved(c);
  EXPECT_TRUE(lesion->representation()->mouseOver());
  EXPECT_EQ(lit(), (QList<int>{4, 14}));  // this move only changed the hover flag
  EXPECT_EQ(redraws.count(), 1);
  map->mouseMoved(c + QPointF(0.5, 0));  // still over it: the views follow the sector now
  EXPECT_EQ(lit(), (QList<int>{5, 13}));
  map->mouseMoved(QPointF(5, 5));
  EXPECT_FALSE(lesion->representation()->mouseOver());
}

TEST_F(PSRViewLocationViewsTest, DraggingALesionFollowsItsSectorAndResetsOutside) {
  PSRSegment* s = sector("PZa", PSRSegmentLevelApex, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = lesions->addLesion(refused);
  lesion->setSegment(s);
  lesion->setPixelWidth(8);
  lesion->setPixelHeight(8);
  lesion->representation()->setCenter(c);
  draw();
  map->mouseDown(c);
  map->mouseDragged(c + QPointF(0.1, 0), QPointF(0.1, 0), {});
  EXPECT_EQ(lit(), (QList<int>{5, 13}));
  map->mouseDragged(QPointF(5, 5), QPointF(5, 5) - c, {});
  EXPECT_TRUE(lit().isEmpty());
  map->mouseUp(QPointF(5, 5));
}

TEST_F(PSRViewLocationViewsTest, ThePointerLeavingTheMapPutsTheHoverOut) {
  PSRSegment* s = sector("PZa", PSRSegmentLevelApex, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = lesions->addLesion(refused);  // added lesions are selected
  lesion->setSegment(s);
  lesion->setPixelWidth(8);
  lesion->setPixelHeight(8);
  lesion->representation()->setCenter(c);
  draw();
  map->mouseMoved(c);
  map->mouseMoved(c + QPointF(0.5, 0));
  ASSERT_TRUE(lesion->representation()->mouseOver());
  ASSERT_EQ(lit(), (QList<int>{5, 13}));

  QSignalSpy redraws(map.get(), &PSRDiagramController::needsDisplay);
  map->mouseExited();
  EXPECT_TRUE(lit().isEmpty());
  EXPECT_FALSE(lesion->representation()->mouseOver());
  EXPECT_EQ(redraws.count(), 1);
  map->mouseExited();  // nothing left to put out
  EXPECT_EQ(redraws.count(), 1);

  // A gesture follows its lesion wherever the pointer goes: leaving changes nothing.
  map->mouseDown(c);
  map->mouseDragged(c + QPointF(0.1, 0), QPointF(0.1, 0), {});
  ASSERT_EQ(lit(), (QList<int>{5, 13}));
  map->mouseExited();
  EXPECT_EQ(lit(), (QList<int>{5, 13}));
  map->mouseUp(c + QPointF(0.1, 0));
}

// The location views light only under the pointer: a drawing that is not for the screen shows
// them unlit, kept layers or not, and the next drawing for the screen shows them again.
TEST_F(PSRViewLocationViewsTest, ADrawingForElsewhereNeverShowsTheHover) {
  PSRSegment* s = sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  std::unique_ptr<PSRLesion> refused;
  lesions->addLesion(refused)->setSegment(sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft));
  auto drawing = [&](bool keep, bool interactive) {
    const PSRMapColors colors = PSRMapColors::light();
    QImage image(254, 290, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    renderer.drawView(painter, QRectF(0, 0, 254, 290), colors.background, colors, *map, keep,
                      interactive);
    painter.end();
    return image;
  };
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    map->resetSegmentsLocation();
    const QImage without = drawing(keep, true);
    map->mouseMoved(deepPoint(s));
    ASSERT_EQ(lit(), (QList<int>{4, 14}));
    const QImage onScreen = drawing(keep, true);
    EXPECT_NE(onScreen, without);
    EXPECT_EQ(drawing(keep, false), without);
    EXPECT_EQ(drawing(keep, true), onScreen);
    EXPECT_EQ(lit(), (QList<int>{4, 14}));  // drawing does not change the map
  }
}

// ===== Lesion order and overlaps =====

TEST_F(PSRViewGestureTest, DrawingPlacesUnplacedLesionsAndListsOverlapsOfTheirLevelOnly) {
  PSRSegment* s = sector("TZa", PSRSegmentLevelMid, PSRSegmentSideLeft);
  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = lesions->addLesion(refused);
  lesion->setSegment(s);
  lesion->setPixelWidth(60);
  lesion->setPixelHeight(40);
  draw();
  EXPECT_EQ(lesion->representation()->center(), s->path().boundingRect().center());
  const QList<PSRSegment*> overlapped = lesion->overlappedSegments();
  EXPECT_FALSE(overlapped.isEmpty());
  for (PSRSegment* o : overlapped) {
    EXPECT_NE(o, s);
    EXPECT_EQ(o->level(), s->level());
    EXPECT_GT(lesion->representation()->areaPercentageOverlapWithSegment(o), 0.1f);
  }
  // The lesion is told only when its list changes.
  QSignalSpy announced(lesion, &PSRLesion::valueChanged);
  draw();
  EXPECT_EQ(announced.count(), 0);
}

TEST_F(PSRViewGestureTest, ResetAndUnselect) {
  PSRSegment* s = sector("TZa", PSRSegmentLevelMid, PSRSegmentSideLeft);
  placedLesion(s, deepPoint(s), 10, 10);
  PSRLesion* b = placedLesion(s, deepPoint(s), 10, 10);
  ASSERT_TRUE(b->representation()->selected());
  map->unselectLesion();
  for (PSRLesion* l : lesions->arrangedObjects()) EXPECT_FALSE(l->representation()->selected());
  map->reset();
  EXPECT_EQ(lesions->count(), 0);
  map->reset();  // an empty list only redraws
  EXPECT_EQ(lesions->count(), 0);
}

}  // namespace
}  // namespace psr::test
