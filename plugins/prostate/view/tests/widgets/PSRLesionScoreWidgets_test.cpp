// The score disk as a control and as a table delegate: which clicks reach them and what they
// send.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "PSRLesionScoreDelegate.h"
#include "PSRLesionScoreView.h"
#include "ViewTestSupport.h"

namespace psr::test {
namespace {

class ClickRecorder : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

class PSRViewScoreWidgetsTest : public ModelTest {};

void send(QWidget* widget, QEvent::Type type, const QPointF& local) {
  QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
  QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, const QPointF& local) {
  send(widget, QEvent::MouseButtonPress, local);
  send(widget, QEvent::MouseButtonRelease, local);
}

TEST_F(PSRViewScoreWidgetsTest, OnlyTheDiskOfTheControlTakesClicks) {
  ClickRecorder parent;
  parent.resize(100, 100);
  auto* disk = new PSRLesionScoreView(&parent);
  disk->setGeometry(10, 10, 40, 30);
  disk->setObjectValue(3);
  EXPECT_TRUE(disk->hitTest(QPointF(30, 25)));
  EXPECT_FALSE(disk->hitTest(QPointF(12, 12)));
  QSignalSpy clicked(disk, &PSRLesionScoreView::clicked);

  click(disk, QPointF(2, 2));  // in the frame, beside the disk
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(parent.presses, 1);  // the press went on to the parent
  click(disk, QPointF(20, 15));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(parent.presses, 1);
  EXPECT_EQ(disk->description(), QStringLiteral("PSRLesionScoreView T2 3"));
  disk->setProperty("value", 4);  // the value binding
  EXPECT_EQ(disk->objectValue(), QVariant(4));
}

TEST_F(PSRViewScoreWidgetsTest, TheDelegateTellsADiskClickFromAClickBesideIt) {
  QStandardItemModel model(2, 1);
  model.setData(model.index(0, 0), 3, Qt::EditRole);
  model.setData(model.index(1, 0), QStringLiteral("n/a"), Qt::EditRole);
  QTableView table;
  table.setModel(&model);
  auto* delegate = new PSRLesionScoreDelegate(&table);
  delegate->setScoreType(PSRScoreTypeDWI);
  table.setItemDelegateForColumn(0, delegate);
  table.setColumnWidth(0, 80);
  table.verticalHeader()->setDefaultSectionSize(30);
  table.resize(200, 200);
  table.show();
  QSignalSpy actions(delegate, &PSRLesionScoreDelegate::scoreClicked);
  QSignalSpy sequences(delegate, &PSRLesionScoreDelegate::sequenceRequested);

  const QRect number = table.visualRect(model.index(0, 0));
  const QRect text = table.visualRect(model.index(1, 0));
  // Beside the disk of a number: the window switches to the column's score type, no action.
  click(table.viewport(), number.topLeft() + QPoint(3, 3));
  EXPECT_EQ(actions.count(), 0);
  ASSERT_EQ(sequences.count(), 1);
  EXPECT_EQ(sequences.at(0).at(0).value<quint64>(), quint64(PSRScoreTypeDWI));
  // On the disk: the action for that row.
  click(table.viewport(), number.center());
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
  // A value that is not a number takes every click as one on the disk.
  click(table.viewport(), text.topLeft() + QPoint(3, 3));
  EXPECT_EQ(actions.count(), 2);
  EXPECT_EQ(sequences.count(), 1);
  // A press on one cell released on another sends nothing.
  send(table.viewport(), QEvent::MouseButtonPress, number.center());
  send(table.viewport(), QEvent::MouseButtonRelease, text.center());
  EXPECT_EQ(actions.count(), 2);
  // The classification table's cells take no clicks.
  delegate->setTakesClicks(false);
  click(table.viewport(), number.center());
  click(table.viewport(), number.topLeft() + QPoint(3, 3));
  EXPECT_EQ(actions.count(), 2);
  EXPECT_EQ(sequences.count(), 1);
  table.grab();  // paints every cell through the delegate
}

}  // namespace
}  // namespace psr::test
