// The arranged list with an item type of its own: the cap and its alert come from the plug-in,
// sorting on several keys is stable and keeps numbers and selection, a removal never selects an
// item the user did not pick, restoring checks the stored numbers. (The PI-RADS list tests cover
// the rest through the prostate plug-in.)

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "kit/ArrangedList.h"

namespace {

struct Stent : kit::ListItem {
  quint64 number = 0;
  QString vessel;
  int diameter = 0;
  bool selected = false;
  quint64 index() const override { return number; }
  void setIndex(quint64 i) override { number = i; }
  QVariant sortValue(const QString& key) const override {
    if (key == QLatin1String("vessel")) return vessel;
    if (key == QLatin1String("diameter")) return diameter;
    return {};
  }
  void setSelected(bool s) override { selected = s; }
};

class Stents : public kit::ArrangedListOf<Stent> {
 public:
  static Cap stentCap() {
    Cap cap;
    cap.maximum = 3;
    cap.messageFormat = QStringLiteral("Limited to %d stents");
    cap.informativeFormat = QStringLiteral("Up to %d.");
    cap.localized = [](const QString& key) { return QStringLiteral("[%1]").arg(key); };
    return cap;
  }
  Stents() : kit::ArrangedListOf<Stent>(stentCap()) {}
  int inserted = 0;

 protected:
  std::unique_ptr<kit::ListItem> makeItem() const override { return std::make_unique<Stent>(); }
  void itemInserted(kit::ListItem*) override { ++inserted; }
};

class KitArrangedList : public ::testing::Test {
 protected:
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scoped{&ui};
  Stents list;
};

}  // namespace

TEST_F(KitArrangedList, CapAlertUsesThePluginsTexts) {
  QSignalSpy redraws(&list, &kit::ArrangedList::displayNeeded);
  for (int i = 0; i < 3; ++i) list.add();
  EXPECT_EQ(list.inserted, 3);
  EXPECT_EQ(redraws.count(), 3);
  std::unique_ptr<Stent> refused;
  Stent* fourth = list.addNew(refused);
  EXPECT_EQ(refused.get(), fourth);
  EXPECT_EQ(fourth->number, 4u);
  EXPECT_EQ(list.count(), 3);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("[Limited to 3 stents]"));
  EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("[Up to 3.]"));
  EXPECT_EQ(ui.alerts[0].buttons, QStringList{QStringLiteral("[OK]")});
}

TEST_F(KitArrangedList, SortingOnTwoKeysIsStableAndKeepsNumbersAndSelection) {
  const struct {
    const char* vessel;
    int diameter;
  } rows[] = {{"LAD", 3}, {"RCA", 4}, {"LAD", 4}, {"LCx", 3}};
  list.cap();  // unchanged by sorting
  Stents many;
  for (const auto& r : rows) {
    auto s = many.newObject();
    s->vessel = QString::fromLatin1(r.vessel);
    s->diameter = r.diameter;
    many.addObject(s);
  }
  ASSERT_EQ(many.count(), 3);  // the fourth met the cap
  const QList<Stent*> added = many.arrangedObjects();
  many.setSelectedObjects({added[1]});
  many.setSortKeys({{QStringLiteral("diameter"), false}, {QStringLiteral("vessel"), true}});
  QStringList order;
  for (Stent* s : many.arrangedObjects()) order << s->vessel + QString::number(s->number);
  EXPECT_EQ(order, (QStringList{"LAD3", "RCA2", "LAD1"}));
  EXPECT_EQ(many.selectedObjects(), QList<Stent*>{added[1]});
  EXPECT_TRUE(added[1]->selected);
  // An unknown key keeps the order.
  many.setSortKeys({{QStringLiteral("unknown"), true}});
  EXPECT_EQ(many.arrangedObjects(), added);
}

TEST_F(KitArrangedList, RemovalRenumbersAndRestoreChecksNumbers) {
  for (int i = 0; i < 3; ++i) list.add();
  QList<Stent*> all = list.arrangedObjects();
  list.setSelectedObjects({all[0]});
  list.remove();
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.arrangedObjects()[0]->number, 1u);
  EXPECT_EQ(list.arrangedObjects()[1]->number, 2u);
  // The selection went with the removed item: nothing the user did not pick is selected.
  EXPECT_TRUE(list.selectedObjects().isEmpty());
  EXPECT_FALSE(all[1]->selected);
  EXPECT_FALSE(all[2]->selected);

  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { log << line; });
  for (const std::vector<quint64>& stored : {std::vector<quint64>{2, 1}, {3, 3}}) {
    std::vector<std::unique_ptr<Stent>> items;
    for (quint64 n : stored) {
      items.push_back(std::make_unique<Stent>());
      items.back()->number = n;
    }
    Stents restored;
    log.clear();
    restored.restoreObjects(std::move(items));
    QList<quint64> numbers;
    for (Stent* s : restored.arrangedObjects()) numbers << s->number;
    EXPECT_EQ(numbers, (stored[0] == 2 ? QList<quint64>{2, 1} : QList<quint64>{1, 2}));
    EXPECT_EQ(log.size(), stored[0] == 2 ? 0 : 1);
  }
  n2::setLogSink(previous);
}

TEST_F(KitArrangedList, RemovalKeepsOnlyWhatTheUserSelected) {
  // Each case: the items selected, the items removed (by arranged position among three, the
  // list's cap), and the items selected afterwards (by their position before the removal). A
  // removal that is not of the selection (a marker dragged off the diagram) leaves the
  // selection as it was; removing the selection leaves nothing selected, whatever neighbours
  // remain.
  struct Case {
    QList<int> selected, removed, selectedAfter;
  };
  const Case cases[] = {
      {{1}, {1}, {}},              // the selected one removed: none of its neighbours selected
      {{2}, {2}, {}},              // the last one: not the one before it either
      {{0, 2}, {0}, {2}},          // one of two selected removed: the other stays
      {{2}, {0}, {2}},             // another one removed: the selection stays on the same item
      {{}, {1}, {}},               // nothing selected: nothing selected after
      {{0, 1, 2}, {0, 1, 2}, {}},  // all of them
  };
  for (const Case& c : cases) {
    Stents stents;
    for (int i = 0; i < 3; ++i) stents.add();
    const QList<Stent*> all = stents.arrangedObjects();
    QList<Stent*> select, remove, expected;
    for (int i : c.selected) select << all[i];
    for (int i : c.removed) remove << all[i];
    for (int i : c.selectedAfter) expected << all[i];
    stents.setSelectedObjects(select);
    stents.removeObjects(remove);
    EXPECT_EQ(stents.selectedObjects(), expected) << c.removed.size() << " removed";
    for (Stent* s : stents.arrangedObjects()) EXPECT_EQ(s->selected, expected.contains(s));
  }
}
