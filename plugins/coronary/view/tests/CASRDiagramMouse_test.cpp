// The mouse on the coronary diagram: picking, creating, dragging and dropping markers, the
// three-pass placement search, the stenosis row, hover, the list's cap, and the two faults
// mended (a selected marker that outlives its indicator; a release lost to a modal alert).
// The view is 1200 x 700, so the fit is neither the identity nor a whole scale.

#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "CASRIndicatorButton.h"
#include "CASRStenosisButton.h"
#include "ViewTestSupport.h"

namespace casr::test {
namespace {

// A point of segment `s` far from its outline (grid search), in design units.
QPointF deepPoint(const CASRSegment* s) {
  // Scans a 29 by 29 grid inside the bounding box. At each grid point inside the segment, it grows
  // a circle in 0.5 steps, testing 16 directions, until one direction leaves the segment or the
  // radius reaches 40. The point with the largest such circle wins. If no grid point is inside,
  // the box centre is returned, because bestRadius starts below any found radius.
  const QRectF box = s->bounds();
  QPointF best = box.center();
  double bestRadius = -1;
  for (int i = 1; i < 30; ++i)
    for (int j = 1; j < 30; ++j) {
      const QPointF p(box.x() + box.width() * i / 30.0, box.y() + box.height() * j / 30.0);
      if (!s->containsPoint(p)) continue;
      double r = 0.5;
      // r is stepped once more after the failing circle, so every radius is 0.5 too large. The
      // ranking does not change, since all points are shifted alike.
      for (bool inside = true; inside && r < 40; r += 0.5)
        for (int k = 0; k < 16 && inside; ++k)
          inside =
              s->containsPoint(p + r * QPointF(std::cos(k * M_PI / 8), std::sin(k * M_PI / 8)));
      // Strict comparison: among equal radii, the first grid point in scan order (by column, then
      // by row) is kept.
      if (r > bestRadius) {
        bestRadius = r;
        best = p;
      }
    }
  return best;
}

// The segments (numbers) holding one of the 100 sample points at `radius` around `c`, by the
// plain QPainterPath test.
std::set<int> segmentsReached(const QList<CASRSegment*>& segments, const QPointF& c, float radius) {
  // Numbers are 1-based positions in the list, matching segment(number). A point inside several
  // segments adds each of them. The set is ordered, so begin() is the lowest number reached and
  // rbegin() the highest.
  std::set<int> reached;
  for (const QPointF& p : CASRIndicatorRepresentation::proximityPoints(c, radius))
    for (int n = 1; n <= segments.size(); ++n)
      if (segments[n - 1]->path().contains(p)) reached.insert(n);
  return reached;
}

class Mouse : public DiagramTest {
 public:
  void SetUp() override {
    DiagramTest::SetUp();
    // With 921 by 508 design units, sx = 1200/921 ≈ 1.3029 and sy = 700/508 ≈ 1.378. The smaller,
    // 1.3029, is taken, so the width fills exactly and the height is 508 × 1.3029 ≈ 661.9, centred
    // by a y offset of about 19.05.
    setViewSize(QSizeF(1200, 700));
  }

  // A listed indicator whose marker is centred on a deep point of its segment, drawn once.
  template <class Indicator>
  void placeAtDeepPoint(Indicator* indicator) {
    const QPointF c = deepPoint(indicator->segment());
    // The 35-unit frame's half side, 17.5, is the radius the placement test samples around a
    // marker's centre.
    indicator->representation()->setFrame(QRectF(c - QPointF(17.5, 17.5), QSizeF(35, 35)));
  }
  CASRLesion* placedLesion(int number, qint64 stenosis = 5) {
    CASRLesion* lesion = addLesion(number, stenosis);
    placeAtDeepPoint(lesion);
    return lesion;
  }
  CASRStent* placedStent(int number) {
    CASRStent* stent = addStent(number);
    placeAtDeepPoint(stent);
    return stent;
  }

  // A design point whose 35-unit circle reaches no segment.
  QPointF farFromEverySegment() {
    // The search runs once per fixture and is cached in m_far. The point must lie inside no
    // segment, and its 35-unit circle, twice the marker's half side, must reach none. If no grid
    // point qualifies, a non-fatal failure is recorded and the origin is returned.
    if (m_far) return *m_far;
    for (double x = 20; x < 900; x += 10)
      for (double y = 20; y < 490; y += 10) {
        bool clear = true;
        for (CASRSegment* s : diagram->segments()) clear = clear && !s->containsPoint({x, y});
        if (clear && segmentsReached(diagram->segments(), {x, y}, 35).empty()) {
          m_far = QPointF(x, y);
          return *m_far;
        }
      }
    ADD_FAILURE() << "no point away from every segment";
    return {};
  }

  // The button frame's centre is passed to the mouse calls as a view point as it stands, without
  // viewPoint.
  QPointF buttonCentre(int k) const { return diagram->indicatorButtons()[k]->frame().center(); }

  // A whole gesture in view points.
  void gesture(const QPointF& from, const QList<QPointF>& through, const QPointF& to) {
    // The final drag to `to` makes the release point also the last dragged point.
    diagram->mouseDown(from);
    for (const QPointF& p : through) diagram->mouseDragged(p);
    diagram->mouseDragged(to);
    diagram->mouseUp(to);
  }

  std::optional<QPointF> m_far;
  n2::ScriptedUserInteraction& alerts() { return ui; }

  // Each indicator's index() in list order, used to check renumbering after a removal.
  static QList<int> indexes(const QList<CASRIndicator*>& list) {
    QList<int> out;
    for (const CASRIndicator* i : list) out << i->index();
    return out;
  }
};

TEST_F(Mouse, Gestures) {
  // Each case runs on the same fixture, after the loop below has emptied both lists, flushed
  // deferred deletes and cleared the recorded alerts.
  struct Case {
    const char* name;
    std::function<void(Mouse&)> run;
  };
  const Case cases[] = {
      {"a press and release without a move keeps the frame",
       [](Mouse& t) {
         CASRLesion* lesion = t.placedLesion(6);
         t.draw();
         const QRectF frame = lesion->representation()->frame();
         // No drag comes between the press and the release, so nothing moves and no segment is lit
         // (state 0). The press alone selects the marker.
         t.diagram->mouseDown(t.centreOf(lesion));
         t.diagram->mouseUp(t.centreOf(lesion));
         EXPECT_EQ(lesion->segment(), t.segment(6));
         EXPECT_EQ(lesion->representation()->frame(), frame);
         EXPECT_EQ(t.diagram->selectedIndicator(), lesion);
         for (CASRSegment* s : t.diagram->segments()) EXPECT_EQ(s->state(), 0u);
       }},
      {"a marker dragged off shows the badge; the release removes it and renumbers",
       [](Mouse& t) {
         CASRLesion* first = t.placedLesion(5);
         QPointer<CASRLesion> second = t.placedLesion(6);
         CASRLesion* third = t.placedLesion(13);
         t.draw();
         const QPointF off = t.viewPoint(t.farFromEverySegment());
         t.diagram->mouseDown(t.centreOf(second));
         // A moved marker dragged where no segment is reached is marked outside, which is the
         // badge.
         t.diagram->mouseDragged(off);
         EXPECT_TRUE(second->representation()->outside());
         t.diagram->mouseUp(off);
         // Removal deletes the lesion later. Flushing DeferredDelete lets the QPointer turn null.
         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         EXPECT_TRUE(second.isNull());
         EXPECT_EQ(t.lesions->arrangedObjects(), (QList<CASRIndicator*>{first, third}));
         EXPECT_EQ(indexes(t.lesions->arrangedObjects()), (QList<int>{1, 2}));
         EXPECT_EQ(t.diagram->selectedIndicator(), nullptr);
         // No neighbour inherits the selection: nothing is ringed, nothing a Delete would take.
         EXPECT_TRUE(t.lesions->selectedObjects().isEmpty());
         for (CASRIndicator* left : t.lesions->arrangedObjects())
           EXPECT_FALSE(left->representation()->selected());
       }},
      {"a new marker dropped off leaves the list as it was, without a badge",
       [](Mouse& t) {
         CASRLesion* kept = t.placedLesion(6);
         t.draw();
         const QPointF off = t.viewPoint(t.farFromEverySegment());
         // Button 3 makes a lesion that is listed at the press, so the count is 2 before any drag.
         // Case 4 shows it carries stenosis 3.
         t.diagram->mouseDown(t.buttonCentre(3));
         EXPECT_EQ(t.lesions->count(), 2);  // listed from the press on
         ASSERT_NE(t.diagram->createdIndicatorRepresentation(), nullptr);
         t.diagram->mouseDragged(off);
         // Unlike a moved marker, a new one is not flagged outside when it is off every segment.
         EXPECT_FALSE(t.diagram->createdIndicatorRepresentation()->outside());
         t.diagram->mouseUp(off);
         EXPECT_EQ(t.lesions->arrangedObjects(), QList<CASRIndicator*>{kept});
         EXPECT_EQ(kept->index(), 1);
         EXPECT_EQ(t.diagram->createdIndicatorRepresentation(), nullptr);
         EXPECT_EQ(t.diagram->selectedIndicator(), nullptr);
       }},
      {"a new marker dropped on a segment lies centred where it was let go",
       [](Mouse& t) {
         t.draw();
         const QPointF drop = deepPoint(t.segment(7));
         t.diagram->mouseDown(t.buttonCentre(3));
         t.draw();  // the screen's redraw gives the new marker its size
         t.diagram->mouseDragged(t.viewPoint(drop));
         // State 1 marks the segment the drag would drop onto. The release resets it to 0.
         EXPECT_EQ(t.segment(7)->state(), 1u);
         t.diagram->mouseUp(t.viewPoint(drop));
         ASSERT_EQ(t.lesions->count(), 1);
         auto* lesion = qobject_cast<CASRLesion*>(t.lesions->arrangedObjects()[0]);
         EXPECT_EQ(lesion->segment(), t.segment(7));
         EXPECT_EQ(lesion->stenosis(), 3);
         EXPECT_EQ(lesion->index(), 1);
         const QPointF centre = lesion->representation()->frame().center();
         EXPECT_NEAR(centre.x(), drop.x(), 1e-3);  // the view point went through the fit
         EXPECT_NEAR(centre.y(), drop.y(), 1e-3);
         EXPECT_EQ(t.lesions->selectedObjects(), QList<CASRIndicator*>{lesion});
         EXPECT_FALSE(t.diagram->stenosisButtons()[0]->hidden());
         EXPECT_EQ(t.segment(7)->state(), 0u);
       }},
      {"a stent button makes a stent, and no stenosis row follows it",
       [](Mouse& t) {
         t.draw();
         // The row is hidden first, so that hidden afterwards shows the stent drop did not bring
         // it up.
         t.diagram->hideAllStenosisButtons();
         const QPointF drop = deepPoint(t.segment(2));
         t.gesture(t.buttonCentre(6), {}, t.viewPoint(drop));
         ASSERT_EQ(t.stents->count(), 1);
         EXPECT_EQ(t.stents->arrangedObjects()[0]->segment(), t.segment(2));
         EXPECT_EQ(t.lesions->count(), 0);
         EXPECT_TRUE(t.diagram->stenosisButtons()[0]->hidden());
       }},
      {"a lesion wins over a stent under the press",
       [](Mouse& t) {
         CASRStent* stent = t.placedStent(6);
         CASRLesion* lesion = t.addLesion(6);
         // Giving both markers the same frame puts both under one press. The stent's list
         // selection is cleared so the press's effect on it can be seen.
         lesion->representation()->setFrame(stent->representation()->frame());
         t.draw();
         t.stents->setSelectedObjects({});
         t.diagram->mouseDown(t.centreOf(stent));
         EXPECT_EQ(t.diagram->selectedIndicator(), lesion);
         EXPECT_TRUE(lesion->representation()->selected());
         EXPECT_FALSE(stent->representation()->selected());
         EXPECT_EQ(t.lesions->selectedObjects(), QList<CASRIndicator*>{lesion});
         // The marker taken is the lesion, yet the press still selects the stent in its own list.
         EXPECT_EQ(t.stents->selectedObjects(), QList<CASRIndicator*>{stent});
         t.diagram->mouseUp(t.centreOf(stent));
       }},
      {"at 20 lesions a lesion button brings the alert and no marker",
       [](Mouse& t) {
         // Twenty lesions are spread over segments 1 to 16 (i % 16 + 1), which reaches the cap.
         for (int i = 0; i < 20; ++i) t.addLesion(1 + i % 16);
         t.draw();
         t.diagram->mouseDown(t.buttonCentre(0));
         ASSERT_EQ(t.alerts().alerts.size(), 1u);
         EXPECT_EQ(t.alerts().alerts[0].messageText, "Limited to 20 lesions");
         EXPECT_EQ(t.diagram->createdIndicatorRepresentation(), nullptr);
         EXPECT_EQ(t.diagram->selectedIndicator(), nullptr);
         // The release on a segment after the refused press adds nothing, because no created
         // marker exists.
         t.diagram->mouseUp(t.viewPoint(deepPoint(t.segment(6))));
         EXPECT_EQ(t.lesions->count(), 20);
         // Stents count apart.
         t.gesture(t.buttonCentre(6), {}, t.viewPoint(deepPoint(t.segment(6))));
         EXPECT_EQ(t.stents->count(), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lesions->removeAllObjects();
    stents->removeAllObjects();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui.alerts.clear();
    c.run(*this);
  }
}

// The search walks a 1.5-unit grid over the design space and stops at the first point that lies
// inside no segment and whose 17.5-unit circle reaches two or more segments.
TEST_F(Mouse, PlacementTakesTheLowestNumberAmongSegmentsTheMarkerReaches) {
  // A point in no segment whose 17.5-unit circle has sample points in two segments or more.
  QPointF drop;
  std::set<int> reached;
  for (double x = 0; x < 921 && reached.size() < 2; x += 1.5)
    for (double y = 0; y < 508 && reached.size() < 2; y += 1.5) {
      int near = 0;
      bool inside = false;
      for (CASRSegment* s : diagram->segments()) {
        // This is a cheap prefilter. The bounds are grown by 18, just over the marker's half side.
        // Points near fewer than two boxes skip the 100-point sample.
        near += s->bounds().adjusted(-18, -18, 18, 18).contains(QPointF(x, y));
        inside = inside || s->containsPoint({x, y});
      }
      if (inside || near < 2) continue;
      reached = segmentsReached(diagram->segments(), {x, y}, 17.5f);
      drop = {x, y};
    }
  ASSERT_GE(reached.size(), 2u);
  // The lesion starts on the highest segment reached, so landing on the lowest proves the
  // placement moved it.
  const int highest = *reached.rbegin();
  CASRLesion* lesion = placedLesion(highest);
  draw();
  diagram->mouseDown(centreOf(lesion));
  diagram->mouseDragged(viewPoint(drop));
  diagram->mouseUp(viewPoint(drop));
  EXPECT_EQ(lesion->segment(), segment(*reached.begin()))
      << "reached " << *reached.begin() << " and " << highest;

  // The third pass: only the circle of twice the radius reaches a segment.
  // Walking from a point far from everything toward a segment crosses that band.
  const QPointF far = farFromEverySegment();
  const QPointF toward = deepPoint(segment(3));
  // There are 500 steps from the far point toward segment 3. The first q where the 17.5 circle
  // reaches nothing but the 35 circle reaches something lies in the band only the third pass
  // covers.
  for (double t = 0; t <= 1; t += 0.002) {
    const QPointF q = far + t * (toward - far);
    if (segmentsReached(diagram->segments(), q, 17.5f).empty() &&
        !segmentsReached(diagram->segments(), q, 35.0f).empty()) {
      lesion->representation()->setFrame(QRectF(q - QPointF(17.5, 17.5), QSizeF(35, 35)));
      draw();
      // The press makes the lesion the selected indicator, which the placement query below works
      // on.
      diagram->mouseDown(centreOf(lesion));
      EXPECT_EQ(diagram->segmentForSelectedIndicatorWithMouseAtPosition(q),
                segment(*segmentsReached(diagram->segments(), q, 35.0f).begin()));
      diagram->mouseUp(viewPoint(q));
      return;
    }
  }
  ADD_FAILURE() << "no point reached by the outer circle only";
}

TEST_F(Mouse, StenosisRowSetsTheGradeOfTheLesionThePreviousPressLeftSelected) {
  CASRLesion* lesion = placedLesion(6, 5);
  CASRLesion* other = placedLesion(13, 5);
  draw();
  // The press hides the row while the button is down; the release brings it back.
  diagram->mouseDown(centreOf(lesion));
  EXPECT_TRUE(diagram->stenosisButtons()[1]->hidden());  // hidden while pressed
  diagram->mouseUp(centreOf(lesion));
  EXPECT_FALSE(diagram->stenosisButtons()[1]->hidden());
  draw();
  // The stenosis button's frame is mapped through viewPoint like a design point, unlike the
  // indicator buttons.
  const QPointF grade1 = viewPoint(diagram->stenosisButtons()[1]->frame().center());
  // Grade 1 goes to the lesion the previous press selected, not to other. The press itself takes
  // no marker, and the list keeps its selection.
  diagram->mouseDown(grade1);
  EXPECT_EQ(lesion->stenosis(), 1);
  EXPECT_EQ(other->stenosis(), 5);
  EXPECT_TRUE(diagram->stenosisButtons()[1]->hidden());
  EXPECT_EQ(diagram->selectedIndicator(), nullptr);  // no marker under the row
  EXPECT_EQ(lesions->selectedObjects(), QList<CASRIndicator*>{lesion});
  diagram->mouseUp(grade1);
  // Press on empty space: the markers let go, the list keeps its selection.
  diagram->mouseDown(viewPoint(farFromEverySegment()));
  diagram->mouseUp(viewPoint(farFromEverySegment()));
  EXPECT_FALSE(lesion->representation()->selected());
  EXPECT_EQ(lesions->selectedObjects(), QList<CASRIndicator*>{lesion});
}

TEST_F(Mouse, ASelectedMarkerIsForgottenWhenItsLesionLeavesTheList) {
  CASRLesion* lesion = placedLesion(6, 5);
  CASRLesion* other = placedLesion(13, 5);
  draw();
  diagram->mouseDown(centreOf(lesion));
  diagram->mouseUp(centreOf(lesion));
  draw();
  const QPointF grade2 = viewPoint(diagram->stenosisButtons()[2]->frame().center());
  // Removing the lesion from the list clears the diagram's selected indicator at once, before the
  // deferred deletion.
  lesions->removeObject(lesion);  // delete key, reset or load
  EXPECT_EQ(diagram->selectedIndicator(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // After the deletion, a press where grade 2 lay changes no lesion: other stays at 5 and the list
  // keeps one entry.
  diagram->mouseDown(grade2);  // would have written to the deleted lesion
  diagram->mouseUp(grade2);
  EXPECT_EQ(other->stenosis(), 5);
  EXPECT_EQ(lesions->count(), 1);
}

TEST_F(Mouse, AReleaseLostToAModalAlertIsMadeUpAtTheNextPress) {
  draw();
  const QPointF drop = viewPoint(deepPoint(segment(7)));
  // Button 2 starts a lesion creation, and the drag lights segment 7.
  diagram->mouseDown(buttonCentre(2));
  diagram->mouseDragged(drop);
  EXPECT_TRUE(diagram->isGestureInProgress());
  // The release went elsewhere; the next press ends the creation where the mouse last was.
  const QPointF away = viewPoint(farFromEverySegment());
  // This second press, with no release in between, first ends the creation at the last dragged
  // point (segment 7), not at the new press point.
  diagram->mouseDown(away);
  ASSERT_EQ(lesions->count(), 1);
  EXPECT_EQ(lesions->arrangedObjects()[0]->segment(), segment(7));
  EXPECT_EQ(diagram->createdIndicatorRepresentation(), nullptr);
  diagram->mouseUp(away);
  EXPECT_FALSE(diagram->isGestureInProgress());
}

TEST_F(Mouse, HoverRedrawsOnlyWhenAFlagChanges) {
  CASRLesion* lesion = placedLesion(6);
  draw();
  // Each step clears the spy and counts needsDisplay. A redraw is expected only when a mouse-over
  // flag turns on or off, not when the pointer moves within the same item.
  QSignalSpy redraws(diagram.get(), &CASRDiagramController::needsDisplay);
  const QPointF button = buttonCentre(2);
  struct Step {
    QPointF at;
    int redraws;
  };
  const Step steps[] = {
      {button, 1},                            // onto a button
      {button + QPointF(3, 2), 0},            // within it
      {centreOf(lesion), 1},                  // from the button onto a marker
      {centreOf(lesion) + QPointF(2, 0), 0},  // within the marker
      {viewPoint(farFromEverySegment()), 1},  // off everything
      {viewPoint(farFromEverySegment()) + QPointF(5, 5), 0},
  };
  for (const Step& step : steps) {
    redraws.clear();
    diagram->mouseMoved(step.at);
    EXPECT_EQ(redraws.count(), step.redraws) << step.at.x() << "," << step.at.y();
  }
  // Back on the button, only the button is flagged. The marker's flag was cleared by the earlier
  // moves.
  diagram->mouseMoved(button);
  EXPECT_TRUE(diagram->indicatorButtons()[2]->mouseOver());
  EXPECT_FALSE(lesion->representation()->mouseOver());
}

}  // namespace
}  // namespace casr::test
