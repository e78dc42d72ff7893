// The lesion list: numbering, the 26-lesion cap and its alert, removal with renumbering,
// sorting, selection mirrored on the ellipses, map redraws and restoring a saved list.

#include "PSRLesionsArrayController.h"
#include "ModelTestSupport.h"
#include "PSRLesion.h"

#include <QSignalSpy>

namespace psr::test {
namespace {

// The map's redraws, as the window connects them to the list's displayNeeded.
struct CountingMap {
  int refreshes = 0;
};

class LesionsArrayControllerTest : public ModelTest {
 protected:
  // Wires the counter the way the window wires the map, so every displayNeeded emitted by the list
  // counts as one refresh here.
  LesionsArrayControllerTest() {
    QObject::connect(&list, &PSRLesionsArrayController::displayNeeded, [this] { ++map.refreshes; });
  }

  // Joins the names in table order. A name follows the lesion's number, so index 1 reads A, 2
  // reads B, and so on up to Z at 26.
  QString letters() const {
    QString s;
    for (PSRLesion* lesion : list.arrangedObjects()) s += lesion->name();
    return s;
  }
  void addLesions(int n) {
    for (int i = 0; i < n; ++i) list.add();
  }

  // Declared before the list, so the list is destroyed first, because members are destroyed in
  // reverse order; a signal sent while the list is torn down still reaches a live counter.
  CountingMap map;
  PSRLesionsArrayController list;
};

TEST_F(LesionsArrayControllerTest, AddNumbersNextAndSelectsIt) {
  list.add();
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.arrangedObjects()[0]->index(), 1u);
  EXPECT_EQ(letters(), QStringLiteral("A"));
  list.add();
  EXPECT_EQ(letters(), QStringLiteral("AB"));
  // One redraw for each add: two calls give two refreshes.
  EXPECT_EQ(map.refreshes, 2);
  // Each add selects only the new lesion, and the ellipse flags follow that selection.
  EXPECT_EQ(list.selectionIndexes(), QSet<int>{1});
  EXPECT_FALSE(list.arrangedObjects()[0]->representation()->selected());
  EXPECT_TRUE(list.arrangedObjects()[1]->representation()->selected());

  // addObject alone keeps the lesion's own number and does not redraw.
  auto lesion = std::make_unique<PSRLesion>();
  lesion->setIndex(7);
  PSRLesion* raw = lesion.get();
  // The lesion moves out of the caller's pointer into the list, and the return value reports that
  // it was taken.
  EXPECT_TRUE(list.addObject(lesion));
  EXPECT_EQ(lesion, nullptr);
  EXPECT_EQ(raw->index(), 7u);
  EXPECT_EQ(map.refreshes, 2);
}

TEST_F(LesionsArrayControllerTest, CapOfTwentySixLesions) {
  addLesions(26);
  ASSERT_EQ(list.count(), 26);
  EXPECT_EQ(list.arrangedObjects().back()->name(), QStringLiteral("Z"));
  EXPECT_TRUE(ui.alerts.empty());

  // An empty pointer asks addLesion to build the lesion itself; once the cap is reached, that
  // lesion is handed back through this reference instead of being listed.
  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = list.addLesion(refused);
  EXPECT_EQ(list.count(), 26);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Warning);
  EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Limited to 26 lesions"));
  EXPECT_EQ(ui.alerts[0].informativeText,
            QStringLiteral("This version allows to create up to 26 lesions."));
  EXPECT_EQ(ui.alerts[0].buttons, QStringList{QStringLiteral("OK")});
  // The refused lesion is the caller's, not listed, numbered 27.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.get(), lesion);
  EXPECT_FALSE(list.content().contains(lesion));
  // The refused lesion still gets the next number, count plus one: 26 + 1 = 27.
  EXPECT_EQ(lesion->index(), 27u);

  // The alert texts follow the default locale at the moment the alert is raised, so the second
  // refusal comes in French.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  list.add();
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[1].messageText, QStringLiteral("Limité à 26 lésions"));
  EXPECT_EQ(list.count(), 26);
}

TEST_F(LesionsArrayControllerTest, RemovingRenumbers) {
  addLesions(3);
  PSRLesion* a = list.arrangedObjects()[0];
  PSRLesion* c = list.arrangedObjects()[2];
  // Selects B, the middle lesion, so remove() takes it out.
  list.setSelectionIndexes({1});
  const int before = map.refreshes;
  list.remove();
  EXPECT_EQ(list.arrangedObjects(), (QList<PSRLesion*>{a, c}));
  EXPECT_EQ(letters(), QStringLiteral("AB"));
  EXPECT_GT(map.refreshes, before);

  // A single removal renumbers too, so a new lesion never repeats a letter.
  list.removeObject(a);
  list.add();
  EXPECT_EQ(letters(), QStringLiteral("AB"));

  const int beforeAll = map.refreshes;
  list.removeAllObjects();
  EXPECT_EQ(list.count(), 0);
  EXPECT_GT(map.refreshes, beforeAll);
}

TEST_F(LesionsArrayControllerTest, RemovalNumbersInTableOrder) {
  addLesions(3);
  const QList<PSRLesion*> original = list.arrangedObjects();  // A B C
  original[0]->setScorePIRADS(2);
  original[1]->setScorePIRADS(5);
  original[2]->setScorePIRADS(4);
  // Sorting on scorePIRADS with false puts 5, 4, 2 from first to last, that is B, C, A.
  list.setSortKeys({{QStringLiteral("scorePIRADS"), false}});
  EXPECT_EQ(letters(), QStringLiteral("BCA"));  // sorting keeps the numbers
  list.setSelectedObjects({original[2]});
  // Removes C, shown second. The rest are renumbered in their shown order, so B (score 5) becomes
  // A and A (score 2) becomes B.
  list.remove();
  EXPECT_EQ(list.arrangedObjects(), (QList<PSRLesion*>{original[1], original[0]}));
  EXPECT_EQ(letters(), QStringLiteral("AB"));
}

TEST_F(LesionsArrayControllerTest, SelectionMarksTheEllipses) {
  addLesions(3);
  const int before = map.refreshes;
  // Index 9 is past the three lesions and is dropped. The call still reports true and redraws once
  // for the whole set.
  EXPECT_TRUE(list.setSelectionIndexes({0, 2, 9}));
  EXPECT_EQ(list.selectionIndexes(), (QSet<int>{0, 2}));
  const QList<PSRLesion*> lesions = list.arrangedObjects();
  EXPECT_TRUE(lesions[0]->representation()->selected());
  EXPECT_FALSE(lesions[1]->representation()->selected());
  EXPECT_TRUE(lesions[2]->representation()->selected());
  EXPECT_EQ(list.selectedObjects(), (QList<PSRLesion*>{lesions[0], lesions[2]}));
  EXPECT_EQ(map.refreshes, before + 1);

  // No map: nothing to redraw, nothing breaks.
  QObject::disconnect(&list, &PSRLesionsArrayController::displayNeeded, nullptr, nullptr);
  EXPECT_TRUE(list.setSelectionIndexes({}));
  EXPECT_FALSE(lesions[0]->representation()->selected());
}

TEST_F(LesionsArrayControllerTest, RestoreKeepsOrRenumbersStoredNumbers) {
  auto stored = [](std::initializer_list<quint64> indexes) {
    std::vector<std::unique_ptr<PSRLesion>> lesions;
    for (quint64 index : indexes) {
      lesions.push_back(std::make_unique<PSRLesion>());
      lesions.back()->setIndex(index);
    }
    return lesions;
  };
  // A stored list is kept as it is when its numbers are exactly 1..n in any order; otherwise it is
  // renumbered in stored order and a line is logged.
  const struct {
    std::initializer_list<quint64> stored;
    const char* letters;
    bool logged;
  } cases[] = {
      {{1, 2, 3}, "ABC", false},
      {{2, 3, 1}, "BCA", false},   // a permutation of 1..n is a sorted table: kept
      {{1, 1, 2}, "ABC", true},    // duplicates
      {{0, 27, 28}, "ABC", true},  // "`", "{" and "|" letters
      {{1, 5}, "AB", true},        // gap
  };
  for (const auto& c : cases) {
    // A fresh controller for each case, so one case's numbers never carry into the next.
    PSRLesionsArrayController restored;
    logLines.clear();
    restored.restoreObjects(stored(c.stored));
    QString s;
    for (PSRLesion* lesion : restored.arrangedObjects()) s += lesion->name();
    EXPECT_EQ(s, QString::fromLatin1(c.letters));
    EXPECT_EQ(!logLines.isEmpty(), c.logged) << c.letters;
  }
  // Renumbering on restore only logs; it never raises an alert.
  EXPECT_TRUE(ui.alerts.empty());

  // Past the cap: the first 26 listed, one alert and one change signal however many there are.
  for (int stored : {28, 2000}) {
    ui.alerts.clear();
    std::vector<std::unique_ptr<PSRLesion>> many;
    for (int i = 1; i <= stored; ++i) {
      many.push_back(std::make_unique<PSRLesion>());
      many.back()->setIndex(quint64(i));
    }
    PSRLesionsArrayController full;
    QSignalSpy changes(&full, &PSRLesionsArrayController::arrangedObjectsChanged);
    // The return value is the count left out: 28 - 26 = 2, and 2000 - 26 = 1974.
    EXPECT_EQ(full.restoreObjects(std::move(many)), stored - 26);
    EXPECT_EQ(full.count(), 26);
    EXPECT_EQ(ui.alerts.size(), 1u);
    // All kept lesions arrive in one change, not one signal per lesion.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(full.arrangedObjects().back()->name(), QStringLiteral("Z"));
  }
}

TEST_F(LesionsArrayControllerTest, WorksWithoutAMap) {
  PSRLesionsArrayController alone;
  alone.add();  // nothing listens for redraws, and nothing breaks
  EXPECT_EQ(alone.count(), 1);
}

TEST_F(LesionsArrayControllerTest, PassesOnTheChangesOfListedLesionsOnly) {
  addLesions(2);
  QSignalSpy changes(&list, &PSRLesionsArrayController::lesionDidChange);
  PSRLesion* b = list.arrangedObjects()[1];
  // A listed lesion's own change is forwarded once, carrying that lesion.
  b->incrementScoreType(PSRScoreTypeT2);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).value<PSRLesion*>(), b);
  // A refused lesion and a removed one are no longer the list's.
  addLesions(24);
  std::unique_ptr<PSRLesion> refused;
  list.addLesion(refused);
  ASSERT_TRUE(refused);
  refused->incrementScoreType(PSRScoreTypeT2);
  list.removeObject(b);
  // A is still listed, so its comment change is the second forwarded signal. The refused lesion, B
  // after its removal, and the renumbering that removal causes forward nothing, or the count would
  // be higher.
  list.arrangedObjects()[0]->setValue(QStringLiteral("comment"), QStringLiteral("x"));
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace
}  // namespace psr::test
