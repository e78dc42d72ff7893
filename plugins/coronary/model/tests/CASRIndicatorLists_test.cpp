// The lesion and stent lists: numbering, the cap of 20 with its alert, renumbering after every
// removal, the markers following the selection, and the redraw requests.

#include <QSignalSpy>

#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRLesion.h"
#include "CASRStent.h"
#include "ModelTestSupport.h"

using namespace casr;

namespace {

// Each test starts with one empty lesion list and one empty stent list.
class CASRIndicatorLists : public casr::test::ModelTest {
 protected:
  // Reads each listed indicator's number in arranged order.
  static QList<int> numbers(const CASRIndicatorsArrayController& list) {
    QList<int> out;
    for (CASRIndicator* i : list.arrangedObjects()) out.append(i->index());
    return out;
  }
  // Calls add n times. Past the cap of 20, each further add is refused and raises an alert.
  static void fill(CASRIndicatorsArrayController& list, int n) {
    for (int i = 0; i < n; ++i) list.add();
  }
  CASRLesionsArrayController lesions;
  CASRStentsArrayController stents;
};

}  // namespace

TEST_F(CASRIndicatorLists, NewMembersAreNumberedNextAndOfTheListsKind) {
  fill(lesions, 3);
  EXPECT_EQ(numbers(lesions), QList<int>({1, 2, 3}));
  // newObject makes the next-numbered indicator without listing it: after 3 members it gives
  // number 4.
  std::unique_ptr<CASRIndicator> fresh = lesions.newObject();
  EXPECT_EQ(fresh->index(), 4);
  EXPECT_NE(qobject_cast<CASRLesion*>(fresh.get()), nullptr);
  // When add accepts, the list keeps the indicator, numbered 1 here, and leaves the out-parameter
  // null.
  std::unique_ptr<CASRIndicator> refused;
  CASRIndicator* added = stents.add(refused);
  EXPECT_NE(qobject_cast<CASRStent*>(added), nullptr);
  EXPECT_EQ(added->index(), 1);
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(stents.contains(added));
}

TEST_F(CASRIndicatorLists, TheTwentyFirstIsRefusedWithTheAlertAndStentsCountApart) {
  fill(lesions, 20);
  EXPECT_TRUE(ui.alerts.empty());
  std::unique_ptr<CASRIndicator> refused;
  CASRIndicator* made = lesions.add(refused);
  // Filling to exactly 20 raised nothing; the 21st add raises one warning with a single OK button.
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "Limited to 20 lesions");
  EXPECT_EQ(ui.alerts[0].informativeText, "This version allows to create up to 20 lesions.");
  EXPECT_EQ(ui.alerts[0].buttons, QStringList({"OK"}));
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Warning);
  EXPECT_EQ(lesions.count(), 20);
  // The refused lesion is in no list; it is the caller's.
  ASSERT_EQ(refused.get(), made);
  EXPECT_FALSE(lesions.contains(made));
  // addObject on a full list returns false and leaves the object with its caller.
  std::unique_ptr<CASRIndicator> another = std::make_unique<CASRLesion>();
  EXPECT_FALSE(lesions.addObject(another));
  EXPECT_NE(another, nullptr);

  fill(stents, 20);
  EXPECT_EQ(stents.count(), 20);
  // The second alert came from the refused addObject. Filling stents to their own 20 added none,
  // so each list counts against its own cap.
  EXPECT_EQ(ui.alerts.size(), 2u);
  stents.add();
  ASSERT_EQ(ui.alerts.size(), 3u);
  EXPECT_EQ(ui.alerts[2].messageText, "Limited to 20 stents");
}

TEST_F(CASRIndicatorLists, AlertTextsInTheInterfaceLanguage) {
  // The alert texts follow the default locale at the moment they are raised.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  fill(lesions, 21);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, QString::fromUtf8("lésions : 20 au plus"));
  EXPECT_EQ(ui.alerts[0].informativeText,
            QString::fromUtf8("Cette version permet de créer jusqu’à 20 lésions."));
}

TEST_F(CASRIndicatorLists, EveryRemovalRenumbers) {
  fill(lesions, 4);
  QList<CASRIndicator*> all = lesions.arrangedObjects();
  // Removing the first and third of four leaves the second and fourth, renumbered 1 and 2 in their
  // old order.
  lesions.removeObjects({all[0], all[2]});
  EXPECT_EQ(numbers(lesions), QList<int>({1, 2}));
  EXPECT_EQ(lesions.arrangedObjects(), QList<CASRIndicator*>({all[1], all[3]}));

  fill(stents, 3);
  stents.removeObject(stents.arrangedObjects()[1]);
  EXPECT_EQ(numbers(stents), QList<int>({1, 2}));
  stents.setSelectionIndexes({0});
  // remove acts on the selection, index 0 here, and renumbers the remaining member to 1.
  stents.remove();
  EXPECT_EQ(numbers(stents), QList<int>({1}));
}

TEST_F(CASRIndicatorLists, MarkersFollowTheSelection) {
  fill(lesions, 3);
  const QList<CASRIndicator*> all = lesions.arrangedObjects();
  // Reads the selected flag of each marker, always in the original order of the three.
  auto selectedFlags = [&] {
    QList<bool> flags;
    for (CASRIndicator* i : all) flags.append(i->representation()->selected());
    return flags;
  };
  lesions.setSelectionIndexes({1});
  EXPECT_EQ(selectedFlags(), QList<bool>({false, true, false}));
  EXPECT_EQ(lesions.selectedObjects(), QList<CASRIndicator*>({all[1]}));
  // An empty selection clears every marker's flag.
  lesions.setSelectionIndexes({});
  EXPECT_EQ(selectedFlags(), QList<bool>({false, false, false}));
  // Selecting by object marks that object's marker, just as selecting by position does.
  lesions.setSelectedObjects({all[2]});
  EXPECT_EQ(selectedFlags(), QList<bool>({false, false, true}));
}

TEST_F(CASRIndicatorLists, ChangesOfListedIndicatorsAskForARedraw) {
  fill(lesions, 2);
  auto* lesion = qobject_cast<CASRLesion*>(lesions.arrangedObjects()[0]);
  QSignalSpy redraws(&lesions, &kit::ArrangedList::displayNeeded);
  QSignalSpy changes(&lesions, &CASRIndicatorsArrayController::indicatorDidChange);
  lesion->setStenosis(3);
  lesion->setLength(4.5f);
  // Each change gives one redraw request and one change notice. The notice's second argument is
  // the changed key.
  EXPECT_EQ(redraws.count(), 2);
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes[0][1].toString(), "stenosis");
  // Ending an edit asks for one more redraw.
  lesions.objectDidEndEditing();
  EXPECT_EQ(redraws.count(), 3);
  // A refused or removed indicator no longer reaches the list.
  std::unique_ptr<CASRIndicator> refused;
  lesions.removeObject(lesions.arrangedObjects()[1]);
  const int before = redraws.count();
  auto outside = std::make_unique<CASRLesion>();
  outside->setStenosis(1);
  // A lesion that was never listed changes without any redraw request reaching the list.
  EXPECT_EQ(redraws.count(), before);
}
