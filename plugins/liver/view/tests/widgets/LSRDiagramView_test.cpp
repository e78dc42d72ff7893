// The 2D diagram widget: mouse events through the fit, Copy (one PDF of the drawing area), the
// shared diagram reference, the focus a press takes, and a gesture whose release was lost.

#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

#include "LSRDiagramView.h"
#include "ViewTestSupport.h"
#include "kit/LayerCache.h"

namespace lsr::test {
namespace {

class LSRDiagramViewTest : public LiverModelTest {
 protected:
  void SetUp() override {
    LiverModelTest::SetUp();
    view = std::make_unique<LSRDiagramView>();
    view->setLesionsArrayController(&lesions);
    // Wider than the design's proportion: a scale of 1 with 100 points blank left and right.
    view->resize(1457, 521);
  }
  void TearDown() override {
    view.reset();
    LiverModelTest::TearDown();
  }

  QPointF widgetPoint(const QPointF& design) const {
    return QPointF(100 + design.x(), 521 - design.y());
  }
  void send(QEvent::Type type, const QPointF& design, Qt::MouseButton button,
            Qt::MouseButtons buttons) {
    const QPointF local = widgetPoint(design);
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, {});
    QApplication::sendEvent(view.get(), &event);
  }
  void press(const QPointF& p) {
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  }
  void drag(const QPointF& p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
  void release(const QPointF& p) {
    send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  void hover(const QPointF& p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }

  LSRLesionsArrayController lesions;
  std::unique_ptr<LSRDiagramView> view;
};

// On screen, a first painting is every pass, directly; kKeepDelayMs later idle time keeps its
// pixels, and the next painting is put together from them.
TEST_F(LSRDiagramViewTest, AFirstPaintingOnScreenIsDirectAndIdleTimeKeepsItsPixels) {
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  view->renderer()->invalidate();
  view->repaint();
  ASSERT_NE(view->renderer()->layers(), nullptr);
  EXPECT_TRUE(view->renderer()->layers()->lastPaint().deferred);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->renderer()->owesPixels(); },
                              LSRDiagramView::kKeepDelayMs + 5000));
  view->repaint();
  EXPECT_TRUE(view->renderer()->layers()->lastPaint().kept);
  EXPECT_TRUE(view->renderer()->layers()->lastPaint().drawnLayers.isEmpty());
}

TEST_F(LSRDiagramViewTest, AGestureThroughTheFitCreatesALesionInDesignUnits) {
  const QPointF p = pointIn("5");
  press(p);
  drag(p + QPointF(30, -70));
  release(p + QPointF(30, -70));
  ASSERT_EQ(lesions.count(), 1);
  LSRLesion* lesion = lesions.arrangedObjects().first();
  EXPECT_NEAR(lesion->representation()->center().x(), p.x(), 1);
  EXPECT_NEAR(lesion->representation()->center().y(), p.y(), 1);
  EXPECT_NEAR(lesion->iconSize(), 70, 1);
  EXPECT_EQ(lesion->segment()->name(), QStringLiteral("5"));
}

TEST_F(LSRDiagramViewTest, CopyPutsOnePdfOfTheDrawingAreaOnTheClipboard) {
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  press(pointIn("5"));  // the press takes the focus
  release(pointIn("5"));
  EXPECT_TRUE(view->hasFocus());
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
  QApplication::sendEvent(view.get(), &copy);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{"application/pdf"});
  const QByteArray pdf = data->data(QStringLiteral("application/pdf"));
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  // The page is the drawing area only: 1257 x 521 points.
  const QRegularExpressionMatch box =
      QRegularExpression(QStringLiteral(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])"))
          .match(QString::fromLatin1(pdf));
  ASSERT_TRUE(box.hasMatch());
  EXPECT_DOUBLE_EQ(box.captured(1).toDouble(), 1257);
  EXPECT_DOUBLE_EQ(box.captured(2).toDouble(), 521);
  // The mouse still maps through the screen's fit.
  press(pointIn("6"));
  release(pointIn("6"));
  EXPECT_EQ(lesions.arrangedObjects().last()->segment()->name(), QStringLiteral("6"));
}

TEST_F(LSRDiagramViewTest, TheCurrentDiagramIsTheLastMadeUntilItGoes) {
  EXPECT_EQ(LSRDiagramView::view(), view.get());
  auto second = std::make_unique<LSRDiagramView>();
  EXPECT_EQ(LSRDiagramView::view(), second.get());
  second.reset();
  EXPECT_EQ(LSRDiagramView::view(), nullptr);
}

TEST_F(LSRDiagramViewTest, AMoveWithoutTheButtonEndsAGestureWhoseReleaseWasLost) {
  Recording3DView view3D;
  press(pointIn("7"));
  EXPECT_EQ(view3D.last(), QStringLiteral("7"));
  hover(pointIn("3"));
  EXPECT_FALSE(view->controller()->isGestureInProgress());
  EXPECT_EQ(view3D.last(), QStringLiteral(""));
  ASSERT_EQ(lesions.count(), 1);
  EXPECT_EQ(lesions.arrangedObjects().first()->segment()->name(), QStringLiteral("7"));
}

}  // namespace
}  // namespace lsr::test
