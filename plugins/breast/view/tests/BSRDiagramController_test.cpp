// The breast diagram's gestures on a scene of 1476 x 726 view units (the design space at 2x):
// its state table (press, drag and release on markers, type buttons, characterization buttons and
// empty space), the placement rules of side and depth, the lesion buttons' enabled state, the
// cap, hover, and where the two button rows stand.
#include <QSignalSpy>
#include <functional>
#include <optional>

#include "ViewTestSupport.h"

namespace bsr {
namespace {

using testing::interiorPoint;

// Fixture for the controller's gesture tests, on a scene of 1476 x 726 view units. Each test
// object gets its own scene, so every test and table row starts with an empty lesion list and
// every segment normal. The helpers turn segment names, markers and button types into view points
// and read back segment states, indexes and button flags.
class DiagramTest : public testing::ViewTest {
 public:
  // Holds the controller, the lesion list and the painting the helpers reach through diagram(),
  // scene.lesions and scene.paint().
  testing::DiagramScene scene;

  BSRDiagramController& diagram() { return scene.diagram; }
  // Looks a segment up by its name as text, such as "9"; inside() dereferences the result, so it
  // must name an existing segment.
  BSRSegment* segment(const char* name) { return scene.segment(QString::fromLatin1(name)); }
  // The view point well inside a segment.
  QPointF inside(const char* name) { return scene.viewPoint(interiorPoint(*segment(name))); }
  // Goes through the scene, so it is only meaningful once the marker has a frame, from addPlaced
  // or a drawing.
  QPointF centre(const std::shared_ptr<BSRLesionRepresentation>& marker) {
    return scene.centreOf(*marker);
  }
  // The centre of a lesion-type button (view coordinates, where it was last drawn).
  QPointF typeButton(int type) { return diagram().lesionButtons()[size_t(type)]->frame().center(); }
  // A listed lesion whose markers stand well inside their segments.
  BSRLesion* addPlaced(qint64 type, const char* oblique, const char* craniocaudal,
                       qint64 characterization = -1) {
    // An empty segment name leaves that view without a segment; b in the state table is placed
    // this way in the oblique view only. A characterization of -1 is the default.
    BSRLesion* lesion = scene.addLesion(type, QString::fromLatin1(oblique),
                                        QString::fromLatin1(craniocaudal), characterization);
    // The loop skips a view whose segment is null, so a lesion placed in one view keeps an unset
    // marker in the other.
    for (auto& [s, marker] :
         {std::pair{lesion->obliqueSegment(), lesion->obliqueRepresentation()},
          std::pair{lesion->craniocaudalSegment(), lesion->craniocaudalRepresentation()}}) {
      // A 20 x 20 frame centred on the segment's interior point: for an interior point (x, y) the
      // frame is (x - 10, y - 10, 20, 20), so a press at the marker's centre hits both the marker
      // and its segment.
      if (s) marker->setFrame(QRectF(interiorPoint(*s) - QPointF(10, 10), QSizeF(20, 20)));
    }
    return lesion;
  }
  // One drawing: places markers at their segments and the buttons where they are hit.
  void draw() { scene.paint(); }
  // A full drag: press, a step to the midpoint, a step to the target, release at the target. The
  // intermediate step makes the controller see the pointer travel the way a real drag does before
  // it lands.
  void gesture(QPointF from, QPointF to) {
    diagram().mouseDown(from);
    diagram().mouseDragged((from + to) / 2);
    diagram().mouseDragged(to);
    diagram().mouseUp(to);
  }
  // Segment states in the order of segments(), for comparing whole diagrams.
  QList<quint64> states() {
    QList<quint64> out;
    for (const BSRSegment* s : diagram().segments()) out.append(s->state());
    return out;
  }
  // Lesion indexes in list order; the removal rows check that they run from 1 without gaps.
  QList<quint64> indexes() {
    QList<quint64> out;
    for (const BSRLesion* l : scene.lesions.arrangedObjects()) out.append(l->index());
    return out;
  }
  // True when no segment is left darkened or highlighted, which every gesture should leave behind
  // on release.
  bool allNormal() {
    for (quint64 s : states())
      if (s != BSRSegmentStateNormal) return false;
    return true;
  }
  // True only when no characterization button is hidden.
  bool characterizationButtonsShown() {
    for (const auto& b : diagram().characterizationButtons())
      if (b->hidden()) return false;
    return true;
  }
  // The enabled flags in button order; position i is the button of lesion type i, as typeButton
  // indexes them.
  QList<bool> enabledButtons() {
    QList<bool> out;
    for (const auto& b : diagram().lesionButtons()) out.append(b->enabled());
    return out;
  }
};

// ---------------------------------------------------------------------------------------------
// The state table: each row starts from the same diagram (A placed in oblique "9" and
// craniocaudal "15", both right and band 1; B in oblique "10" only, left; C in both left views),
// performs one gesture and checks where it ended.

struct Transition {
  // Used as the test's parameter name, so it must be usable as a googletest name.
  const char* name;
  // Gets the fixture and the three lesions the row set up; a row ignores the ones it does not
  // need.
  std::function<void(DiagramTest&, BSRLesion* a, BSRLesion* b, BSRLesion* c)> run;
};

// Makes googletest print a failing row by its name instead of the bytes of the struct.
void PrintTo(const Transition& transition, std::ostream* os) {
  *os << transition.name;
}

class DiagramStateTable : public DiagramTest, public ::testing::WithParamInterface<Transition> {};

// One row: A (type 2, characterization 0) in oblique "9" and craniocaudal "15", B (type 4) in
// oblique "10" only, C (type 6) in "12" and "16".
TEST_P(DiagramStateTable, Row) {
  BSRLesion* a = addPlaced(2, "9", "15", 0);
  BSRLesion* b = addPlaced(4, "10", "");
  BSRLesion* c = addPlaced(6, "12", "16");
  // Clears the selection so that the row's own press decides what gets selected.
  scene.lesions.setSelectedObjects({});
  // One drawing before the gesture, so that markers and buttons have the frames the presses aim
  // at.
  draw();
  GetParam().run(*this, a, b, c);
}

// Rows of the state table, each a press, drag and release sequence followed by checks on where the
// diagram ended.
const Transition kTransitions[] = {
    {"PressOnAMarkerSelectsItAndDarkensTheOtherSideAndBand",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       t.diagram().mouseDown(t.centre(a->obliqueRepresentation()));
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), a->obliqueRepresentation().get());
       EXPECT_TRUE(a->obliqueRepresentation()->selected());
       EXPECT_EQ(t.scene.lesions.selectedObjects(), QList<BSRLesion*>{a});
       const BSRSegment* other = a->craniocaudalSegment();
       for (const BSRSegment* s : t.diagram().segments()) {
         // The segments that stay usable share side and band with the lesion's marker in the other
         // view; every other segment must be darkened.
         const bool allowed =
             s->side() == other->side() && s->anteroposterior() == other->anteroposterior();
         EXPECT_EQ(s->state() == BSRSegmentStateHidden, !allowed) << s->name().toStdString();
       }
       // The segment the pressed marker sits in is highlighted, not darkened.
       EXPECT_EQ(t.segment("9")->state(), BSRSegmentStateHighlighted);
       // The characterization buttons wait for the release; a press alone does not show them.
       EXPECT_FALSE(t.characterizationButtonsShown());
     }},
    {"ReleaseInAFreeSegmentOfItsViewLandsWhereReleased",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       const QPointF from = t.centre(a->obliqueRepresentation());
       const QPointF to = t.inside("5");  // right, band 1
       t.gesture(from, to);
       EXPECT_EQ(a->obliqueSegment(), t.segment("5"));
       // designPoint converts the release point back to design units, where the marker's frame is
       // kept; the frame is centred exactly on it.
       const QPointF design = t.scene.designPoint(to);
       EXPECT_NEAR(a->obliqueRepresentation()->frame().center().x(), design.x(), 1e-6);
       EXPECT_NEAR(a->obliqueRepresentation()->frame().center().y(), design.y(), 1e-6);
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), a->obliqueRepresentation().get());
       EXPECT_TRUE(t.allNormal());
       EXPECT_TRUE(t.characterizationButtonsShown());
     }},
    {"ReleaseOverDarkenedSegmentsOnlyPutsTheMarkerBack",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       const QRectF before = a->obliqueRepresentation()->frame();
       // Segment "3" is in band 3, not A's band 1, so it is darkened and the marker returns to "9"
       // with its old frame.
       t.gesture(t.centre(a->obliqueRepresentation()), t.inside("3"));  // right, band 3
       EXPECT_EQ(a->obliqueSegment(), t.segment("9"));
       EXPECT_EQ(a->obliqueRepresentation()->frame(), before);
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), a->obliqueRepresentation().get());
       EXPECT_TRUE(t.allNormal());
     }},
    {"ReleaseOverTheOtherViewPutsTheMarkerBack",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       const QRectF before = a->obliqueRepresentation()->frame();
       // Segment "19" is in the craniocaudal view, which cannot take an oblique marker.
       t.gesture(t.centre(a->obliqueRepresentation()), t.inside("19"));
       EXPECT_EQ(a->obliqueSegment(), t.segment("9"));
       EXPECT_EQ(a->obliqueRepresentation()->frame(), before);
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), a->obliqueRepresentation().get());
       EXPECT_TRUE(t.allNormal());
     }},
    {"ReleaseOffTheDiagramTakesTheMarkerOffItsView",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       // The design point (370, 350) lies outside every segment; the tests use it as a drop off
       // the diagram.
       t.gesture(t.centre(a->obliqueRepresentation()), t.scene.viewPoint({370, 350}));
       EXPECT_EQ(a->obliqueSegment(), nullptr);
       // Only the oblique marker is taken off; A stays listed because it keeps its craniocaudal
       // marker in "15".
       EXPECT_FALSE(a->obliqueRepresentation()->isValid());
       EXPECT_EQ(a->craniocaudalSegment(), t.segment("15"));
       EXPECT_EQ(t.scene.lesions.count(), 3);
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), nullptr);
       EXPECT_FALSE(t.characterizationButtonsShown());
     }},
    {"ALesionLeftWithoutSegmentsIsRemovedAndTheRestRenumbered",
     [](DiagramTest& t, BSRLesion*, BSRLesion* b, BSRLesion* c) {
       // B had only its oblique marker, so taking it off leaves no marker and removes B; C is
       // renumbered from 3 to 2.
       t.gesture(t.centre(b->obliqueRepresentation()), t.scene.viewPoint({200, 350}));
       EXPECT_EQ(t.scene.lesions.count(), 2);
       EXPECT_FALSE(t.scene.lesions.arrangedObjects().contains(b));
       EXPECT_EQ(c->index(), 2u);
       EXPECT_EQ(t.indexes(), (QList<quint64>{1, 2}));
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), nullptr);
     }},
    {"ADraggedMarkerShowsTheOutsideSignOnlyOffTheDiagram",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       BSRLesionRepresentation& marker = *a->obliqueRepresentation();
       t.diagram().mouseDown(t.centre(a->obliqueRepresentation()));
       // The outside sign appears only off every segment; the other view and a darkened segment of
       // its own view do not show it.
       t.diagram().mouseDragged(t.scene.viewPoint({370, 350}));
       EXPECT_TRUE(marker.outside());
       t.diagram().mouseDragged(t.inside("19"));  // the other view: it would go back
       EXPECT_FALSE(marker.outside());
       t.diagram().mouseDragged(t.inside("3"));  // darkened, but in its view
       EXPECT_FALSE(marker.outside());
       EXPECT_EQ(t.segment("3")->state(), BSRSegmentStateHidden);
       t.diagram().mouseDragged(t.inside("5"));
       EXPECT_EQ(t.segment("5")->state(), BSRSegmentStateHighlighted);
       // Highlighting follows the pointer: "5" is highlighted and the starting segment "9" goes
       // back to normal.
       EXPECT_EQ(t.segment("9")->state(), BSRSegmentStateNormal);
     }},
    {"ATypeButtonMakesANewLesionThatLandsInAnyFreeSegment",
     [](DiagramTest& t, BSRLesion*, BSRLesion*, BSRLesion*) {
       // The press on a type button creates the lesion at once: the list counts 4 and the new
       // lesion is selected before any release.
       t.diagram().mouseDown(t.typeButton(5));
       ASSERT_NE(t.diagram().createdLesionRepresentation(), nullptr);
       BSRLesion* created = t.diagram().lesionOfCreatedRepresentation();
       ASSERT_NE(created, nullptr);
       EXPECT_EQ(t.scene.lesions.count(), 4);
       EXPECT_EQ(t.scene.lesions.selectedObjects(), QList<BSRLesion*>{created});
       const QPointF to = t.inside("21");
       t.diagram().mouseDragged(to);
       // The created marker has no size until it is drawn, so the scene draws once between the
       // last drag step and the release.
       t.draw();  // the new marker takes its size at its first drawing
       t.diagram().mouseUp(to);
       EXPECT_EQ(created->type(), 5);
       EXPECT_EQ(created->craniocaudalSegment(), t.segment("21"));
       // A new lesion dropped in one view is placed there only; its oblique marker stays unset.
       EXPECT_EQ(created->obliqueSegment(), nullptr);
       EXPECT_TRUE(created->craniocaudalRepresentation()->isValid());
       EXPECT_FALSE(created->obliqueRepresentation()->isValid());
       EXPECT_EQ(t.diagram().createdLesionRepresentation(), nullptr);
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(),
                 created->craniocaudalRepresentation().get());
     }},
    {"ANewMarkerDroppedNowhereLeavesTheListAsItWas",
     [](DiagramTest& t, BSRLesion* a, BSRLesion* b, BSRLesion* c) {
       // A lesion made by the press and dropped off the diagram is discarded: list order and
       // indexes stay as before.
       t.gesture(t.typeButton(1), t.scene.viewPoint({370, 350}));
       EXPECT_EQ(t.scene.lesions.arrangedObjects(), (QList<BSRLesion*>{a, b, c}));
       EXPECT_EQ(t.indexes(), (QList<quint64>{1, 2, 3}));
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), nullptr);
     }},
    {"CompletingALesionEnablesOnlyItsTypeAndLandsOnlyInTheMissingViewOnItsSideAndBand",
     [](DiagramTest& t, BSRLesion*, BSRLesion* b, BSRLesion*) {
       // A click on B's oblique marker selects B; the drawing after it sets the buttons' enabled
       // state from that selection.
       t.diagram().mouseDown(t.centre(b->obliqueRepresentation()));
       t.diagram().mouseUp(t.centre(b->obliqueRepresentation()));
       t.draw();
       // Nine type buttons, and only B's type 4 remains enabled for completing B.
       QList<bool> only4(9, false);
       only4[4] = true;
       EXPECT_EQ(t.enabledButtons(), only4);
       // A disabled button no longer reports its own centre as inside it, so a press there cannot
       // start a new lesion.
       EXPECT_FALSE(t.diagram().lesionButtons()[2]->containsPoint(t.typeButton(2)));
       // Pressed on its own type: the new marker is b's craniocaudal marker at once.
       t.diagram().mouseDown(t.typeButton(4));
       // Pressing the selected lesion's own type reuses B: its missing craniocaudal marker becomes
       // the created marker instead of a new lesion.
       EXPECT_EQ(t.diagram().lesionOfCreatedRepresentation(), b);
       EXPECT_EQ(b->craniocaudalRepresentation().get(), t.diagram().createdLesionRepresentation());
       const BSRSegment* oblique = b->obliqueSegment();
       for (const BSRSegment* s : t.diagram().segments()) {
         if (s->side() != oblique->side() || s->anteroposterior() != oblique->anteroposterior()) {
           EXPECT_EQ(s->state(), BSRSegmentStateHidden) << s->name().toStdString();
         }
       }
       // Released in the oblique view: it stays unplaced, b keeps its oblique marker only.
       const QPointF there = t.inside("6");
       t.diagram().mouseDragged(there);
       t.diagram().mouseUp(there);
       // B stays listed with three lesions in all, because it still has its oblique marker in
       // "10".
       EXPECT_EQ(t.scene.lesions.count(), 3);
       EXPECT_EQ(b->craniocaudalSegment(), nullptr);
       EXPECT_FALSE(b->craniocaudalRepresentation()->isValid());
       EXPECT_EQ(b->obliqueSegment(), t.segment("10"));
     }},
    {"APressOnEmptySpaceDeselectsMarkersButKeepsTheListSelection",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       t.diagram().mouseDown(t.centre(a->obliqueRepresentation()));
       t.diagram().mouseUp(t.centre(a->obliqueRepresentation()));
       ASSERT_TRUE(t.characterizationButtonsShown());
       // The design point (370, 200) lies in empty space between the views.
       t.diagram().mouseDown(t.scene.viewPoint({370, 200}));
       t.diagram().mouseUp(t.scene.viewPoint({370, 200}));
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), nullptr);
       EXPECT_FALSE(a->obliqueRepresentation()->selected());
       EXPECT_FALSE(t.characterizationButtonsShown());
       // Only the marker selection goes; the list's selection of A stays.
       EXPECT_EQ(t.scene.lesions.selectedObjects(), QList<BSRLesion*>{a});
     }},
    {"ACharacterizationButtonCharacterizesThenThePressGoesOn",
     [](DiagramTest& t, BSRLesion* a, BSRLesion*, BSRLesion*) {
       t.diagram().mouseDown(t.centre(a->craniocaudalRepresentation()));
       t.diagram().mouseUp(t.centre(a->craniocaudalRepresentation()));
       t.draw();
       const auto& suspect = t.diagram().characterizationButtons()[2];
       // Characterization button frames are in design units and go through viewPoint, unlike type
       // button frames, which typeButton uses as view points.
       const QPointF press = t.scene.viewPoint(suspect->frame().center());
       t.diagram().mouseDown(press);
       t.diagram().mouseUp(press);
       // The third button, index 2, sets characterization 2; the press then goes on to empty space
       // and drops the marker selection.
       EXPECT_EQ(a->characterization(), 2);
       EXPECT_EQ(t.diagram().selectedLesionRepresentation(), nullptr);
       EXPECT_FALSE(t.characterizationButtonsShown());
       EXPECT_EQ(t.scene.lesions.selectedObjects(), QList<BSRLesion*>{a});
     }},
};

// Names each instantiated row after its Transition name.
INSTANTIATE_TEST_SUITE_P(Transitions, DiagramStateTable, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------

// The rule in the Part's words: the oblique marker of a lesion in craniocaudal "17" (right, band
// 2) may land only on the right, in band 2.
TEST_F(DiagramTest, AMarkerCountsTheOtherViewsSideAndBand) {
  // Craniocaudal "17" is right, band 2; the oblique marker in "7" must therefore stay on the right
  // in band 2.
  BSRLesion* lesion = addPlaced(0, "7", "17");
  draw();
  diagram().mouseDown(centre(lesion->obliqueRepresentation()));
  for (const BSRSegment* s : diagram().segments()) {
    // Darkened means the left side or any band other than 2.
    const bool darkened = s->side() == BSRSegmentSideLeft || s->anteroposterior() != 2;
    EXPECT_EQ(s->state() == BSRSegmentStateHidden, darkened) << s->name().toStdString();
  }
  const QRectF before = lesion->obliqueRepresentation()->frame();
  diagram().mouseDragged(inside("8"));
  // Segment "8" is on the left, so it is darkened and the marker goes back to "7" with its old
  // frame.
  diagram().mouseUp(inside("8"));  // left: darkened
  EXPECT_EQ(lesion->obliqueSegment(), segment("7"));
  EXPECT_EQ(lesion->obliqueRepresentation()->frame(), before);
}

// Two markers at the same place: the press picks the later lesion's marker. Within one lesion
// whose markers overlap, the oblique marker wins.
TEST_F(DiagramTest, OverlappingMarkersGoToTheLaterLesionAndWithinOneToTheObliqueMarker) {
  BSRLesion* first = addPlaced(0, "9", "");
  BSRLesion* second = addPlaced(1, "9", "");
  draw();  // both at the same place
  diagram().mouseDown(centre(first->obliqueRepresentation()));
  EXPECT_EQ(diagram().selectedLesionRepresentation(), second->obliqueRepresentation().get());
  diagram().mouseUp(centre(first->obliqueRepresentation()));

  // A lesion's craniocaudal marker moved over its own oblique one (by its frame).
  BSRLesion* third = addPlaced(2, "5", "15");
  draw();
  // Puts the craniocaudal marker's drawn rectangle exactly over the oblique marker's frame, so
  // both contain the press point.
  third->craniocaudalRepresentation()->setDrawnRect(third->obliqueRepresentation()->frame());
  diagram().mouseDown(centre(third->obliqueRepresentation()));
  EXPECT_EQ(diagram().selectedLesionRepresentation(), third->obliqueRepresentation().get());
}

// Fills the list to BSRMaxLesionCount, cycling types 0 to 8 in the same two segments.
TEST_F(DiagramTest, TheCapRefusesTheLesionWithOneAlertAndNoGesture) {
  for (int i = 0; i < BSRMaxLesionCount; ++i)
    scene.addLesion(i % 9, QStringLiteral("9"), QStringLiteral("15"));
  scene.lesions.setSelectedObjects({});
  draw();
  // The spy starts after the drawing, so it counts only redraws the refused press asks for.
  QSignalSpy redraws(&diagram(), &BSRDiagramController::needsDisplay);
  diagram().mouseDown(typeButton(3));
  ASSERT_EQ(ui.alerts.size(), 1u);
  // ui.alerts comes from the ViewTest base and records each alert; exactly one is shown, with this
  // message.
  EXPECT_EQ(ui.alerts[0].messageText, "Limited to 99 lesions");
  EXPECT_EQ(scene.lesions.count(), BSRMaxLesionCount);
  EXPECT_EQ(diagram().createdLesionRepresentation(), nullptr);
  EXPECT_EQ(diagram().selectedLesionRepresentation(), nullptr);
  // The refused press must not leave a gesture open, or the later drag and release would act on
  // it.
  EXPECT_FALSE(diagram().isGestureInProgress());  // the lost release is made up
  EXPECT_GE(redraws.count(), 1);
  // What the alert's loop swallowed does nothing afterwards.
  diagram().mouseDragged(inside("5"));
  diagram().mouseUp(inside("5"));
  EXPECT_EQ(scene.lesions.count(), BSRMaxLesionCount);
  EXPECT_EQ(ui.alerts.size(), 1u);
  EXPECT_TRUE(allNormal());
}

// A release that never reaches the controller must not leave the drag hanging.
TEST_F(DiagramTest, AReleaseThatNeverCameIsMadeUpByTheNextPress) {
  BSRLesion* lesion = addPlaced(0, "9", "15");
  draw();
  diagram().mouseDown(centre(lesion->obliqueRepresentation()));
  diagram().mouseDragged(inside("5"));
  // The release went elsewhere; the next press ends the gesture where it was last seen.
  diagram().mouseDown(scene.viewPoint({370, 200}));
  // The new press first ends the old drag at its last point, inside "5", so the marker lands there
  // and every segment is normal again.
  EXPECT_EQ(lesion->obliqueSegment(), segment("5"));
  EXPECT_TRUE(allNormal());
}

// Removing a lesion from the list clears the diagram's marker selection, and its characterization
// buttons with it.
TEST_F(DiagramTest, TheSelectedMarkerIsLetGoWhenItsLesionLeavesTheList) {
  BSRLesion* lesion = addPlaced(0, "9", "15");
  draw();
  diagram().mouseDown(centre(lesion->obliqueRepresentation()));
  diagram().mouseUp(centre(lesion->obliqueRepresentation()));
  draw();
  // Kept in view units before the removal, to press where the buttons stood.
  const QPointF characterize =
      scene.viewPoint(diagram().characterizationButtons()[0]->frame().center());
  scene.lesions.removeObjects({lesion});  // the table or the delete key
  EXPECT_EQ(diagram().selectedLesionRepresentation(), nullptr);
  // A press where the characterization buttons were reaches nothing.
  diagram().mouseDown(characterize);
  diagram().mouseUp(characterize);
  // The press on the old button place neither characterizes nor brings back the removed lesion.
  EXPECT_EQ(scene.lesions.count(), 0);
}

// A lesion added from the table has type -1 and no markers; a type button gives it that type for
// the gesture.
TEST_F(DiagramTest, ALesionWithoutMarkersTakesThePressedTypeAndStaysWhenDroppedNowhere) {
  scene.lesions.add();  // the table's add button: no type, no markers
  BSRLesion* added = scene.lesions.arrangedObjects().first();
  ASSERT_EQ(scene.lesions.selectedObjects(), QList<BSRLesion*>{added});
  // Whatever the buttons were, an untyped selected lesion may take any type.
  diagram().disableLesionButtonsExceptType(3);
  diagram().updateLesionButtonsFromSelection();
  EXPECT_EQ(enabledButtons(), QList<bool>(9, true));
  draw();
  // The comment must still be there after the drop off the diagram.
  added->setComment(QStringLiteral("palpable, 2 o'clock"));
  diagram().mouseDown(typeButton(7));
  EXPECT_EQ(diagram().lesionOfCreatedRepresentation(), added);
  EXPECT_EQ(added->type(), 7);
  EXPECT_EQ(scene.lesions.count(), 1);
  // Dropped nowhere: the lesion typed in the table stays as it was, comment and type.
  diagram().mouseUp(scene.viewPoint({370, 350}));
  ASSERT_EQ(scene.lesions.arrangedObjects(), QList<BSRLesion*>{added});
  EXPECT_EQ(added->type(), -1);
  EXPECT_EQ(added->comment(), "palpable, 2 o'clock");
  // Dropped in a segment, it takes the type and the segment.
  gesture(typeButton(7), inside("21"));
  EXPECT_EQ(added->type(), 7);
  EXPECT_EQ(added->craniocaudalSegment(), segment("21"));
}

// A click selects; only a real drag off the diagram takes a marker off. Each row starts from a
// lesion with a comment placed in the oblique view only, its marker half over the breast's
// outline, and presses the marker's part outside every segment.
struct ClickCase {
  // Row name, used as the googletest name.
  const char* name;
  // Where the pointer goes after the press, in view units: along the direction from the marker's
  // centre out of the breast, and across it.
  QList<QPointF> path;
  // When false, the lesion is expected to be removed, the list empty and no marker selected.
  bool kept;  // the lesion still listed, in its segment, at its place, selected
};

// Prints the row by its name in failure messages.
void PrintTo(const ClickCase& click, std::ostream* os) {
  *os << click.name;
}

// Fixture parameterized by ClickCase, one test per pointer path.
class DiagramClickTable : public DiagramTest, public ::testing::WithParamInterface<ClickCase> {};

// A click on the part of a marker outside every segment must select, and only a real drag off the
// diagram takes it off.
TEST_P(DiagramClickTable, Row) {
  // An oblique segment and a marker frame whose centre lies in it and whose edge, 8 units from
  // the centre, lies outside every segment.
  BSRSegment* inSegment = nullptr;
  QRectF frame;
  QPointF outward;
  // The four axis directions tried as the way out of the breast.
  const QPointF directions[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (BSRSegment* s : diagram().obliqueSegments()) {
    const QRectF box = s->path().boundingRect();
    // Scans the segment's bounding box at steps of 1 unit; both loops stop at the first point
    // found.
    for (double y = box.top(); y < box.bottom() && !inSegment; y += 1) {
      for (double x = box.left(); x < box.right() && !inSegment; x += 1) {
        const QPointF centre(x, y);
        if (!diagram().segmentContains(s, centre)) continue;
        for (const QPointF& d : directions) {
          bool off = true;
          // Samples every 2 units from 8 to 60 along the direction; all must lie outside every
          // segment, so the drag paths up to 60 outward stay off the diagram.
          for (double r = 8; r <= 60 && off; r += 2)
            for (const BSRSegment* other : diagram().segments())
              off = off && !diagram().segmentContains(other, centre + d * r);
          if (!off) continue;
          inSegment = s;
          // A 20 x 20 frame centred on the found point, so 8 units outward still lies inside the
          // frame's 10-unit half-width.
          frame = QRectF(centre - QPointF(10, 10), QSizeF(20, 20));
          outward = d;
          break;
        }
      }
    }
    if (inSegment) break;
  }
  ASSERT_NE(inSegment, nullptr);
  // Holds whatever addLesion hands back through its argument; the test only uses the returned
  // lesion.
  std::unique_ptr<BSRLesion> refused;
  BSRLesion* lesion = scene.lesions.addLesion(refused);
  lesion->setType(4);
  lesion->setComment(QStringLiteral("spiculated, 12 mm"));
  lesion->setObliqueSegment(inSegment);
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  // setDrawnRect gives the marker its frame directly; the check after draw() confirms the drawing
  // kept it.
  marker.setDrawnRect(frame);
  scene.lesions.setSelectedObjects({});
  draw();
  ASSERT_EQ(marker.frame(), frame);
  // The view's y is the design's (both up), at twice the scale.
  const QPointF press = scene.viewPoint(frame.center() + outward * 8);
  ASSERT_TRUE(marker.containsPoint(press, diagram().transform()));

  diagram().mouseDown(press);
  QPointF last = press;
  // The outward direction turned a quarter turn; the second coordinate of each step moves along
  // it.
  const QPointF across(-outward.y(), outward.x());
  for (const QPointF& step : GetParam().path) {
    // A step (x, y) moves x along outward and y across: for outward (1, 0), across is (0, 1) and
    // the step (60, 10) ends at press + (60, 10).
    last = press + outward * step.x() + across * step.y();
    diagram().mouseDragged(last);
  }
  // Released where the last step ended, or at the press point itself for a plain click.
  diagram().mouseUp(last);
  if (GetParam().kept) {
    ASSERT_EQ(scene.lesions.arrangedObjects(), QList<BSRLesion*>{lesion});
    EXPECT_EQ(lesion->obliqueSegment(), inSegment);
    EXPECT_EQ(marker.frame(), frame);
    EXPECT_EQ(lesion->comment(), "spiculated, 12 mm");
    EXPECT_EQ(diagram().selectedLesionRepresentation(), &marker);
    EXPECT_TRUE(characterizationButtonsShown());
  } else {
    EXPECT_EQ(scene.lesions.count(), 0);
    EXPECT_EQ(diagram().selectedLesionRepresentation(), nullptr);
  }
  EXPECT_TRUE(allNormal());
}

// Displacements up to 2.9 units, including a shake of 1 to 2 units, still count as a click; 20
// then 60 units outward is a drag off the diagram.
const ClickCase kClicks[] = {
    {"AClickSelects", {}, true},
    {"AShakeBelowTheThresholdSelects", {{1, 0}, {-1, 1}, {2, 0}}, true},
    {"AReleaseJustShortOfTheThresholdSelects", {{2.9, 0}}, true},
    {"ARealDragOffTheDiagramTakesItOff", {{20, 0}, {60, 10}}, false},
};

// Names each click row after its ClickCase name.
INSTANTIATE_TEST_SUITE_P(Clicks, DiagramClickTable, ::testing::ValuesIn(kClicks),
                         [](const ::testing::TestParamInfo<ClickCase>& info) {
                           return std::string(info.param.name);
                         });

// Craniocaudal "17" belongs to the other view, so the drop puts the one-view lesion back
// unchanged, comment included.
TEST_F(DiagramTest, ADragIntoTheOtherViewPutsAOneViewLesionBack) {
  BSRLesion* lesion = addPlaced(1, "4", "");
  lesion->setComment(QStringLiteral("note"));
  draw();
  const QRectF before = lesion->obliqueRepresentation()->frame();
  gesture(centre(lesion->obliqueRepresentation()), inside("17"));
  ASSERT_EQ(scene.lesions.arrangedObjects(), QList<BSRLesion*>{lesion});
  EXPECT_EQ(lesion->obliqueSegment(), segment("4"));
  EXPECT_EQ(lesion->obliqueRepresentation()->frame(), before);
  EXPECT_EQ(lesion->comment(), "note");
}

// Hovering sets mouseOver on button 2; after a drag out of it and a release in "9", no button of
// either row stays marked.
TEST_F(DiagramTest, APressTakesTheNameLabelsOffTheButtons) {
  draw();
  diagram().mouseMoved(typeButton(2));
  ASSERT_TRUE(diagram().lesionButtons()[2]->mouseOver());
  // Dragged out of the button and released in a segment: no name stays up over the row.
  gesture(typeButton(2), inside("9"));
  for (const auto& button : diagram().lesionButtons()) EXPECT_FALSE(button->mouseOver());
  for (const auto& button : diagram().characterizationButtons()) EXPECT_FALSE(button->mouseOver());
}

// A marker completing B dropped on a darkened craniocaudal segment is not placed; the marker
// selection, the characterization anchor and the buttons are cleared, while the list still selects
// B.
TEST_F(DiagramTest, CompletingOverDarkenedSegmentsLeavesNoCharacterizationButtonsBehind) {
  BSRLesion* lesion = addPlaced(4, "10", "");
  draw();
  diagram().mouseDown(centre(lesion->obliqueRepresentation()));
  diagram().mouseUp(centre(lesion->obliqueRepresentation()));
  draw();
  diagram().mouseDown(typeButton(4));
  ASSERT_EQ(diagram().createdLesionRepresentation(), lesion->craniocaudalRepresentation().get());
  const BSRSegment* darkened = nullptr;
  // Takes the first darkened craniocaudal segment in list order.
  for (const BSRSegment* s : diagram().craniocaudalSegments())
    if (!darkened && s->state() == BSRSegmentStateHidden) darkened = s;
  ASSERT_NE(darkened, nullptr);
  const QPointF there = scene.viewPoint(interiorPoint(*darkened));
  diagram().mouseDragged(there);
  diagram().mouseUp(there);
  EXPECT_EQ(lesion->craniocaudalSegment(), nullptr);
  EXPECT_FALSE(lesion->craniocaudalRepresentation()->isValid());
  EXPECT_EQ(diagram().selectedLesionRepresentation(), nullptr);
  EXPECT_EQ(diagram().characterizationAnchor(), nullptr);
  EXPECT_FALSE(characterizationButtonsShown());
  EXPECT_EQ(scene.lesions.selectedObjects(), QList<BSRLesion*>{lesion});
}

// At 738 x 120 the type button row overlaps segments; a click on such a button must not place a
// lesion there.
TEST_F(DiagramTest, AClickOnATypeButtonPlacesNothingEvenOverTheViews) {
  // A view so low that the button row lies over the diagram's segments.
  testing::DiagramScene low(QSizeF(738, 120));
  low.paint();
  std::optional<QPointF> over;
  for (const auto& button : low.diagram.lesionButtons()) {
    const QPointF centre = button->frame().center();
    // Button centres are view points and segmentContains takes design points, hence designPoint.
    for (const BSRSegment* s : low.diagram.segments())
      if (!over && low.diagram.segmentContains(s, low.designPoint(centre))) over = centre;
  }
  ASSERT_TRUE(over.has_value());
  const QPointF press = *over;
  low.diagram.mouseDown(press);
  low.diagram.mouseUp(press);
  EXPECT_EQ(low.lesions.count(), 0);
  EXPECT_EQ(low.diagram.selectedLesionRepresentation(), nullptr);
}

// Hover marks only markers of selected lesions and asks for a redraw only when the hovered item
// changes.
TEST_F(DiagramTest, HoverShowsInfoOnlyForSelectedLesionsAndRedrawsOnlyOnChange) {
  BSRLesion* selected = addPlaced(0, "9", "15");
  BSRLesion* other = addPlaced(1, "10", "16");
  scene.lesions.setSelectedObjects({selected});
  draw();
  QSignalSpy redraws(&diagram(), &BSRDiagramController::needsDisplay);
  diagram().mouseMoved(centre(other->obliqueRepresentation()));
  EXPECT_FALSE(other->obliqueRepresentation()->mouseOver());
  EXPECT_EQ(redraws.count(), 0);
  diagram().mouseMoved(centre(selected->craniocaudalRepresentation()));
  EXPECT_TRUE(selected->craniocaudalRepresentation()->mouseOver());
  EXPECT_EQ(redraws.count(), 1);
  // A move of 1 unit within the same marker changes nothing, so the redraw count stays at 1.
  diagram().mouseMoved(centre(selected->craniocaudalRepresentation()) + QPointF(1, 0));
  EXPECT_EQ(redraws.count(), 1);
  diagram().mouseMoved(typeButton(2));
  EXPECT_FALSE(selected->craniocaudalRepresentation()->mouseOver());
  EXPECT_TRUE(diagram().lesionButtons()[2]->mouseOver());
  EXPECT_EQ(redraws.count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Where the buttons stand.

TEST_F(DiagramTest, LesionButtonsAre30Square10ApartCentredAlongTheBottomAtAnySize) {
  // Nine 30-unit buttons at a pitch of 40 span 8 x 40 + 30 = 350 units, centred: at width 1476, x0
  // = (1476 - 350) / 2 = 563, every button at y = 5.
  for (const QSizeF size : {QSizeF(1476, 726), QSizeF(900, 700), QSizeF(600, 250)}) {
    testing::DiagramScene sized(size);
    sized.paint();
    const double x0 = (size.width() - 350) / 2;
    for (size_t i = 0; i < sized.diagram.lesionButtons().size(); ++i)
      EXPECT_EQ(sized.diagram.lesionButtons()[i]->frame(), QRectF(x0 + 40.0 * double(i), 5, 30, 30))
          << size.width() << " " << i;
  }
}

// The characterization anchor is set at the press, but the buttons show only after the release,
// even after a 2-unit drag.
TEST_F(DiagramTest, TheCharacterizationRowStandsOverTheMarkerAfterTheRelease) {
  BSRLesion* lesion = addPlaced(0, "9", "15");
  draw();
  const QPointF on = centre(lesion->obliqueRepresentation());
  diagram().mouseDown(on);
  draw();
  EXPECT_EQ(diagram().characterizationAnchor(), lesion->obliqueRepresentation().get());
  EXPECT_FALSE(characterizationButtonsShown());  // not during the press
  diagram().mouseDragged(on + QPointF(2, 0));
  EXPECT_FALSE(characterizationButtonsShown());  // nor the drag
  diagram().mouseUp(on + QPointF(2, 0));
  draw();
  const QRectF r = lesion->obliqueRepresentation()->frame();
  const auto& buttons = diagram().characterizationButtons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const QRectF f = buttons[i]->frame();
    // Buttons of 10 units at a pitch of 12 start 29 units left of the marker's centre.
    EXPECT_DOUBLE_EQ(f.x(), r.x() + r.width() / 2 - 29 + 12.0 * double(i));
    // With y pointing up, r.y() + r.height() is the marker's top edge, so the row stands 5 units
    // above it.
    EXPECT_DOUBLE_EQ(f.y(), r.y() + r.height() + 5);
    EXPECT_EQ(f.size(), QSizeF(10, 10));
  }
  // A span of 58 = 4 x 12 + 10 means five buttons, running from 29 left to 29 right of the centre.
  EXPECT_DOUBLE_EQ(buttons.back()->frame().right() - buttons.front()->frame().left(), 58);
}

}  // namespace
}  // namespace bsr
