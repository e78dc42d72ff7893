// The table's choice editor: the choices as they are when the editor opens, the cell's value
// selected, a pick written back with its value and applied at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QStandardItemModel>

#include "kit/ChoiceDelegate.h"

namespace {

class ChoiceDelegateTest : public ::testing::Test {
 protected:
  // One QApplication serves the whole test program; argc and argv are static because QApplication
  // keeps referring to them.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "choice_delegate_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    model.setRowCount(1);
    model.setColumnCount(1);
    // The cell's value is a qint64, the type of the choices' values, because values are matched
    // with QVariant ==.
    model.setData(model.index(0, 0), qint64(2), Qt::EditRole);
  }
  QIcon dot(Qt::GlobalColor color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
  }

  QStringList labels{"low", "mid", "high"};
  // The function reads labels at each call, so changing labels changes what the next editor lists.
  kit::ChoiceDelegate delegate{[this] {
    QList<kit::ChoiceDelegate::Choice> out;
    for (qint64 i = 0; i < labels.size(); ++i) out.append({labels[i], dot(Qt::red), i});
    return out;
  }};
  QStandardItemModel model;
  QWidget parent;
};

TEST_F(ChoiceDelegateTest, OpensOnTheCellsChoiceAndWritesThePickedValue) {
  // The list stays shut so the test can drive the box itself.
  delegate.setOpensListAtOnce(false);
  const QModelIndex cell = model.index(0, 0);
  // The editor is owned here and deleted before the fixture's parent widget.
  std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, {}, cell));
  auto* box = qobject_cast<QComboBox*>(editor.get());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(1), "mid");
  EXPECT_FALSE(box->itemIcon(1).isNull());
  EXPECT_EQ(box->iconSize(), QSize(12, 12));
  delegate.setEditorData(box, cell);
  EXPECT_EQ(box->currentIndex(), 2);

  // A pick commits and closes at once.
  QSignalSpy commits(&delegate, &QAbstractItemDelegate::commitData);
  QSignalSpy closes(&delegate, &QAbstractItemDelegate::closeEditor);
  box->setCurrentIndex(0);
  // Emitting activated stands for the user's pick without the list being shown.
  emit box->activated(0);
  EXPECT_EQ(commits.count(), 1);
  EXPECT_EQ(closes.count(), 1);
  delegate.setModelData(box, &model, cell);
  // The picked item's data, 0, is what gets written.
  EXPECT_EQ(model.data(cell, Qt::EditRole), QVariant(qint64(0)));
}

TEST_F(ChoiceDelegateTest, ChoicesAreTakenAnewAndAnUnknownValueSelectsNothing) {
  delegate.setOpensListAtOnce(false);
  const QModelIndex cell = model.index(0, 0);
  labels = {"bas", "moyen", "haut"};
  // 7 matches none of the values 0, 1 and 2.
  model.setData(cell, qint64(7), Qt::EditRole);
  std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, {}, cell));
  auto* box = qobject_cast<QComboBox*>(editor.get());
  EXPECT_EQ(box->itemText(0), "bas");
  delegate.setEditorData(box, cell);
  // No item matches, so none is selected.
  EXPECT_EQ(box->currentIndex(), -1);
  delegate.setModelData(box, &model, cell);  // nothing picked: nothing written
  EXPECT_EQ(model.data(cell, Qt::EditRole), QVariant(qint64(7)));
  // indexOfValue searches the current choices: value 1 sits at position 1, and an invalid value
  // finds nothing.
  EXPECT_EQ(kit::ChoiceDelegate::indexOfValue(delegate.choices(), qint64(1)), 1);
  EXPECT_EQ(kit::ChoiceDelegate::indexOfValue(delegate.choices(), QVariant()), -1);
}

}  // namespace
