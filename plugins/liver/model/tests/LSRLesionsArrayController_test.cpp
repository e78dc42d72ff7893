// The liver lesion list: numbering, the cap of 99 with its alert, renumbering after removals,
// the selection on the icons, redraw requests, and the random lesion of the developer aid.

#include <QObject>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSignalSpy>

#include "LSRLesionsArrayController.h"
#include "LSRSegment.h"
#include "LiverModelTest.h"

using namespace lsr;
using lsr::test::LiverModelTest;

namespace {

class LSRLesionsArrayControllerTest : public LiverModelTest {
 protected:
  // Adds a lesion the list builds and numbers; the empty `refused` holder is the out-parameter
  // that takes a lesion the list turns away, and it ends with this helper, so these tests rely on
  // its result only below the cap of 99.
  LSRLesion* addOne() {
    std::unique_ptr<LSRLesion> refused;
    return list.add(refused);
  }
  // The lesions' numbers in the list's own order, for comparing a whole numbering at once.
  QList<qint32> numbers() const {
    QList<qint32> n;
    for (const LSRLesion* lesion : list.arrangedObjects()) n << lesion->number();
    return n;
  }
  LSRLesionsArrayController list;
};

}  // namespace

// Trace: three lesions numbered 1, 2, 3; removing the middle one leaves the first and third,
// renumbered 1 and 2, so the same third object now reports 2.
TEST_F(LSRLesionsArrayControllerTest, NumbersNewLesionsAndRenumbersAfterRemovals) {
  EXPECT_EQ(addOne()->number(), 1);
  EXPECT_EQ(addOne()->number(), 2);
  LSRLesion* third = addOne();
  list.removeObjects({list.arrangedObjects().at(1)});
  EXPECT_EQ(numbers(), (QList<qint32>{1, 2}));
  EXPECT_EQ(third->number(), 2);
  // The single removal renumbers as well.
  addOne();
  // The list is now numbered 1, 2, 3; removing the first leaves two lesions renumbered 1 and 2.
  list.removeObject(list.arrangedObjects().at(0));
  EXPECT_EQ(numbers(), (QList<qint32>{1, 2}));
  // The spy starts only here, so the earlier removals' signals are not counted; at least one
  // emission is required, not an exact count.
  QSignalSpy display(&list, &LSRLesionsArrayController::displayNeeded);
  list.removeAllObjects();
  EXPECT_EQ(list.count(), 0);
  EXPECT_GE(display.count(), 1);
}

TEST_F(LSRLesionsArrayControllerTest, HoldsAtMostNinetyNineLesions) {
  // 98 lesions plus the 99th below: reaching the cap exactly raises no alert.
  for (int i = 0; i < 98; ++i) addOne();
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_EQ(addOne()->number(), 99);
  EXPECT_TRUE(ui.alerts.empty());

  // An explicit holder here, because the 100th lesion is refused and handed over to it rather than
  // listed.
  std::unique_ptr<LSRLesion> refused;
  LSRLesion* hundredth = list.add(refused);
  EXPECT_EQ(list.count(), 99);
  // ASSERT rather than EXPECT, so that the alert fields below are only read when exactly one alert
  // was raised.
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Warning);
  EXPECT_EQ(ui.alerts[0].messageText, "Limited to 99 lesions");
  EXPECT_EQ(ui.alerts[0].informativeText, "This version allows to create up to 99 lesions.");
  EXPECT_EQ(ui.alerts[0].buttons, QStringList{"OK"});
  // The refused lesion comes back, numbered 100, in no list.
  ASSERT_NE(hundredth, nullptr);
  // The returned pointer is the one placed in the holder, numbered one past the cap although no
  // list holds it.
  EXPECT_EQ(hundredth, refused.get());
  EXPECT_EQ(hundredth->number(), 100);
  EXPECT_FALSE(list.arrangedObjects().contains(hundredth));
}

TEST_F(LSRLesionsArrayControllerTest, SelectionMarksTheIcons) {
  for (int i = 0; i < 3; ++i) addOne();
  // The list is copied before selecting, so each check reads the same three lesions in their
  // listed order.
  const QList<LSRLesion*> lesions = list.arrangedObjects();
  QSignalSpy display(&list, &LSRLesionsArrayController::displayNeeded);
  list.setSelectionIndexes({0, 2});
  EXPECT_TRUE(lesions[0]->representation()->selected());
  EXPECT_FALSE(lesions[1]->representation()->selected());
  EXPECT_TRUE(lesions[2]->representation()->selected());
  // One redraw request for the whole selection change, not one per icon.
  EXPECT_EQ(display.count(), 1);
  // An empty index set clears every icon's mark.
  list.setSelectionIndexes({});
  for (const LSRLesion* lesion : lesions) EXPECT_FALSE(lesion->representation()->selected());
}

TEST_F(LSRLesionsArrayControllerTest, ListedLesionsAskForRedrawsThroughTheList) {
  LSRLesion* lesion = addOne();
  QSignalSpy display(&list, &LSRLesionsArrayController::displayNeeded);
  // A change through setValue reports success and reaches the list's displayNeeded once;
  // setCharacteristic changes the value without any signal.
  EXPECT_TRUE(lesion->setValue("cyst", true));
  EXPECT_EQ(display.count(), 1);
  lesion->setCharacteristic(LSRFat, true);  // a plain setter: no redraw
  EXPECT_EQ(display.count(), 1);
}

TEST_F(LSRLesionsArrayControllerTest, RandomLesionsLieInTheirSegment) {
  QObject owner;
  QList<LSRSegment*> segments;
  // Two ellipse segments far apart, owned by `owner` through their QObject parent.
  const QRectF shapes[] = {{10, 10, 100, 50}, {300, 200, 40, 80}};
  for (const QRectF& r : shapes) {
    auto* segment = new LSRSegment(&owner);
    QPainterPath path;
    path.addEllipse(r);
    segment->setPath(path);
    segments << segment;
  }
  // A fixed seed makes the 40 random lesions the same on every run.
  QRandomGenerator random(7);
  for (int i = 0; i < 40; ++i) {
    std::unique_ptr<LSRLesion> refused;
    LSRLesion* lesion = list.addRandom(segments, refused, &random);
    // ASSERT, because the next line dereferences the lesion's segment.
    ASSERT_TRUE(segments.contains(lesion->segment()));
    EXPECT_TRUE(lesion->segment()->path().contains(lesion->representation()->center()));
    EXPECT_GE(lesion->sizeInCentimeters(), 0.0f);
    // Each random field stays in its range: size 0 to 2.97 cm, icon 0 to 99, diagnostic 0 to 3,
    // comment at most 29 words.
    EXPECT_LE(lesion->sizeInCentimeters(), 2.97f);
    EXPECT_GE(lesion->iconSize(), 0.0f);
    EXPECT_LE(lesion->iconSize(), 99.0f);
    EXPECT_GE(lesion->diagnostic(), 0);
    EXPECT_LE(lesion->diagnostic(), 3);
    EXPECT_LE(lesion->diagnosticComment().split(' ').size(), 29);
  }
  EXPECT_EQ(list.count(), 40);

  // A segment that no drawn point can fall in: the drawing gives up and leaves the icon unplaced.
  auto* sliver = new LSRSegment(&owner);
  // An open path of a single line encloses no area, so no drawn point is contained in it.
  QPainterPath line;
  line.moveTo(500, 100);
  line.lineTo(600, 300);
  sliver->setPath(line);
  std::unique_ptr<LSRLesion> refused;
  LSRLesion* lesion = list.addRandom({sliver}, refused, &random);
  EXPECT_EQ(lesion->segment(), sliver);
  // The lesion still belongs to the segment, but its icon keeps its default position.
  EXPECT_TRUE(lesion->representation()->isAtDefaultPosition());
}
