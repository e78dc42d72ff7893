// The BI-RADS lesion list: numbering, renumbering after removals, the cap of 99 with its alert,
// the lesion the diagram gets back either way, and the changes passed on.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "BSRLesion.h"
#include "BSRLesionsArrayController.h"
#include "BreastTestSupport.h"

using namespace bsr;

namespace {

// Fixture holding one lesion list per test; `ui.alerts`, used below, comes from the base fixture
// and collects the alerts the list raises.
class BSRLesionListTest : public test::BreastTest {
 protected:
  // Adds `n` lesions made by lesionWithType, as a reload does, then numbers them.
  void fill(int n) {
    // Lesion types cycle through 0 to 8 by `i % 9`, so fill(99) uses each of the nine types eleven
    // times; an ASSERT failing here ends only this helper, not the calling test.
    for (int i = 0; i < n; ++i) {
      auto lesion = BSRLesion::lesionWithType(i % 9);
      ASSERT_TRUE(list.addObject(lesion));
    }
    // Numbering runs once after every lesion is added, in list order, and the first test shows it
    // starting at 1.
    list.updateIndexes();
  }
  // Reads `index()` of each arranged lesion in display order, so a test can compare the whole
  // numbering as one list.
  QList<quint64> numbers() const {
    QList<quint64> out;
    for (const BSRLesion* l : list.arrangedObjects()) out << l->index();
    return out;
  }

  BSRLesionsArrayController list;
};

// A lesion made alone has index 0 until a list numbers it; after fill(3) the numbers are 1, 2, 3
// and the next one is 4, the count plus one.
TEST_F(BSRLesionListTest, NewLesionsAreNumberedNextLoadedOnesWhenTheListSaysSo) {
  EXPECT_EQ(BSRLesion::lesionWithType(2)->index(), 0u);
  fill(3);
  EXPECT_EQ(numbers(), (QList<quint64>{1, 2, 3}));
  // newObject yields 4 and addLesion yields 4 again, so newObject by itself does not move the
  // numbering on.
  EXPECT_EQ(list.newObject()->index(), 4u);
  // The spy is set up after fill, so only the redraw that addLesion asks for is counted.
  QSignalSpy redraws(&list, &kit::ArrangedList::displayNeeded);
  std::unique_ptr<BSRLesion> refused;
  BSRLesion* added = list.addLesion(refused);
  EXPECT_EQ(added->index(), 4u);
  EXPECT_FALSE(refused);
  EXPECT_EQ(list.selectedObjects(), QList<BSRLesion*>{added});
  EXPECT_EQ(redraws.count(), 1);
}

// Removing the second of four keeps the others in order and numbers them 1, 2, 3 rather than
// leaving the gap 1, 3, 4.
TEST_F(BSRLesionListTest, EveryRemovalRenumbersInListOrder) {
  fill(4);
  const QList<BSRLesion*> before = list.arrangedObjects();
  list.removeObjects({before[1]});
  EXPECT_EQ(list.arrangedObjects(), (QList<BSRLesion*>{before[0], before[2], before[3]}));
  EXPECT_EQ(numbers(), (QList<quint64>{1, 2, 3}));
  // The diagram takes a lesion without segments off one at a time; it renumbers too.
  list.removeObject(list.arrangedObjects()[0]);
  EXPECT_EQ(numbers(), (QList<quint64>{1, 2}));
}

// Past the cap addLesion still builds the lesion and returns it, but hands ownership to `refused`
// instead of the list; the count stays 99 and exactly one warning alert is raised.
TEST_F(BSRLesionListTest, TheHundredthLesionIsRefusedWithTheAlertAndStillReturned) {
  fill(99);
  std::unique_ptr<BSRLesion> refused;
  BSRLesion* created = list.addLesion(refused);
  EXPECT_EQ(list.count(), 99);
  ASSERT_TRUE(refused);
  // The returned pointer is owned only by `refused`, so it stays usable only as long as `refused`
  // holds it.
  EXPECT_EQ(created, refused.get());
  EXPECT_FALSE(list.arrangedObjects().contains(created));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Warning);
  EXPECT_EQ(ui.alerts[0].messageText, "Limited to 99 lesions");
  EXPECT_EQ(ui.alerts[0].informativeText, "This version allows to create up to 99 lesions.");
  EXPECT_EQ(ui.alerts[0].buttons, QStringList{"OK"});
  // The texts are the plug-in's own (user-interface language), not the report language's.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  auto another = BSRLesion::lesionWithType(0);
  // The plain add path is capped too: addObject returns false, the caller's pointer keeps the
  // lesion, and a second alert is appended.
  EXPECT_FALSE(list.addObject(another));
  EXPECT_TRUE(another);
  EXPECT_EQ(ui.alerts[1].messageText, QStringLiteral("Limit\u00e9 \u00e0 99 l\u00e9sions"));
  EXPECT_EQ(list.count(), 99);
}

// A change made to a lesion inside the list is re-emitted by the list with the lesion and the
// property name; only the first emission is checked.
TEST_F(BSRLesionListTest, ListedLesionsChangesArePassedOn) {
  fill(2);
  QSignalSpy changes(&list, &BSRLesionsArrayController::lesionDidChange);
  BSRLesion* second = list.arrangedObjects()[1];
  second->setCharacterization(1);
  ASSERT_GE(changes.count(), 1);
  EXPECT_EQ(changes.first().at(0).value<BSRLesion*>(), second);
  EXPECT_EQ(changes.first().at(1).toString(), "characterization");
}

// A fixed seed makes the run repeatable; addRandom appends one lesion numbered after the two
// present (3), with type in 0 to 8, characterization in 0 to 4, size and distance below 10, and a
// non-empty lowercase comment.
TEST_F(BSRLesionListTest, RandomLesionsForFillingTheList) {
  QRandomGenerator random(42);
  fill(2);
  list.addRandom(random);
  ASSERT_EQ(list.count(), 3);
  const BSRLesion* lesion = list.arrangedObjects().last();
  EXPECT_EQ(lesion->index(), 3u);
  EXPECT_GE(lesion->type(), 0);
  EXPECT_LT(lesion->type(), 9);
  EXPECT_GE(lesion->characterization(), 0);
  EXPECT_LT(lesion->characterization(), 5);
  EXPECT_LT(lesion->size(), 10);
  EXPECT_LT(lesion->nippleDistance(), 10);
  EXPECT_FALSE(lesion->comment().isEmpty());
  EXPECT_EQ(lesion->comment(), lesion->comment().toLower());
}

}  // namespace
