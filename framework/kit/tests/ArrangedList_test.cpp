// The arranged list with an item type of its own: the cap and its alert come from the plug-in,
// sorting on several keys is stable and keeps numbers and selection, restoring checks the stored
// numbers. (The PI-RADS list tests cover the rest through the prostate plug-in.)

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
  EXPECT_EQ(list.selectedObjects(), QList<Stent*>{all[1]});  // the one now at that place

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
