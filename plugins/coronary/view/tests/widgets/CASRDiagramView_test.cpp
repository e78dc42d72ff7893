// The diagram widget: the current view, the clipboard copy, renderings that leave the window,
// and mouse events reaching the controller through the widget's y-down coordinates.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include "CASRDiagramView.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRStenosisButton.h"
#include "ViewTestSupport.h"

namespace casr::test {
namespace {

class DiagramViewTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    view = std::make_unique<CASRDiagramView>();
    view->resize(1100, 700);
    view->setLists(&lesions, &stents);
  }
  void TearDown() override {
    view.reset();
    ModelTest::TearDown();
  }
  // The widget (y-down) position of a y-up view point.
  QPoint widgetPoint(const QPointF& viewPoint) const {
    return QPoint(qRound(viewPoint.x()), qRound(view->height() - viewPoint.y()));
  }
  void paintOnce() {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->repaint();
  }

  CASRLesionsArrayController lesions;
  CASRStentsArrayController stents;
  std::unique_ptr<CASRDiagramView> view;
};

TEST_F(DiagramViewTest, TheLastViewMadeIsTheCurrentOneUntilItGoes) {
  EXPECT_EQ(CASRDiagramView::view(), view.get());
  {
    CASRDiagramView second;
    EXPECT_EQ(CASRDiagramView::view(), &second);
  }
  EXPECT_EQ(CASRDiagramView::view(), nullptr);
  EXPECT_EQ(view->initialSize(), QSizeF(921, 508));
}

TEST_F(DiagramViewTest, CopyPutsOnlyThePDFAndLeavesTheStenosisRowHidden) {
  std::unique_ptr<CASRIndicator> refused;
  CASRIndicator* lesion = lesions.add(refused);
  lesion->setSegment(view->segments()[5]);
  lesions.setSelectedObjects({lesion});
  view->copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{"application/pdf"});
  EXPECT_TRUE(data->data("application/pdf").startsWith("%PDF"));
  for (CASRIndicatorButton* b : view->controller()->indicatorButtons()) EXPECT_FALSE(b->hidden());
  for (CASRStenosisButton* b : view->controller()->stenosisButtons()) EXPECT_TRUE(b->hidden());
  // The view keeps its own fit after the PDF's.
  EXPECT_EQ(view->controller()->transform(), view->transform());
  // Ctrl+C on the view does the same.
  QApplication::clipboard()->clear();
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList{"application/pdf"});
}

TEST_F(DiagramViewTest, RenderingsOutsideTheWindowLeaveBothRowsOut) {
  std::unique_ptr<CASRIndicator> refused;
  CASRIndicator* lesion = lesions.add(refused);
  lesion->setSegment(view->segments()[5]);
  lesions.setSelectedObjects({lesion});
  paintOnce();
  // Drawn on screen: the row under the tree and the stenosis row.
  EXPECT_FALSE(view->controller()->indicatorButtons()[0]->frame().isEmpty());
  EXPECT_FALSE(view->controller()->stenosisButtons()[0]->frame().isEmpty());
  const QImage withButtonsVisible = view->image();
  view->hideAllIndicatorButtons();
  view->hideAllStenosisButtons();
  EXPECT_EQ(withButtonsVisible, view->image());
}

TEST_F(DiagramViewTest, MouseEventsGoThroughTheFitAndALostReleaseEndsAtTheNextMove) {
  paintOnce();
  CASRDiagramController* c = view->controller();
  const QPoint press = widgetPoint(c->indicatorButtons()[1]->frame().center());
  // The deepest point of segment 6 on a coarse grid, in widget coordinates.
  const CASRSegment* six = view->segments()[5];
  QPointF target = six->bounds().center();
  for (int i = 1; i < 20 && !six->containsPoint(target); ++i)
    for (int j = 1; j < 20 && !six->containsPoint(target); ++j)
      target = six->bounds().topLeft() +
               QPointF(six->bounds().width() * i / 20, six->bounds().height() * j / 20);
  const QPoint drop = widgetPoint(view->transform().map(target));

  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
  EXPECT_EQ(lesions.count(), 1);
  QMouseEvent drag(QEvent::MouseMove, drop, view->mapToGlobal(drop), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &drag);
  EXPECT_EQ(six->state(), 1u);
  // No release (a modal alert took it): the next move without a button ends the gesture there.
  QMouseEvent move(QEvent::MouseMove, drop, view->mapToGlobal(drop), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &move);
  EXPECT_FALSE(c->isGestureInProgress());
  ASSERT_EQ(lesions.count(), 1);
  EXPECT_EQ(lesions.arrangedObjects()[0]->segment(), six);

  // A hover ends when the pointer leaves the view.
  const QPoint over = widgetPoint(c->indicatorButtons()[6]->frame().center());
  QMouseEvent hover(QEvent::MouseMove, over, view->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &hover);
  ASSERT_TRUE(c->indicatorButtons()[6]->mouseOver());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(c->indicatorButtons()[6]->mouseOver());
  EXPECT_FALSE(lesions.arrangedObjects()[0]->representation()->mouseOver());
}

}  // namespace
}  // namespace casr::test
